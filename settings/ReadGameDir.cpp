#include "ReadGameDir.h"

#include "ProductSettings.h"
#include "Registry.h"

#include <memory>

AnsiString GameDir;

void ReadGameDir() {
    const auto registry =
        std::make_unique<TRegIniFile>(AnsiString("Software\\") + MakerKeyName, KEY_READ);
    GameDir = registry->ReadString(ProductTitle, InstallDirValueName, "");
}
