// CRC-32 (IEEE 802.3, reflected, the value zlib's crc32() gives). The updater
// carries its own so that it links nothing beyond the system DLLs.
#pragma once

#include <cstddef>
#include <cstdint>

// The ways through the data, fastest last. Update takes the fastest one the
// processor has; the others stay for the tests that hold them to each other.
enum class Crc32Path : uint8_t {
    // One byte per step through one table: the plain form the others equal.
    Bytewise,
    // Eight bytes per step through eight tables (slicing-by-8).
    SliceBy8,
    // 64 bytes per step folded with carry-less multiplication (x86 PCLMULQDQ),
    // the last bytes through SliceBy8. Only where Crc32::Has says so.
    CarrylessFold,
    // 256 bytes per step folded in four 512-bit registers (AVX-512 with
    // VPCLMULQDQ), fewer than 256 bytes as CarrylessFold takes them. Only in
    // the x86-64 build, and where Crc32::Has says so.
    WideCarrylessFold,
};

// The tables of the computation and the paths through them. The tables are
// made by the constructor rather than compiled in, so that the updater's
// image carries a short loop instead of 8 KiB of constants; each object owns
// its own, so no first use has to be guarded against a second thread.
class Crc32 {
public:
    Crc32();

    // Whether this processor (and this build) can take `path`.
    bool Has(Crc32Path path) const;
    // The path Update takes: the fastest that Has.
    Crc32Path Fastest() const { return Fastest_; }

    // Continues `crc` (0 to start) over `size` bytes at any alignment, by
    // the fastest path there is.
    uint32_t Update(uint32_t crc, const void* data, size_t size) const;
    // The same by `path`, which must be one that Has.
    uint32_t Update(uint32_t crc, const void* data, size_t size, Crc32Path path) const;

private:
    // Tables_[0][n] is the CRC register after shifting the byte n through
    // it; Tables_[k][n] after n and then k zero bytes.
    uint32_t Tables_[8][256];
    // Every path up to this one, in the order above, is there.
    Crc32Path Fastest_;

    uint32_t Bytewise(uint32_t reg, const uint8_t* p, size_t size) const;
    uint32_t SliceBy8(uint32_t reg, const uint8_t* p, size_t size) const;
    // By `path`, SliceBy8 or one of the folds.
    uint32_t SliceOrFold(uint32_t reg, const uint8_t* p, size_t size, Crc32Path path) const;
};
