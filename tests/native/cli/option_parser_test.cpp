#include "tools/cli/OptionParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cli;

namespace {

enum : size_t { Force, Quiet, Mutex, DirValue, Project, Threads };
constexpr OptionSpec Table[] = {
    {"--force", 'f'},
    {"--quiet", 'q'},
    {"--mutex", 0, true},
    {"--dir-value", 0, true},
    {"--project", 'p', true},
    {"--threads", 0, true, true},
};

CommandLine Parse(const std::vector<std::string>& args) {
    return ParseCommandLine(Table, args);
}

std::string Refusal(const std::vector<std::string>& args) {
    try {
        Parse(args);
    } catch (const UsageError& e) {
        return e.Reason;
    }
    return "(accepted)";
}

TEST(OptionParser, ValuesInEveryForm) {
    const CommandLine line = Parse({"--mutex", "M", "--dir-value=D=E", "-pP.txt", "c.bin"});
    EXPECT_EQ(line.Value(Mutex), "M");
    EXPECT_EQ(line.Value(DirValue), "D=E");
    EXPECT_EQ(line.Value(Project), "P.txt");
    EXPECT_FALSE(line.Has(Force));
    EXPECT_EQ(line.Operands, std::vector<std::string>{"c.bin"});
    EXPECT_EQ(Parse({"-p", "x"}).Value(Project), "x");
    EXPECT_EQ(Parse({"--project", "x"}).Options.at(0).Spelling, "--project");
}

TEST(OptionParser, JoinedLettersEndAtTheOneTakingAValue) {
    const CommandLine line = Parse({"-fqp", "P.txt", "in"});
    EXPECT_TRUE(line.Has(Force));
    EXPECT_TRUE(line.Has(Quiet));
    EXPECT_EQ(line.Value(Project), "P.txt");
    EXPECT_EQ(line.Operands, std::vector<std::string>{"in"});
    const CommandLine joined = Parse({"-qpfQ"});
    EXPECT_EQ(joined.Value(Project), "fQ");
    EXPECT_FALSE(joined.Has(Force));
}

TEST(OptionParser, OptionsAndOperandsInAnyOrder) {
    const CommandLine line = Parse({"a", "-f", "-", "--mutex=", "--", "--quiet", "-q"});
    EXPECT_EQ(line.Operands, (std::vector<std::string>{"a", "-", "--quiet", "-q"}));
    EXPECT_EQ(line.Value(Mutex), "");
    EXPECT_TRUE(line.Has(Force));
    EXPECT_FALSE(line.Has(Quiet));
}

TEST(OptionParser, DashAloneIsAValue) {
    EXPECT_EQ(Parse({"--project", "-"}).Value(Project), "-");
    EXPECT_EQ(Parse({"--dir-value=-x"}).Value(DirValue), "-x");
    EXPECT_EQ(Parse({"-p-x"}).Value(Project), "-x");
}

TEST(OptionParser, RepeatableValueKeepsTheLast) {
    EXPECT_EQ(Parse({"--threads", "2", "--threads=3"}).Value(Threads), "3");
    const CommandLine flags = Parse({"-q", "--quiet", "-qq"});
    EXPECT_EQ(flags.Options.size(), 4u);
}

struct RefusedCase {
    std::vector<std::string> Args;
    const char* Reason;
};

TEST(OptionParser, Refusals) {
    const RefusedCase cases[] = {
        // A forgotten value never swallows the next option.
        {{"--dir-value", "--mutex", "c.bin", "out.exe"},
         "--dir-value needs a value (write --dir-value=-x for a value that starts with -)"},
        {{"--mutex", "--file-name", "x.bin", "c.bin", "out.exe"},
         "--mutex needs a value (write --mutex=-x for a value that starts with -)"},
        {{"--mutex", "-f", "c.bin"},
         "--mutex needs a value (write --mutex=-x for a value that starts with -)"},
        {{"-p", "--quiet"}, "-p needs a value (write -p-x for a value that starts with -)"},
        {{"c.bin", "--mutex"}, "--mutex needs a value"},
        {{"-fp"}, "-p needs a value"},
        {{"--mutex", "a", "--mutex=b"}, "--mutex given twice"},
        {{"-pa", "--project", "b"}, "--project given twice"},
        {{"--force=yes"}, "--force takes no value"},
        {{"--forc"}, "unknown option '--forc'"},
        {{"--nope=1"}, "unknown option '--nope'"},
        {{"-fx"}, "unknown option '-x'"},
    };
    for (const RefusedCase& c : cases) {
        std::string args;
        for (const std::string& a : c.Args) args += a + " ";
        EXPECT_EQ(Refusal(c.Args), c.Reason) << args;
    }
}

} // namespace
