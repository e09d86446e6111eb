#include "tools/cli/InputFile.h"

#include "tools/cli/Failure.h"

#include <algorithm>

namespace cli {

const std::vector<uint8_t>& InputFile::Bytes(uint64_t limit) {
    if (Bytes_) return *Bytes_;
    const auto tooLarge = [&] {
        return Failure{Name_, "more than " + std::to_string(limit) + " bytes"};
    };
    if (KnownSize_ && *KnownSize_ > limit) throw tooLarge();
    std::vector<uint8_t> bytes;
    // Read to the end rather than to the known size: the file may have
    // changed since it was examined, and a stream has no size.
    size_t have = 0;
    size_t piece = KnownSize_ ? static_cast<size_t>(*KnownSize_) + 1 : size_t{1} << 16;
    for (;;) {
        if (have == bytes.size()) bytes.resize(have + piece);
        const size_t got =
            ReadSome(bytes.data() + have, std::min(bytes.size() - have, size_t{1} << 30));
        if (got == 0) break;
        have += got;
        if (have > limit) throw tooLarge();
        piece = std::max<size_t>(piece, have);
    }
    bytes.resize(have);
    Bytes_ = std::move(bytes);
    return *Bytes_;
}

} // namespace cli
