#include "settings/ReadGameDir.h"

#include "classlib/win32/Registry.h"
#include "settings/ProductSettings.h"

#include <memory>

AnsiString GameDir;

void ReadGameDir() {
    const auto registry =
        std::make_unique<TRegIniFile>(AnsiString("Software\\") + MakerKeyName, KEY_READ);
    GameDir = registry->ReadString(ProductTitle, InstallDirValueName, "");
}
