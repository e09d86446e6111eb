// Any bytes as an identity record: the reader must either refuse them with
// EIdentityError or return fields, every name keeping its rule, that the
// writer turns back into exactly the same bytes; it never reads outside them (the sanitizers watch).
#include "identity/IdentityRecord.h"
#include "identity/NameRules.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Identity identity;
    try {
        identity = ParseIdentity(data, size);
    } catch (const EIdentityError&) {
        return 0;
    }
    for (size_t field = 0; field < IdentityFieldCount; ++field) {
        const AnsiString& text = identity.Fields[field];
        if (text.find('\0') != AnsiString::npos) std::abort();
        if (CheckName(IdentityField(field), text) != NameFault::None) std::abort();
    }
    const std::vector<uint8_t> written = SerializeIdentity(identity);
    if (written.size() != size || std::memcmp(written.data(), data, size) != 0) std::abort();
    return 0;
}
