#include "classlib/forms/FormProperties.h"

#include "classlib/Texts.h"

namespace {

struct TNamedValue {
    const char* Name;
    int32_t Value;
};

// The value of the identifier `name`, one of `property`'s, which names the
// line when there is none. Out of line and over a pointer and a count, one
// copy for every table: the stub is kept small.
[[gnu::noinline]] int32_t Lookup(const TFormProperty& property, const AnsiString& name,
                                 const TNamedValue* table, std::size_t count) {
    for (const TNamedValue* entry = table; entry != table + count; ++entry)
        if (name == entry->Name) return entry->Value;
    RaiseBadValue(property);
}

template <std::size_t N>
int32_t Lookup(const TFormProperty& property, const AnsiString& name,
               const TNamedValue (&table)[N]) {
    return Lookup(property, name, table, N);
}

[[gnu::noinline]] int32_t LookupIdentifier(const TFormProperty& property,
                                           const TNamedValue* table, std::size_t count) {
    if (property.Value.Kind != TFormValue::TKind::Identifier) RaiseBadValue(property);
    return Lookup(property, property.Value.Text, table, count);
}

template <std::size_t N>
int32_t Lookup(const TFormProperty& property, const TNamedValue (&table)[N]) {
    return LookupIdentifier(property, table, N);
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
    static constexpr TNamedValue names[] = {{"false", 0}, {"true", 1}};
    return Lookup(property, names) != 0;
}

TColor AsColor(const TFormProperty& property) {
    if (property.Value.Kind == TFormValue::TKind::Integer) return property.Value.Integer;
    static constexpr TNamedValue names[] = {{"clBlack", clBlack},
                                            {"clWhite", clWhite},
                                            {"clBtnFace", clBtnFace},
                                            {"clWindowText", clWindowText}};
    return Lookup(property, names);
}

uint8_t AsCharset(const TFormProperty& property) {
    static constexpr TNamedValue names[] = {{"ANSI_CHARSET", ANSI_CHARSET},
                                            {"DEFAULT_CHARSET", DEFAULT_CHARSET},
                                            {"SHIFTJIS_CHARSET", SHIFTJIS_CHARSET}};
    return static_cast<uint8_t>(Lookup(property, names));
}

TFontStyles AsFontStyles(const TFormProperty& property) {
    if (property.Value.Kind != TFormValue::TKind::Set) RaiseBadValue(property);
    static constexpr TNamedValue names[] = {{"fsBold", fsBold},
                                            {"fsItalic", fsItalic},
                                            {"fsUnderline", fsUnderline},
                                            {"fsStrikeOut", fsStrikeOut}};
    TFontStyles styles = 0;
    for (const AnsiString& item : property.Value.Items)
        styles = static_cast<TFontStyles>(styles | Lookup(property, item, names));
    return styles;
}

TNotifyEvent AsEvent(const TFormProperty& property, const TPublished& published) {
    if (property.Value.Kind != TFormValue::TKind::Identifier) RaiseBadValue(property);
    return published.FindMethod(property.Value.Text);
}
