// Every text the class library shows to the user, in one place. Sources are
// UTF-8; the Windows build compiles narrow literals to code page 932, so these
// reach the ANSI interfaces as Shift-JIS bytes.
#pragma once

namespace Texts {

inline constexpr char ReadError[] = "ストリームからの読み込みエラー";
inline constexpr char WriteError[] = "ストリームへの書き込みエラー";
inline constexpr char FileCreateError[] = "ファイル %s を作成できません";
inline constexpr char ResourceNotFound[] = "%s リソースが見つかりません";
inline constexpr char RegistryInvalidType[] = "'%s' のデータ型が不正です";
inline constexpr char RegistryGetDataFailed[] = "'%s' の取得に失敗しました";
inline constexpr char OutOfMemory[] = "メモリが不足しています";

// The visual half: dialogs, drawing, the form description.
inline constexpr char MsgDlgInformation[] = "情報";
// The error box's text for an exception that is none of ours.
inline constexpr char UnexpectedError[] = "予期しないエラーが発生しました";
inline constexpr char WindowCreateError[] = "ウィンドウを作成できません";
inline constexpr char GraphicsError[] = "描画用のリソースを確保できません";
inline constexpr char FormSyntaxError[] = "フォーム記述の %s 行目が不正です";
inline constexpr char FormUnknownName[] = "フォーム記述の %s が不明です";

} // namespace Texts
