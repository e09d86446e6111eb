#include "classlib/forms/FormProperties.h"

#include "classlib/Texts.h"

#include <cstring>

namespace {

// A table of identifiers: their names one after the other, each ended by its
// NUL and the list by an empty one, and their values in the same order. No
// pointer per entry: the stub is kept small.
struct TNamedValues {
    const char* Names;
    const int32_t* Values;
};

// The value of the identifier `name`, one of `property`'s, which names the
// line when there is none. Out of line, one copy for every table.
[[gnu::noinline]] int32_t Lookup(const TFormProperty& property, const AnsiString& name,
                                 const TNamedValues& table) {
    const int32_t* value = table.Values;
    for (const char* entry = table.Names; *entry; entry += std::strlen(entry) + 1, ++value)
        if (name == entry) return *value;
    RaiseBadValue(property);
}

[[gnu::noinline]] int32_t Lookup(const TFormProperty& property, const TNamedValues& table) {
    if (property.Value.Kind != TFormValue::TKind::Identifier) RaiseBadValue(property);
    return Lookup(property, property.Value.Text, table);
}

[[noreturn]] void RaiseUnknown(const AnsiString& name) {
    throw EFormError(Format(Texts::FormUnknownName, name));
}

} // namespace

TNotifyEvent TPublished::FindMethod(const AnsiString& name) const {
    for (const TMethod& method : Methods_)
        if (method.Name == name) return method.Call;
    RaiseUnknown(name);
}

void TPublished::BindField(const AnsiString& name, TComponent* component) {
    for (TField& field : Fields_) {
        if (field.Name != name) continue;
        if (!field.Bind(field.Slot, component)) RaiseUnknown(name);
        field.Bound = true;
    }
}

void TPublished::CheckAllBound() const {
    for (const TField& field : Fields_)
        if (!field.Bound) RaiseUnknown(field.Name);
}

int AsInteger(const TFormProperty& property) {
    if (property.Value.Kind != TFormValue::TKind::Integer) RaiseBadValue(property);
    return property.Value.Integer;
}

AnsiString AsString(const TFormProperty& property) {
    if (property.Value.Kind != TFormValue::TKind::String) RaiseBadValue(property);
    return property.Value.Text;
}

bool AsBoolean(const TFormProperty& property) {
    static constexpr int32_t values[] = {0, 1};
    return Lookup(property, {"false\0true\0", values}) != 0;
}

TColor AsColor(const TFormProperty& property) {
    if (property.Value.Kind == TFormValue::TKind::Integer) return property.Value.Integer;
    static constexpr int32_t values[] = {clBlack, clWhite, clBtnFace, clWindowText};
    return Lookup(property, {"clBlack\0clWhite\0clBtnFace\0clWindowText\0", values});
}

uint8_t AsCharset(const TFormProperty& property) {
    static constexpr int32_t values[] = {ANSI_CHARSET, DEFAULT_CHARSET, SHIFTJIS_CHARSET};
    return static_cast<uint8_t>(
        Lookup(property, {"ANSI_CHARSET\0DEFAULT_CHARSET\0SHIFTJIS_CHARSET\0", values}));
}

TFontStyles AsFontStyles(const TFormProperty& property) {
    if (property.Value.Kind != TFormValue::TKind::Set) RaiseBadValue(property);
    static constexpr int32_t values[] = {fsBold, fsItalic, fsUnderline, fsStrikeOut};
    const TNamedValues names{"fsBold\0fsItalic\0fsUnderline\0fsStrikeOut\0", values};
    TFontStyles styles = 0;
    for (const AnsiString& item : property.Value.Items)
        styles = static_cast<TFontStyles>(styles | Lookup(property, item, names));
    return styles;
}

TNotifyEvent AsEvent(const TFormProperty& property, const TPublished& published) {
    if (property.Value.Kind != TFormValue::TKind::Identifier) RaiseBadValue(property);
    return published.FindMethod(property.Value.Text);
}
