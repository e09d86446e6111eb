#include "app/ReadGameDir.h"

#include "classlib/win32/Registry.h"
#include "identity/ProgramIdentity.h"

#include <memory>

std::wstring GameDir;

void ReadGameDir() {
    const auto registry = std::make_unique<TRegIniFile>(
        AnsiString("Software\\") + ProgramIdentity[IdentityField::MakerKeyName], KEY_READ);
    GameDir = registry->ReadString(ProgramIdentity[IdentityField::ProductTitle],
                                   ProgramIdentity[IdentityField::InstallDirValueName], L"");
}
