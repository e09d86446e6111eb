// What a test sees of the default update.exe's windows: captions, texts and
// names, as the program shows them (UTF-8 here; the driver converts).
#pragma once

namespace e2e {

inline constexpr char FormCaption[] = "アップデーター";
inline constexpr char StartCaption[] = "アップデート開始";
inline constexpr char ExitCaption[] = "終了";
// The system's message boxes and dialogs.
inline constexpr char DialogClass[] = "#32770";
inline constexpr char NotInstalledCaption[] = "中止";
inline constexpr char NotInstalledText[] = "ゲーム本体が正常にインストールされていません。";
inline constexpr char CompletionCaption[] = "情報";
inline constexpr char CompletionText[] = "アップデート完了しました";
// The error box's caption: the application title of update.exe.
inline constexpr char ErrorCaption[] = "update";
// The file the default build writes into the game's directory.
inline constexpr char TargetName[] = "zq_scr2.mbl";

} // namespace e2e
