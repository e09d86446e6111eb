// Reading the values of a form description into objects, and the table
// through which a form names its own members to the reader.
#pragma once

#include "classlib/forms/Classes.h"
#include "classlib/forms/FormDescription.h"
#include "classlib/forms/Graphics.h"

#include <cstddef>
#include <functional>
#include <vector>

// A published method bound to its object. A named class rather than a lambda:
// the type name the event keeps of it is far shorter in the stub.
template <class TOwner> struct TBoundMethod {
    TOwner* Self;
    void (TOwner::*Call)(TObject* sender);
    void operator()(TObject* sender) const { (Self->*Call)(sender); }
};

// What a form class makes known to its description by name: the fields that
// receive its controls and the methods its events may name.
class TPublished {
public:
    template <class T> void Field(const char* name, T*& field) {
        Fields_.push_back({name, &field, [](void* slot, TComponent* component) {
                               T*& typed = *static_cast<T**>(slot);
                               typed = dynamic_cast<T*>(component);
                               return typed != nullptr;
                           }});
    }
    template <class TOwner>
    void Method(const char* name, TOwner* self, void (TOwner::*method)(TObject*)) {
        Methods_.push_back({name, TBoundMethod<TOwner>{self, method}});
    }

    // Raises EFormError when no method has that name.
    TNotifyEvent FindMethod(const AnsiString& name) const;
    // Stores `component` in the field of its name. A component without a
    // field is kept all the same; one of the wrong class raises EFormError.
    void BindField(const AnsiString& name, TComponent* component);
    // Raises EFormError naming the first field that got no component.
    void CheckAllBound() const;

private:
    // A plain function over the field's address, not a std::function: no
    // manager, type name or unwind entries of its own for each field's class.
    struct TField {
        AnsiString Name;
        void* Slot;
        bool (*Bind)(void* slot, TComponent* component);
        bool Bound = false;
    };
    struct TMethod {
        AnsiString Name;
        TNotifyEvent Call;
    };
    std::vector<TField> Fields_;
    std::vector<TMethod> Methods_;
};

// Each raises EFormError for a value of another kind.
int AsInteger(const TFormProperty& property);
AnsiString AsString(const TFormProperty& property);
bool AsBoolean(const TFormProperty& property);
TColor AsColor(const TFormProperty& property);
uint8_t AsCharset(const TFormProperty& property);
TFontStyles AsFontStyles(const TFormProperty& property);
TNotifyEvent AsEvent(const TFormProperty& property, const TPublished& published);

// One entry of a class's table of the properties it reads from a
// description: the property's name and what applies its value. A generic
// lambda without captures converts to `Set`, and as it is written inside
// the class's ReadProperty it may set private members.
template <class T> struct TPropertySetter {
    const char* Name;
    void (*Set)(T& object, const TFormProperty& property, const TPublished& published);
};

// Applies `property` to `object` by the entry of its name; false when the
// table has none. What the entry raises (EFormError for a value of the
// wrong kind) propagates.
template <class T, std::size_t N>
bool SetProperty(T& object, const TPropertySetter<T> (&table)[N], const TFormProperty& property,
                 const TPublished& published) {
    for (const TPropertySetter<T>& entry : table)
        if (property.Name == entry.Name) {
            entry.Set(object, property, published);
            return true;
        }
    return false;
}
