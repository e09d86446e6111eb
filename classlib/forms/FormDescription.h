// The form description: a window's layout as data, compiled into the
// program's resources and read when the form is created.
//
// The text is line-based, in the program's code page:
//
//   # a comment (also after blank space; never inside a value)
//   [Form1 TForm1]            an object: its name and its class. The first
//                             object is the form; every later one is a control
//                             on it, created in the order written.
//   Left = 585                a property of the object above: a name (dots
//   Caption = "Text"          allowed, as in Font.Height) and a value, which is
//   Color = clBtnFace         an integer (optional '-'), a string in double
//   Font.Style = []           quotes (no escapes; the closing quote ends the
//   OnCreate = FormCreate     value), an identifier, or a set of identifiers.
//
// The reader checks only the syntax; what the names and values mean is the
// business of the objects the loader creates.
#pragma once

#include "classlib/Exceptions.h"

#include <cstdint>
#include <string_view>
#include <vector>

// A description that cannot be read or names what does not exist.
class EFormError : public Exception {
public:
    using Exception::Exception;
};

struct TFormValue {
    enum class TKind { Integer, String, Identifier, Set };
    TKind Kind = TKind::Integer;
    int32_t Integer = 0;
    AnsiString Text;               // the string's bytes, or the identifier
    std::vector<AnsiString> Items; // the members of a set
};

struct TFormProperty {
    AnsiString Name;
    TFormValue Value;
    int Line = 0;
};

struct TFormObject {
    AnsiString Name;
    AnsiString ClassName;
    std::vector<TFormProperty> Properties;
    int Line = 0;
};

struct TFormDescription {
    std::vector<TFormObject> Objects; // never empty after a successful parse
};

// Raises EFormError naming the line of the first fault.
TFormDescription ParseFormDescription(std::string_view text);

// Raise EFormError for a property `objectName.propertyName` that its object
// does not take, or whose value has the wrong kind.
[[noreturn]] void RaiseUnknownProperty(const TFormObject& object, const TFormProperty& property);
[[noreturn]] void RaiseBadValue(const TFormProperty& property);
