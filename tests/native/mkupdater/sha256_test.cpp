// SHA-256 against the standard's test vectors (FIPS 180-2, appendix B, and
// NIST's byte-oriented vectors), whole and handed in piece by piece.
#include "tools/mkupdater/Sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Message is a std::string for its size, which the hash calls need; Digest is in lower-case hex,
// as Sha256Hex must give it.
struct Vector {
    std::string Message;
    const char* Digest;
};

std::string Repeat(const std::string& text, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i)
        out += text;
    return out;
}

// Built on the first call and kept, so both tests share one copy of the million-byte message. That
// message is exactly 15625 blocks of 64 bytes, which leaves its padding a block of its own.
const std::vector<Vector>& Vectors() {
    static const std::vector<Vector> vectors = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqr"
         "lmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {Repeat("a", 1000000), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        // 55 and 56 bytes: the last block's padding with and without room
        // for the length.
        {Repeat("a", 55), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {Repeat("a", 56), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {Repeat("a", 64), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    };
    return vectors;
}

// A view, not a copy: the pointer holds only while the string lives and is unchanged.
const uint8_t* Bytes(const std::string& text) {
    return reinterpret_cast<const uint8_t*>(text.data());
}

TEST(Sha256, GivesTheStandardsVectorsWhole) {
    for (const Vector& v : Vectors())
        EXPECT_EQ(Sha256Hex(Sha256Of(Bytes(v.Message), v.Message.size())), v.Digest)
            << v.Message.size() << " bytes";
}

TEST(Sha256, GivesTheSameDigestWhateverThePieces) {
    // The sizes lie around the 64-byte block: pieces of 63 leave a block one byte short, which the
    // next piece fills and overruns; 4097 is 64 blocks and one byte.
    for (const Vector& v : Vectors())
        for (size_t piece : {size_t{1}, size_t{3}, size_t{63}, size_t{64}, size_t{65}, size_t{4097}}) {
            // A new object for each size, since the state gathers everything handed in.
            Sha256 hash;
            // The last piece is cut to what is left: 56 bytes in threes are 18 pieces and one of
            // 2. An empty message skips the loop.
            for (size_t at = 0; at < v.Message.size(); at += piece)
                hash.Update(Bytes(v.Message) + at, std::min(piece, v.Message.size() - at));
            // An empty update with a null pointer must change nothing; for the empty message it is
            // the only update.
            hash.Update(nullptr, 0);
            EXPECT_EQ(Sha256Hex(hash.Finish()), v.Digest)
                << v.Message.size() << " bytes in pieces of " << piece;
        }
}

} // namespace
