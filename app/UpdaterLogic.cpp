#include "app/UpdaterLogic.h"

#include "classlib/Mbcs.h"

int CentredOrigin(int screenSize, int windowSize) {
    return (screenSize - windowSize) / 2;
}

int32_t BannerRowColor(int row, int height) {
    return ((height - row) * 255 / height) << 16;
}

AnsiString TargetPath(const AnsiString& gameDir, const AnsiString& fileName) {
    if (gameDir.empty() || mbcs::EndsWithSingleByte(gameDir, '\\') ||
        mbcs::EndsWithSingleByte(gameDir, '/'))
        return gameDir + fileName;
    return gameDir + "\\" + fileName;
}

int RunExitCode(bool updateStarted, bool updateCompleted, bool errorReachedEntry) {
    if (errorReachedEntry || (updateStarted && !updateCompleted)) return 2;
    return 0;
}
