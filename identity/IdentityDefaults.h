// The identity every updater starts from: the product the stub is built for,
// and the texts its window has always shown. UTF-8 whatever the compiler's
// narrow character set, for the tools that encode them (to code page 932)
// and check a maker's values against the same rules.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "identity/IdentityRecord.h"

// In the order of IdentityField. Banner line 1 holds {title}, which stands
// for the product title.
inline constexpr std::array<std::u8string_view, IdentityFieldCount> IdentityDefaults = {
    u8"クォルリス",  // ProductTitle
    u8"Talvane",     // MakerKeyName
    u8"GameDir",     // InstallDirValueName
    u8"zq_scr2.mbl", // PayloadFileName
    u8"QRV_SETUP",   // InstanceMutexName
    u8"アップデーター",
    u8"アップデート開始",
    u8"終了",
    u8"『{title}』をお買い求めいただき、まことにありがとうございます。",
    u8"このたびは、製品の不具合により、お客様各位に多大なご迷惑を",
    u8"おかけしましたこと、深くお詫び申し上げます。",
    u8"本プログラムは製品の不具合を修正するものです。",
    u8"[アップデート開始] ボタンで自動的にアップデートを開始します。",
    u8"ゲーム本体が正常にインストールされていません。",
    u8"中止",
    u8"アップデート完了しました",
};

// Where a banner line stands for the product title.
inline constexpr std::u8string_view TitlePlaceholder = u8"{title}";

// The version block every updater starts from: the default product's, and
// the names that stay the same for every product.
inline constexpr std::u8string_view DefaultVersion = u8"1.0.0.0";
inline constexpr std::u8string_view DefaultCompanyName = u8"Talvane";
inline constexpr std::u8string_view DefaultProductName = u8"クォルリス";
inline constexpr std::u8string_view DefaultFileDescription = u8"クォルリス アップデーター";
inline constexpr std::u8string_view UpdaterInternalName = u8"update";
inline constexpr std::u8string_view UpdaterOriginalFilename = u8"update.exe";
// The language of every resource an updater carries, and of its version
// block's strings, with their code page: Japanese, 932.
inline constexpr uint16_t UpdaterLanguage = 0x0411; // LANG_JAPANESE, SUBLANG_DEFAULT
inline constexpr uint16_t UpdaterCodePage = 932;
