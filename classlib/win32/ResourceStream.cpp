#include "classlib/win32/ResourceStream.h"

#include "classlib/win32/Resources.h"

TResourceStream::TResourceStream(const char* name, const char* type)
    : TResourceStream(FindModuleResource(name, type)) {}
