// The unwinder's frame lookup of stub/runtime/FrameLookup.cpp against
// libgcc's own, linked beside it under other names (RenameMember.cmake): for
// every frame description entry (FDE) of this executable's table, the
// addresses at its start, inside it, at its last byte and just outside it
// give the same entry and the same function start from both.
#include "tests/ships/ShipsTest.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

extern "C" {

// What the lookups fill in for the frame they find.
struct dwarf_eh_bases {
    void* tbase;
    void* dbase;
    void* func;
};

const void* _Unwind_Find_FDE(void* pc, dwarf_eh_bases* bases);
void __real___register_frame_info(const void* table, void* object);

void libgcc_register_frame_info(const void* table, void* object);
void* libgcc_deregister_frame_info(const void* table);
const void* libgcc_Unwind_Find_FDE(void* pc, dwarf_eh_bases* bases);

// The start-up code registers the executable's table through this (the
// program is linked with --wrap=__register_frame_info): the test keeps the
// table and passes it on to stub/runtime/FrameLookup.cpp.
const unsigned char* RegisteredTable = nullptr;
void __wrap___register_frame_info(const void* table, void* object) {
    RegisteredTable = static_cast<const unsigned char*>(table);
    __real___register_frame_info(table, object);
}

} // extern "C"

namespace {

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

// The code range of an FDE, read here independently of either lookup, for
// the encodings GCC gives i386: a 4-byte start, absolute or pc-relative, and
// a 4-byte length. The encoding is the CIE's augmentation datum of 'R'; in
// every augmentation GCC writes ("zR", "zPLR") 'R' comes last, so its byte
// ends the augmentation data. False for any other CIE.
bool CodeRange(const unsigned char* fde, uintptr_t& begin, uintptr_t& length) {
    const unsigned char* cie = fde + 4 - ReadU32(fde + 4);
    const char* augmentation = reinterpret_cast<const char*>(cie + 9);
    const size_t augmentationLength = std::strlen(augmentation);
    unsigned char encoding = 0; // absolute, without an augmentation
    if (augmentationLength != 0) {
        if (augmentation[0] != 'z' || augmentation[augmentationLength - 1] != 'R') return false;
        const unsigned char* p = cie + 9 + augmentationLength + 1;
        p = SkipLeb128(SkipLeb128(p));           // code and data alignment
        p = cie[8] == 1 ? p + 1 : SkipLeb128(p); // return address register
        unsigned dataLength = 0;
        for (unsigned shift = 0;; shift += 7) {
            const unsigned char byte = *p++;
            dataLength |= unsigned(byte & 0x7f) << shift;
            if (!(byte & 0x80)) break;
        }
        encoding = p[dataLength - 1];
    }
    const unsigned format = encoding & 0x0f, application = encoding & 0x70;
    if ((format != 0x00 && format != 0x03 && format != 0x0b) ||
        (application != 0x00 && application != 0x10)) {
        return false;
    }
    const unsigned char* field = fde + 8;
    begin = ReadU32(field);
    if (application == 0x10) begin += reinterpret_cast<uintptr_t>(field);
    length = ReadU32(field + 4);
    return true;
}

struct Found {
    const void* fde;
    dwarf_eh_bases bases;
};

Found Ours(uintptr_t pc) {
    Found found{};
    found.fde = _Unwind_Find_FDE(reinterpret_cast<void*>(pc), &found.bases);
    return found;
}

Found Libgcc(uintptr_t pc) {
    Found found{};
    found.fde = libgcc_Unwind_Find_FDE(reinterpret_cast<void*>(pc), &found.bases);
    return found;
}

bool Same(const Found& a, const Found& b) {
    if (a.fde != b.fde) return false;
    return !a.fde || (a.bases.func == b.bases.func && a.bases.tbase == b.bases.tbase &&
                      a.bases.dbase == b.bases.dbase);
}

alignas(8) unsigned char LibgccObject[128];

void EveryEntryAlike() {
    ships::Check(RegisteredTable != nullptr, "the start-up code registered a table");
    if (!RegisteredTable) return;
    libgcc_register_frame_info(RegisteredTable, LibgccObject);
    unsigned entries = 0, unreadable = 0, mismatches = 0;
    for (const unsigned char* entry = RegisteredTable; uint32_t length = ReadU32(entry);
         entry += 4 + length) {
        if (ReadU32(entry + 4) == 0) continue; // a CIE
        uintptr_t begin, range;
        if (!CodeRange(entry, begin, range)) {
            ++unreadable;
            continue;
        }
        ++entries;
        const uintptr_t probes[] = {begin, begin + range / 2, begin + range - 1, begin + range,
                                    begin - 1};
        for (uintptr_t pc : probes) {
            const Found ours = Ours(pc), theirs = Libgcc(pc);
            if (!Same(ours, theirs)) {
                if (++mismatches <= 8) {
                    std::printf("  at %#x: ours %p (function %p), libgcc's %p (function %p)\n",
                                unsigned(pc), ours.fde, ours.bases.func, theirs.fde,
                                theirs.bases.func);
                }
            }
        }
        // An entry of a function kept by the link is found at its own start.
        if (begin != 0 && range != 0) {
            const Found theirs = Libgcc(begin);
            if (theirs.fde != entry && mismatches++ < 8) {
                std::printf("  libgcc finds %p at %#x, the start of FDE %p\n", theirs.fde,
                            unsigned(begin), static_cast<const void*>(entry));
            }
        }
    }
    libgcc_deregister_frame_info(RegisteredTable);
    std::printf("  %u FDEs compared, %u in another encoding\n", entries, unreadable);
    ships::Check(entries > 100, "the table holds the executable's FDEs");
    ships::Check(unreadable == 0, "every FDE is in an encoding the test reads");
    ships::Check(mismatches == 0, "both lookups find the same entry everywhere");
}

// Addresses no function covers: null, the table itself, the image's header.
void NothingOutsideTheCode() {
    libgcc_register_frame_info(RegisteredTable, LibgccObject);
    const uintptr_t probes[] = {0, 1, reinterpret_cast<uintptr_t>(RegisteredTable), 0x400000,
                                ~uintptr_t(0)};
    for (uintptr_t pc : probes) {
        ships::Check(Ours(pc).fde == nullptr, "ours finds no entry outside the code");
        ships::Check(Same(Ours(pc), Libgcc(pc)), "libgcc's finds none either");
    }
    libgcc_deregister_frame_info(RegisteredTable);
}

} // namespace

int main() {
    static const ships::Case cases[] = {
        {"every FDE is found alike", EveryEntryAlike},
        {"nothing is found outside the code", NothingOutsideTheCode},
    };
    return ships::RunCases(cases);
}
