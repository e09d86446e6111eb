#include "app/UpdaterLogic.h"

int CentredOrigin(int screenSize, int windowSize) {
    return (screenSize - windowSize) / 2;
}

int32_t BannerRowColor(int row, int height) {
    return ((height - row) * 255 / height) << 16;
}

std::wstring TargetPath(const std::wstring& gameDir, const std::wstring& fileName) {
    if (gameDir.empty() || gameDir.back() == L'\\' || gameDir.back() == L'/')
        return gameDir + fileName;
    return gameDir + L'\\' + fileName;
}

int RunExitCode(bool updateStarted, bool updateCompleted, bool errorReachedEntry) {
    if (errorReachedEntry || (updateStarted && !updateCompleted)) return 2;
    return 0;
}
