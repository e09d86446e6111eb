// How the codec fails on its own account: a payload that is malformed or
// whose decoded bytes differ from their check record, or an input too large
// for the encoder to describe.
#pragma once

#include "classlib/Exceptions.h"

// From the decoder and the extraction, the message is one of the texts
// below; the encoder (host tools only) says in English what it refused.
class EPayloadError : public Exception {
public:
    using Exception::Exception;
};

// Beside the class library's texts (classlib/Texts.h), in the same namespace.
// The payload format has no redundancy of its own; these tell the user that
// the update data inside the program is broken rather than naming a token.
namespace Texts {

inline constexpr char PayloadDamaged[] = "アップデートデータが壊れています";
inline constexpr char PayloadVerifyFailed[] =
    "アップデートデータの検査に失敗しました。ファイルは変更されていません";

} // namespace Texts
