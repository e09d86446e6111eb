#include "identity/ProgramIdentity.h"

#include "classlib/win32/Module.h"
#include "classlib/win32/ResourceStream.h"

Identity ProgramIdentity;

void ReadProgramIdentity() {
    const auto record = FindResourceBytes(HInstance, IdentityResourceName, RT_RCDATA);
    if (!record) throw EResNotFound(IdentityResourceName);
    ProgramIdentity = ParseIdentity(record->Data, static_cast<size_t>(record->Size));
}
