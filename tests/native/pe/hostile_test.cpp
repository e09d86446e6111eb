// Images that lie: each is refused with EPeError and a message that says what
// is wrong, never read past its end (the sanitizer build watches).
#include "tools/pe/PeImage.h"

#include "TestImage.h"

#include <gtest/gtest.h>

#include <functional>

namespace pe {
namespace {

using test::Fixture;
using test::Get16;
using test::Get32;
using test::ImageFacts;
using test::Set16;
using test::Set32;

constexpr uint32_t High = 0x80000000;

// tiny.exe's resource tree, found by walking it: RCDATA (type 10) holding
// the name SCR2 and the id 1, each in one language.
struct Tree {
    explicit Tree(const std::vector<uint8_t>& f) : Facts(f) {
        Root = Facts.Named(".rsrc").PointerToRawData;
        NameDirectory = Root + (Get32(f, TypeEntry() + 4) & ~High);
        NamedLanguages = Root + (Get32(f, NameEntry(0) + 4) & ~High);
        IdLanguages = Root + (Get32(f, NameEntry(1) + 4) & ~High);
        NameString = Root + (Get32(f, NameEntry(0)) & ~High);
        DataEntry = Root + Get32(f, LanguageEntry(NamedLanguages) + 4);
    }
    size_t TypeEntry() const { return Root + 16; }
    size_t NameEntry(size_t i) const { return NameDirectory + 16 + 8 * i; }
    static size_t LanguageEntry(size_t directory) { return directory + 16; }
    uint32_t Offset(size_t fileOffset) const { return uint32_t(fileOffset - Root); }

    ImageFacts Facts;
    size_t Root, NameDirectory, NamedLanguages, IdLanguages, NameString, DataEntry;
};

struct Case {
    const char* Name;
    std::function<void(std::vector<uint8_t>&, const Tree&)> Damage;
    const char* Message; // a part of what EPeError says
};

void SwapSections(std::vector<uint8_t>& f, const Tree& t, size_t a, size_t b) {
    for (size_t i = 0; i < 40; ++i)
        std::swap(f[t.Facts.Sections[a].Header + i], f[t.Facts.Sections[b].Header + i]);
}

const Case Cases[] = {
    {"no MZ", [](auto& f, auto&) { f[0] = 'X'; }, "no MZ signature"},
    {"PE header past the end", [](auto& f, auto&) { Set32(f, 0x3C, 0xFFFFFFF0); },
     "PE header past the end of the file"},
    {"no PE signature", [](auto& f, auto& t) { f[t.Facts.Coff - 4] = 'X'; }, "no PE signature"},
    {"64-bit machine", [](auto& f, auto& t) { Set16(f, t.Facts.Coff, 0x8664); },
     "not a 32-bit x86 image (machine 0x8664)"},
    {"PE32+", [](auto& f, auto& t) { Set16(f, t.Facts.Optional, 0x20B); }, "not a PE32 image"},
    {"optional header too small", [](auto& f, auto& t) { Set16(f, t.Facts.Coff + 16, 64); },
     "optional header too small"},
    {"optional header past the end", [](auto& f, auto& t) { Set16(f, t.Facts.Coff + 16, 0xFFFF); },
     "optional header past the end of the file"},
    {"huge directory count", [](auto& f, auto& t) { Set32(f, t.Facts.Optional + 92, 0xFFFFFFFF); },
     "too many data directories"},
    {"directories beyond the optional header",
     [](auto& f, auto& t) { Set16(f, t.Facts.Coff + 16, 96 + 8 * 8); },
     "the data directories do not fit in the optional header"},
    {"no sections", [](auto& f, auto& t) { Set16(f, t.Facts.Coff + 2, 0); }, "no sections"},
    {"huge section count", [](auto& f, auto& t) { Set16(f, t.Facts.Coff + 2, 0xFFFF); },
     "too many sections (65535)"},
    {"section table past the end", [](auto& f, auto& t) { Set16(f, t.Facts.Coff + 2, 96); },
     "section table past the end of the file"},
    {"section table past the headers", [](auto& f, auto& t) { Set16(f, t.Facts.Coff + 2, 20); },
     "the section table runs past SizeOfHeaders"},
    {"file alignment not a power of two",
     [](auto& f, auto& t) { Set32(f, t.Facts.Optional + 36, 0x300); }, "file alignment 0x300"},
    {"section alignment below file alignment",
     [](auto& f, auto& t) { Set32(f, t.Facts.Optional + 32, 0x100); }, "section alignment 0x100"},
    {"SizeOfHeaders past the end",
     [](auto& f, auto& t) { Set32(f, t.Facts.Optional + 60, 0x100000); },
     "SizeOfHeaders is past the end of the file"},
    {"sections out of order", [](auto& f, auto& t) { SwapSections(f, t, 1, 2); },
     "sections out of order or overlapping: section"},
    {"sections overlapping",
     [](auto& f, auto& t) {
         Set32(f, t.Facts.Sections[2].Header + 12, t.Facts.Sections[1].VirtualAddress);
     },
     "sections out of order or overlapping: section 3"},
    {"section at an unaligned address",
     [](auto& f, auto& t) {
         Set32(f, t.Facts.Sections[1].Header + 12, t.Facts.Sections[1].VirtualAddress + 0x10);
     },
     "is not at a multiple of the section alignment"},
    {"section data past the end",
     [](auto& f, auto& t) { Set32(f, t.Facts.Sections.back().Header + 16, 0x10000); },
     "its data is past the end of the file"},
    {"section data at a huge offset",
     [](auto& f, auto& t) { Set32(f, t.Facts.Sections[0].Header + 20, 0xFFFFFE00); },
     "its data is past the end of the file"},
    {"sections sharing file data",
     [](auto& f, auto& t) {
         Set32(f, t.Facts.Sections[1].Header + 20, t.Facts.Sections[0].PointerToRawData);
     },
     "sections out of order or overlapping in the file"},
    {"certificate table past the end",
     [](auto& f, auto& t) {
         Set32(f, t.Facts.Directory(4), 0x10000);
         Set32(f, t.Facts.Directory(4) + 4, 0x100);
     },
     "the certificate table is past the end of the file"},
    {"resource directory outside the sections",
     [](auto& f, auto& t) { Set32(f, t.Facts.Directory(2), 0x00F00000); },
     "the resource directory is outside every section"},
    {"huge entry count", [](auto& f, auto& t) { Set16(f, t.Root + 14, 0xFFFF); },
     "the entries of a resource directory past the end of the resource section"},
    {"directory that loops to the root",
     [](auto& f, auto& t) { Set32(f, t.TypeEntry() + 4, High); }, "the resource directory loops"},
    {"directory shared by two names",
     [](auto& f, auto& t) { Set32(f, t.NameEntry(0) + 4, High | t.Offset(t.IdLanguages)); },
     "the resource directory loops"},
    {"data entry shared by two languages",
     [](auto& f, auto& t) {
         Set32(f, Tree::LanguageEntry(t.IdLanguages) + 4, t.Offset(t.DataEntry));
     },
     "the resource directory loops"},
    {"subdirectory past the end",
     [](auto& f, auto& t) { Set32(f, t.TypeEntry() + 4, High | 0x7FFFFFF0); },
     "a resource directory past the end of the resource section"},
    {"name offset past the end",
     [](auto& f, auto& t) { Set32(f, t.NameEntry(0), High | 0x7FFFFFFF); },
     "a resource name past the end of the resource section"},
    {"name length past the end", [](auto& f, auto& t) { Set16(f, t.NameString, 0xFFFF); },
     "a resource name past the end of the resource section"},
    {"empty name", [](auto& f, auto& t) { Set16(f, t.NameString, 0); }, "an empty resource name"},
    {"entry kinds disagree with the counts",
     [](auto& f, auto& t) {
         Set16(f, t.NameDirectory + 12, 0);
         Set16(f, t.NameDirectory + 14, 2);
     },
     "disagree with its counts"},
    {"id out of range", [](auto& f, auto& t) { Set32(f, t.NameEntry(1), 0x00010001); },
     "a resource id out of range"},
    {"tree too shallow",
     [](auto& f, auto& t) { Set32(f, t.TypeEntry() + 4, Get32(f, t.TypeEntry() + 4) & ~High); },
     "a resource entry without a language level"},
    {"tree too deep",
     [](auto& f, auto& t) {
         Set32(f, Tree::LanguageEntry(t.NamedLanguages) + 4, High | t.Offset(t.NameDirectory));
     },
     "a resource directory deeper than type, name and language"},
    {"language given as a name",
     [](auto& f, auto& t) {
         Set32(f, Tree::LanguageEntry(t.NamedLanguages), High | Get32(f, t.NameEntry(0)));
         Set16(f, t.NamedLanguages + 12, 1);
         Set16(f, t.NamedLanguages + 14, 0);
     },
     "a resource language given as a name"},
    {"data entry past the end",
     [](auto& f, auto& t) { Set32(f, Tree::LanguageEntry(t.NamedLanguages) + 4, 0x7FFFFFF0); },
     "a resource data entry past the end of the resource section"},
    {"data outside the sections", [](auto& f, auto& t) { Set32(f, t.DataEntry, 0x00F00000); },
     "resource data at 0xf00000 is outside every section"},
    {"data past its section", [](auto& f, auto& t) { Set32(f, t.DataEntry + 4, 0x300); },
     "runs past the data of its section"},
    {"huge data size", [](auto& f, auto& t) { Set32(f, t.DataEntry + 4, 0xFFFFFFF0); },
     "the resources hold more data than the file"},
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.Name;
}

class Hostile : public ::testing::TestWithParam<Case> {};

TEST_P(Hostile, IsRefusedSayingWhy) {
    auto file = Fixture("tiny.exe");
    const Tree tree(file);
    GetParam().Damage(file, tree);
    try {
        const Image image(file);
        image.WithResources(image.Resources());
        ADD_FAILURE() << "accepted";
    } catch (const EPeError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().Message), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Images, Hostile, ::testing::ValuesIn(Cases), [](const auto& param) {
    std::string name = param.param.Name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
});

// The undamaged fixture passes, so each refusal above is the damage's.
TEST(Hostile, TheFixtureItselfIsAccepted) {
    const Image image(Fixture("tiny.exe"));
    EXPECT_EQ(image.Resources().size(), 2u);
}

TEST(Hostile, TruncatedAnywhereIsRefused) {
    for (const char* name : {"tiny.exe", "probe.exe"}) {
        const auto file = Fixture(name);
        const size_t step = file.size() > 8192 ? 7 : 1;
        for (size_t size = 0; size < file.size(); size += step) {
            const std::vector<uint8_t> cut(file.begin(), file.begin() + std::ptrdiff_t(size));
            EXPECT_THROW(Image{cut}, EPeError) << name << " cut at " << size;
        }
    }
}

} // namespace
} // namespace pe
