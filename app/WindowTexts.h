// The updater window's texts besides the captions of its form description.
#pragma once

namespace WindowTexts {

// Banner line 1 is BannerTitleOpen + ProductTitle + BannerTitleClose.
inline constexpr char BannerTitleOpen[] = "『";
inline constexpr char BannerTitleClose[] = "』をお買い求めいただき、まことにありがとうございます。";
inline constexpr char BannerLine2[] = "このたびは、製品の不具合により、お客様各位に多大なご迷惑を";
inline constexpr char BannerLine3[] = "おかけしましたこと、深くお詫び申し上げます。";
inline constexpr char BannerLine4[] = "本プログラムは製品の不具合を修正するものです。";
inline constexpr char BannerLine5[] =
    "[アップデート開始] ボタンで自動的にアップデートを開始します。";

inline constexpr char NotInstalledMessage[] = "ゲーム本体が正常にインストールされていません。";
inline constexpr char NotInstalledCaption[] = "中止";
inline constexpr char CompletionMessage[] = "アップデート完了しました";

} // namespace WindowTexts
