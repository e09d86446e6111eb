// CRC-32 (IEEE 802.3, reflected, the value zlib's crc32() gives). The updater
// carries its own so that it links nothing beyond the system DLLs.
#pragma once

#include <cstddef>
#include <cstdint>

// Continue `crc` (0 to start) over `size` bytes.
uint32_t Crc32Update(uint32_t crc, const void* data, size_t size);
