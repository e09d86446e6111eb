// The unwinder finds the frame description of a code address in the tables
// that the start-up code registers, which it sorts on first use for a binary
// search, under a lock. The executable registers one table, once, before its
// first thread starts, and an exception is rare: ours walks that table from
// its start. tests/ships/frame_lookup_test holds it against libgcc's own.
// replaces: libgcc_eh.a:unwind-dw2-fde.o
#include "stub/runtime/Toolchain.h"

#include <cstdint>
#include <cstring>

// The frame descriptions the unwinder reads (.eh_frame), in the layout the
// psABI gives them: a run of entries, each a 32-bit length and a 32-bit
// identifier, ended by a length of zero. An identifier of zero makes the
// entry a common information entry (CIE); any other value is the distance
// back from the identifier's field to the CIE of this frame description
// entry (FDE). An FDE's code range follows its identifier, in the pointer
// encoding that the CIE's augmentation 'R' names.
namespace {

// The table crtbegin.o registers: the executable's .eh_frame from crtbegin.o's
// part to crtend.o's terminator (the start-up object's own entries, linked
// before it, are in no registered table, for libgcc's lookup either).
const unsigned char* FrameTable = nullptr;

enum : unsigned char {
    PointerOmitted = 0xff,
    PointerFormat = 0x0f,
    PointerUleb128 = 0x01,
    PointerData2 = 0x02,
    PointerSleb128 = 0x09,
    PointerSdata2 = 0x0a,
    PointerApplication = 0x70,
    PointerPcRelative = 0x10,
};

uint32_t ReadU32(const unsigned char* p) {
    uint32_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

const unsigned char* SkipLeb128(const unsigned char* p) {
    while (*p++ & 0x80) {
    }
    return p;
}

// Reads a value in one of the encodings the psABI lists; textrel, datarel and
// funcrel do not occur in an executable's table (their bases are zero for
// the unwinder here, which is what they are read with). Returns the first
// byte after the value.
const unsigned char* ReadEncoded(unsigned char encoding, const unsigned char* p, uintptr_t& value) {
    const unsigned char* field = p;
    switch (encoding & PointerFormat) {
    case PointerUleb128:
    case PointerSleb128: {
        // Code addresses of a 32-bit executable: the low 32 bits suffice.
        uint32_t result = 0;
        unsigned shift = 0;
        unsigned char byte;
        do {
            byte = *p++;
            if (shift < 32) {
                result |= uint32_t(byte & 0x7f) << shift;
            }
            shift += 7;
        } while (byte & 0x80);
        if ((encoding & PointerFormat) == PointerSleb128 && shift < 32 && (byte & 0x40)) {
            result |= ~uint32_t(0) << shift;
        }
        value = result;
        break;
    }
    case PointerData2:
    case PointerSdata2: {
        uint16_t half;
        std::memcpy(&half, p, sizeof half);
        value = (encoding & PointerFormat) == PointerSdata2 ? uintptr_t(int16_t(half)) : half;
        p += 2;
        break;
    }
    default: // the 4-byte formats; the 8-byte ones do not occur on this target
        value = ReadU32(p);
        p += 4;
        break;
    }
    if ((encoding & PointerApplication) == PointerPcRelative) {
        value += reinterpret_cast<uintptr_t>(field);
    }
    return p;
}

// The encoding of the code range of the FDEs that share the CIE at CIE.
unsigned char RangeEncoding(const unsigned char* cie) {
    const unsigned char* p = cie + 9; // length, identifier, version
    const char* augmentation = reinterpret_cast<const char*>(p);
    p += std::strlen(augmentation) + 1;
    if (augmentation[0] != 'z') {
        return 0; // absolute pointers
    }
    p = SkipLeb128(SkipLeb128(p));           // code and data alignment factors
    p = cie[8] == 1 ? p + 1 : SkipLeb128(p); // return address register
    p = SkipLeb128(p);                       // augmentation data's length
    for (const char* a = augmentation + 1; *a; ++a) {
        switch (*a) {
        case 'R':
            return *p;
        case 'P': {
            uintptr_t personality;
            p = ReadEncoded(*p, p + 1, personality);
            break;
        }
        case 'L':
            ++p;
            break;
        default: // 'S' and 'B' have no data
            break;
        }
    }
    return 0;
}

} // namespace

extern "C" {

// What the unwinder receives for the frame it steps over. Only code
// addresses are relative to anything here (tbase and dbase stay zero, as the
// runtime's registration leaves them for an executable).
struct dwarf_eh_bases {
    void* tbase;
    void* dbase;
    void* func;
};

void __register_frame_info(const void* table, void*) {
    FrameTable = static_cast<const unsigned char*>(table);
}

void* __deregister_frame_info(const void*) {
    FrameTable = nullptr;
    return nullptr;
}

const void* _Unwind_Find_FDE(void* pc, dwarf_eh_bases* bases) {
    if (!FrameTable) {
        return nullptr;
    }
    const uintptr_t address = reinterpret_cast<uintptr_t>(pc);
    for (const unsigned char* entry = FrameTable; uint32_t length = ReadU32(entry);
         entry += 4 + length) {
        const uint32_t cieDistance = ReadU32(entry + 4);
        if (cieDistance == 0) {
            continue;
        }
        const unsigned char encoding = RangeEncoding(entry + 4 - cieDistance);
        if (encoding == PointerOmitted) {
            continue;
        }
        uintptr_t begin, range;
        ReadEncoded(encoding & PointerFormat, ReadEncoded(encoding, entry + 8, begin), range);
        // A zero start is a dropped function's, as the runtime's own lookup
        // takes it.
        if (begin != 0 && address - begin < range) {
            *bases = {nullptr, nullptr, reinterpret_cast<void*>(begin)};
            return entry;
        }
    }
    return nullptr;
}

} // extern "C"
