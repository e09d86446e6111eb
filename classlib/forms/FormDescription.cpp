#include "classlib/forms/FormDescription.h"

#include "classlib/Texts.h"

#include <cstddef>
#include <limits>

namespace {

[[noreturn]] void RaiseSyntax(int line) {
    throw EFormError(Format(Texts::FormSyntaxError, IntToStr(line)));
}

bool IsNameStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsNameChar(char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9');
}
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// A cursor over one line; every Take* either consumes what it names or fails
// the line.
class LineReader {
public:
    LineReader(std::string_view text, int line) : Text_(text), Line_(line) {}

    void SkipBlanks() {
        while (At_ < Text_.size() && IsBlank(Text_[At_]))
            ++At_;
    }
    bool AtEnd() {
        SkipBlanks();
        return At_ == Text_.size() || Text_[At_] == '#';
    }
    bool Peek(char c) {
        SkipBlanks();
        return At_ < Text_.size() && Text_[At_] == c;
    }
    void Take(char c) {
        if (!Peek(c)) RaiseSyntax(Line_);
        ++At_;
    }
    // A name; with `dotted`, parts joined by '.' (Font.Height).
    AnsiString TakeName(bool dotted) {
        SkipBlanks();
        const std::size_t start = At_;
        do {
            if (At_ >= Text_.size() || !IsNameStart(Text_[At_])) RaiseSyntax(Line_);
            while (At_ < Text_.size() && IsNameChar(Text_[At_]))
                ++At_;
        } while (dotted && At_ < Text_.size() && Text_[At_] == '.' && ++At_);
        return AnsiString(Text_.substr(start, At_ - start));
    }
    TFormValue TakeValue() {
        TFormValue value;
        SkipBlanks();
        if (At_ >= Text_.size()) RaiseSyntax(Line_);
        const char c = Text_[At_];
        if (c == '"') {
            // Double-byte characters never contain '"' (trail bytes are 0x40
            // and above), so the first quote byte closes the string.
            const std::size_t close = Text_.find('"', At_ + 1);
            if (close == std::string_view::npos) RaiseSyntax(Line_);
            value.Kind = TFormValue::TKind::String;
            value.Text = AnsiString(Text_.substr(At_ + 1, close - At_ - 1));
            At_ = close + 1;
        } else if (c == '[') {
            value.Kind = TFormValue::TKind::Set;
            ++At_;
            if (!Peek(']')) {
                value.Items.push_back(TakeName(false));
                while (Peek(',')) {
                    ++At_;
                    value.Items.push_back(TakeName(false));
                }
            }
            Take(']');
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            value.Kind = TFormValue::TKind::Integer;
            value.Integer = TakeInteger();
        } else {
            value.Kind = TFormValue::TKind::Identifier;
            value.Text = TakeName(false);
        }
        return value;
    }

private:
    int32_t TakeInteger() {
        const bool negative = Text_[At_] == '-';
        if (negative) ++At_;
        if (At_ >= Text_.size() || Text_[At_] < '0' || Text_[At_] > '9') RaiseSyntax(Line_);
        int64_t magnitude = 0;
        while (At_ < Text_.size() && Text_[At_] >= '0' && Text_[At_] <= '9') {
            magnitude = magnitude * 10 + (Text_[At_++] - '0');
            if (magnitude > int64_t{std::numeric_limits<int32_t>::max()} + 1) RaiseSyntax(Line_);
        }
        const int64_t result = negative ? -magnitude : magnitude;
        if (result > std::numeric_limits<int32_t>::max()) RaiseSyntax(Line_);
        return static_cast<int32_t>(result);
    }

    std::string_view Text_;
    std::size_t At_ = 0;
    int Line_;
};

} // namespace

TFormDescription ParseFormDescription(std::string_view text) {
    TFormDescription description;
    int line = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        LineReader reader(text.substr(start, end - start), ++line);
        start = end + 1;

        if (reader.AtEnd()) continue;
        if (reader.Peek('[')) {
            reader.Take('[');
            TFormObject object;
            object.Line = line;
            object.Name = reader.TakeName(false);
            object.ClassName = reader.TakeName(false);
            reader.Take(']');
            if (!reader.AtEnd()) RaiseSyntax(line);
            description.Objects.push_back(std::move(object));
            continue;
        }
        // A property before the first object belongs to nothing.
        if (description.Objects.empty()) RaiseSyntax(line);
        TFormProperty property;
        property.Line = line;
        property.Name = reader.TakeName(true);
        reader.Take('=');
        property.Value = reader.TakeValue();
        if (!reader.AtEnd()) RaiseSyntax(line);
        description.Objects.back().Properties.push_back(std::move(property));
    }
    if (description.Objects.empty()) RaiseSyntax(line);
    return description;
}

void RaiseUnknownProperty(const TFormObject& object, const TFormProperty& property) {
    throw EFormError(Format(Texts::FormUnknownName, object.Name + "." + property.Name));
}

void RaiseBadValue(const TFormProperty& property) {
    throw EFormError(Format(Texts::FormSyntaxError, IntToStr(property.Line)));
}
