/*
 * Sorts an argument list into options and operands in one pass from left to right.
 * ParseCommandLine builds a Reader for the call, and its loop hands each option argument to Long
 * or Letters, which record what they find through Add. They share the loop's position: when a
 * value is the next argument, Next moves the position on, so the loop does not read that argument
 * again. Bad input leaves as a thrown UsageError, so a caller never gets a partial result.
 */
#include "tools/cli/OptionParser.h"

namespace cli {

namespace {

// An argument that is itself an option, or meant as one: never a value.
bool LooksLikeOption(const std::string& arg) {
    // A lone "-" has size 1 and so passes as an operand or a value, while "-5" counts as an
    // option.
    return arg.size() > 1 && arg[0] == '-';
}

UsageError MissingValue(const std::string& spelling, bool beforeDash) {
    std::string reason = spelling + " needs a value";
    // For "--mutex" the hint reads "--mutex=-x", for "-p" it reads "-p-x".
    if (beforeDash)
        reason += " (write " + (spelling.starts_with("--") ? spelling + "=-x" : spelling + "-x") +
                  " for a value that starts with -)";
    return {reason};
}

class Reader {
public:
    Reader(std::span<const OptionSpec> table, const std::vector<std::string>& args)
        : Table_(table), Args_(args) {}

    CommandLine Read() {
        bool optionsEnd = false;
        for (At_ = 0; At_ < Args_.size(); ++At_) {
            const std::string& arg = Args_[At_];
            // After the first "--" everything is an operand, a second "--" included.
            if (optionsEnd || !LooksLikeOption(arg))
                Line_.Operands.push_back(arg);
            else if (arg == "--")
                optionsEnd = true;
            else if (arg.starts_with("--"))
                Long(arg);
            else
                Letters(arg);
        }
        // Moves the result out, so a Reader serves for one Read only.
        return std::move(Line_);
    }

private:
    void Long(const std::string& arg) {
        const size_t equals = arg.find('=');
        // Without "=" the position is npos and the whole argument is the name. The first "="
        // splits: "--mutex=a=b" gives the value "a=b", and "--mutex=" an empty value, not a
        // missing one.
        const std::string name = arg.substr(0, equals);
        const OptionSpec* spec = nullptr;
        for (const OptionSpec& s : Table_)
            if (!s.Name.empty() && s.Name == name) spec = &s;
        if (!spec) throw UsageError{"unknown option '" + name + "'"};
        if (equals != std::string::npos) {
            if (!spec->TakesValue) throw UsageError{name + " takes no value"};
            Add(*spec, name, arg.substr(equals + 1));
        } else if (spec->TakesValue) {
            Add(*spec, name, Next(name));
        } else {
            Add(*spec, name, {});
        }
    }

    // -fq, -pFILE, -fp FILE.
    void Letters(const std::string& arg) {
        for (size_t k = 1; k < arg.size(); ++k) {
            const std::string spelling = std::string("-") + arg[k];
            const OptionSpec* spec = nullptr;
            for (const OptionSpec& s : Table_)
                if (s.Letter != 0 && s.Letter == arg[k]) spec = &s;
            if (!spec) throw UsageError{"unknown option '" + spelling + "'"};
            if (!spec->TakesValue) {
                Add(*spec, spelling, {});
                continue;
            }
            // The rest of the argument is the value: in "-fpFILE", p stands at k = 2 and takes
            // "FILE".
            Add(*spec, spelling, k + 1 < arg.size() ? arg.substr(k + 1) : Next(spelling));
            return;
        }
    }

    // The argument after the option `spelling`, as its value.
    std::string Next(const std::string& spelling) {
        if (At_ + 1 == Args_.size()) throw MissingValue(spelling, false);
        if (LooksLikeOption(Args_[At_ + 1])) throw MissingValue(spelling, true);
        return Args_[++At_];
    }

    void Add(const OptionSpec& spec, const std::string& spelling, std::string value) {
        // `spec` must refer into Table_ itself; the index of a copy would be meaningless.
        const size_t index = static_cast<size_t>(&spec - Table_.data());
        if (spec.TakesValue && !spec.Repeatable && Line_.Has(index))
            throw UsageError{spelling + " given twice"};
        Line_.Options.push_back({index, spelling, std::move(value)});
    }

    std::span<const OptionSpec> Table_;
    const std::vector<std::string>& Args_;
    size_t At_ = 0;
    CommandLine Line_;
};

} // namespace

bool CommandLine::Has(size_t index) const {
    for (const GivenOption& o : Options)
        if (o.Index == index) return true;
    return false;
}

// Scans to the end so that the last one given wins; nullopt means the option was not given.
std::optional<std::string> CommandLine::Value(size_t index) const {
    std::optional<std::string> value;
    for (const GivenOption& o : Options)
        if (o.Index == index) value = o.Value;
    return value;
}

CommandLine ParseCommandLine(std::span<const OptionSpec> table,
                             const std::vector<std::string>& args) {
    return Reader(table, args).Read();
}

} // namespace cli
