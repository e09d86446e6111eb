#include "identity/ProgramIdentity.h"

#include "classlib/win32/Resources.h"

#include <windows.h>

Identity ProgramIdentity;

void ReadProgramIdentity() {
    const std::span<const uint8_t> record = FindModuleResource(IdentityResourceName, RT_RCDATA);
    ProgramIdentity = ParseIdentity(record.data(), record.size());
}
