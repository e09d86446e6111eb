#include "bench/Codecs.h"

#include "bench/BufferSink.h"
#include "classlib/Exceptions.h"
#include "classlib/Streams.h"
#include "codec/DecodePayload.h"
#include "codec/PayloadEncoder.h"
#include "codec/PayloadFormat.h"

#include <lz4.h>
#include <lz4hc.h>
#include <lzf.h>
#include <lzo1x.h>
#include <zlib.h>

#include <string>

namespace {

[[noreturn]] void Fail(const char* codec, const char* what) {
    throw Exception(std::string(codec) + ": " + what);
}

int IntSize(size_t size, const char* codec) {
    if (size > static_cast<size_t>(INT32_MAX)) Fail(codec, "input too large");
    return static_cast<int>(size);
}

// One thread, like every peer: the encoder would otherwise parse blocks in
// parallel.
std::vector<uint8_t> PackOurs(std::span<const uint8_t> data) {
    EncodeOptions options;
    options.Threads = 1;
    return EncodePayload(data, {}, options);
}

// In place, as update.exe decodes its mapped resource: no copy of the input per call.
size_t UnpackOurs(std::span<const uint8_t> packed, std::span<uint8_t> out) {
    BufferSink sink(out);
    DecodePayloadInPlace(packed, sink);
    return static_cast<size_t>(sink.Written());
}

std::vector<uint8_t> PackLz4(std::span<const uint8_t> data, int level) {
    const int size = IntSize(data.size(), "lz4");
    std::vector<uint8_t> out(static_cast<size_t>(LZ4_compressBound(size)));
    const auto* src = reinterpret_cast<const char*>(data.data());
    auto* dst = reinterpret_cast<char*>(out.data());
    const int capacity = static_cast<int>(out.size());
    const int n = level == 0 ? LZ4_compress_default(src, dst, size, capacity)
                             : LZ4_compress_HC(src, dst, size, capacity, level);
    if (n <= 0 && size > 0) Fail("lz4", "compression failed");
    out.resize(static_cast<size_t>(n));
    return out;
}

std::vector<uint8_t> PackLz4Default(std::span<const uint8_t> data) {
    return PackLz4(data, 0);
}
std::vector<uint8_t> PackLz4Hc12(std::span<const uint8_t> data) {
    return PackLz4(data, LZ4HC_CLEVEL_MAX);
}

size_t UnpackLz4(std::span<const uint8_t> packed, std::span<uint8_t> out) {
    const int n = LZ4_decompress_safe(reinterpret_cast<const char*>(packed.data()),
                                      reinterpret_cast<char*>(out.data()),
                                      IntSize(packed.size(), "lz4"), IntSize(out.size(), "lz4"));
    if (n < 0) Fail("lz4", "corrupt input");
    return static_cast<size_t>(n);
}

// LZO1X-1 is the library's usual speed-oriented compressor; its decoder is
// the same for every LZO1X level.
std::vector<uint8_t> PackLzo(std::span<const uint8_t> data) {
    if (lzo_init() != LZO_E_OK) Fail("lzo", "lzo_init failed");
    std::vector<uint8_t> work(LZO1X_1_MEM_COMPRESS);
    std::vector<uint8_t> out(data.size() + data.size() / 16 + 64 + 3);
    lzo_uint n = out.size();
    if (lzo1x_1_compress(data.data(), data.size(), out.data(), &n, work.data()) != LZO_E_OK)
        Fail("lzo", "compression failed");
    out.resize(n);
    return out;
}

size_t UnpackLzo(std::span<const uint8_t> packed, std::span<uint8_t> out) {
    lzo_uint n = out.size();
    if (lzo1x_decompress_safe(packed.data(), packed.size(), out.data(), &n, nullptr) != LZO_E_OK)
        Fail("lzo", "corrupt input");
    return n;
}

std::vector<uint8_t> PackLzf(std::span<const uint8_t> data) {
    // LZF signals "does not fit" with 0, so leave room for incompressible input.
    std::vector<uint8_t> out(data.size() + data.size() / 16 + 64);
    const auto size = static_cast<unsigned>(IntSize(data.size(), "lzf"));
    const unsigned n =
        lzf_compress(data.data(), size, out.data(), static_cast<unsigned>(out.size()));
    if (n == 0 && size > 0) Fail("lzf", "compression failed");
    out.resize(n);
    return out;
}

size_t UnpackLzf(std::span<const uint8_t> packed, std::span<uint8_t> out) {
    const unsigned n = lzf_decompress(packed.data(), static_cast<unsigned>(packed.size()),
                                      out.data(), static_cast<unsigned>(out.size()));
    if (n == 0 && !packed.empty()) Fail("lzf", "corrupt input");
    return n;
}

std::vector<uint8_t> PackZlib(std::span<const uint8_t> data) {
    uLongf n = compressBound(data.size());
    std::vector<uint8_t> out(n);
    if (compress2(out.data(), &n, data.data(), data.size(), Z_BEST_COMPRESSION) != Z_OK)
        Fail("zlib", "compression failed");
    out.resize(n);
    return out;
}

size_t UnpackZlib(std::span<const uint8_t> packed, std::span<uint8_t> out) {
    uLongf n = out.size();
    if (uncompress(out.data(), &n, packed.data(), packed.size()) != Z_OK)
        Fail("zlib", "corrupt input");
    return n;
}

// A last token may run past the decoded length, and is written whole.
constexpr size_t OurSlack = payload::MaxTokenLength;

const Codec Codecs[] = {
    {"ours", true, OurSlack, PackOurs, UnpackOurs}, // optimal parse
    {"lz4", false, 0, PackLz4Default, UnpackLz4},   // LZ4_compress_default
    {"lz4hc-12", true, 0, PackLz4Hc12, UnpackLz4},  // LZ4 HC at its highest level
    {"lzo1x-1", false, 0, PackLzo, UnpackLzo},      // LZO1X-1 (see PackLzo)
    {"lzf", false, 0, PackLzf, UnpackLzf},          // liblzf's only level
    {"zlib-9", false, 0, PackZlib, UnpackZlib},     // compress2 at level 9
};

} // namespace

std::span<const Codec> BenchCodecs() {
    return Codecs;
}
