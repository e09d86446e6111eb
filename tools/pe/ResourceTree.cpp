#include "tools/pe/ResourceTree.h"

#include <algorithm>
#include <unordered_set>

namespace pe {
namespace {

constexpr uint32_t HighBit = 0x80000000;
constexpr size_t DirectorySize = 16;
constexpr size_t EntrySize = 8;
constexpr size_t DataEntrySize = 16;
constexpr size_t DataAlignment = 8;

enum Level { TypeLevel, NameLevel, LanguageLevel };

class TreeReader {
public:
    TreeReader(const uint8_t* file, size_t size, const Headers& headers, uint32_t rootRva)
        : In_(file, size), Headers_(headers), Budget_(size) {
        const int index = headers.SectionAt(rootRva);
        if (index < 0) Refuse("the resource directory is outside every section");
        const Section& s = headers.Sections[size_t(index)];
        const uint32_t inside = rootRva - s.VirtualAddress;
        const uint32_t available = std::min(s.SizeOfRawData, s.Extent());
        if (inside >= available) Refuse("the resource directory is past the data of its section");
        Root_ = s.PointerToRawData + inside;
        Limit_ = available - inside;
    }

    std::vector<ResourceView> Read() {
        ResourceView path;
        ReadDirectory(0, TypeLevel, path);
        return std::move(Out_);
    }

private:
    // Tree offsets count from the root and stay inside the root's section.
    void Need(uint64_t offset, uint64_t length, const char* what) const {
        if (!Fits(offset, length, Limit_))
            Refuse(std::string(what) + " past the end of the resource section");
    }
    const uint8_t* At(uint32_t offset) const { return In_.At(Root_ + offset); }

    // Each directory and data entry is reached once: a second visit is a
    // loop, or a sharing that would multiply the resources.
    void Visit(uint32_t offset) {
        if (!Visited_.insert(offset).second)
            Refuse("the resource directory loops: an entry leads back to a directory or entry "
                   "already read");
    }
    // No resource tree holds more names and data than its file.
    void Spend(uint64_t bytes) {
        if (bytes > Budget_) Refuse("the resources hold more data than the file");
        Budget_ -= bytes;
    }

    ResourceKey ReadKey(uint32_t field, bool named) {
        if (!named) {
            if (field > 0xFFFF) Refuse("a resource id out of range");
            return ResourceKey::Number(static_cast<uint16_t>(field));
        }
        const uint32_t offset = field & ~HighBit;
        Need(offset, 2, "a resource name");
        const uint16_t length = ByteReader::Le16(At(offset));
        if (length == 0) Refuse("an empty resource name");
        Need(uint64_t(offset) + 2, uint64_t(length) * 2, "a resource name");
        Spend(uint64_t(length) * 2);
        std::u16string name(length, u'\0');
        for (size_t i = 0; i < length; ++i)
            name[i] = ByteReader::Le16(At(offset + 2) + 2 * i);
        return ResourceKey::Named(std::move(name));
    }

    void ReadDirectory(uint32_t offset, Level level, ResourceView& path) {
        Visit(offset);
        Need(offset, DirectorySize, "a resource directory");
        const uint16_t namedCount = ByteReader::Le16(At(offset + 12));
        const uint16_t idCount = ByteReader::Le16(At(offset + 14));
        const size_t count = size_t(namedCount) + idCount;
        Need(uint64_t(offset) + DirectorySize, uint64_t(count) * EntrySize,
             "the entries of a resource directory");
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* entry = At(offset + uint32_t(DirectorySize + i * EntrySize));
            const uint32_t keyField = ByteReader::Le32(entry);
            const uint32_t target = ByteReader::Le32(entry + 4);
            const bool named = (keyField & HighBit) != 0;
            if (named != (i < namedCount))
                Refuse("a resource directory whose named and numbered entries disagree with its "
                       "counts");
            if (level == LanguageLevel && named) Refuse("a resource language given as a name");
            ResourceKey key = ReadKey(keyField, named);
            const bool directory = (target & HighBit) != 0;
            if (level == TypeLevel)
                path.Type = std::move(key);
            else if (level == NameLevel)
                path.Name = std::move(key);
            else
                path.Language = key.Id;
            if (level != LanguageLevel) {
                if (!directory) Refuse("a resource entry without a language level");
                ReadDirectory(target & ~HighBit, Level(level + 1), path);
            } else {
                if (directory) Refuse("a resource directory deeper than type, name and language");
                ReadData(target, path);
            }
        }
    }

    void ReadData(uint32_t offset, const ResourceView& path) {
        Visit(offset);
        Need(offset, DataEntrySize, "a resource data entry");
        const uint32_t rva = ByteReader::Le32(At(offset));
        const uint32_t size = ByteReader::Le32(At(offset + 4));
        Spend(size);
        ResourceView resource = path;
        resource.CodePage = ByteReader::Le32(At(offset + 8));
        // An empty datum reads nothing, wherever it says it is: a writer may
        // well have put it at the very end of its section.
        if (size != 0) {
            resource.Data = In_.At(Headers_.FileOffset(rva, size, "resource data"));
            resource.Size = size;
        }
        Out_.push_back(std::move(resource));
    }

    ByteReader In_;
    const Headers& Headers_;
    uint64_t Budget_;
    uint32_t Root_ = 0;
    uint32_t Limit_ = 0;
    std::unordered_set<uint32_t> Visited_;
    std::vector<ResourceView> Out_;
};

char16_t UpperAscii(char16_t c) {
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

// The loader's order: names before ids; names by their upper-case code units.
int CompareKeys(const ResourceKey& a, const ResourceKey& b) {
    if (a.IsName() != b.IsName()) return a.IsName() ? -1 : 1;
    if (!a.IsName()) return a.Id < b.Id ? -1 : a.Id > b.Id ? 1 : 0;
    const size_t common = std::min(a.Name.size(), b.Name.size());
    for (size_t i = 0; i < common; ++i) {
        const char16_t x = UpperAscii(a.Name[i]), y = UpperAscii(b.Name[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.Name.size() < b.Name.size() ? -1 : a.Name.size() > b.Name.size() ? 1 : 0;
}

struct NameNode {
    const ResourceKey* Key;
    std::vector<const Resource*> Languages;
};
struct TypeNode {
    const ResourceKey* Key;
    std::vector<NameNode> Names;
};

std::vector<TypeNode> SortedTree(const std::vector<Resource>& resources) {
    std::vector<const Resource*> sorted;
    for (const Resource& r : resources)
        sorted.push_back(&r);
    std::sort(sorted.begin(), sorted.end(), [](const Resource* a, const Resource* b) {
        if (int c = CompareKeys(a->Type, b->Type)) return c < 0;
        if (int c = CompareKeys(a->Name, b->Name)) return c < 0;
        return a->Language < b->Language;
    });
    std::vector<TypeNode> types;
    for (const Resource* r : sorted) {
        if (types.empty() || CompareKeys(*types.back().Key, r->Type) != 0)
            types.push_back({&r->Type, {}});
        auto& names = types.back().Names;
        if (names.empty() || CompareKeys(*names.back().Key, r->Name) != 0)
            names.push_back({&r->Name, {}});
        auto& languages = names.back().Languages;
        if (!languages.empty() && languages.back()->Language == r->Language)
            Refuse("two resources with the same type, name and language");
        languages.push_back(r);
    }
    return types;
}

class TreeWriter {
public:
    TreeWriter(uint32_t sectionRva, const Resource* appended)
        : SectionRva_(sectionRva), Appended_(appended) {}

    // Where the appended resource's data entry is; 0 without one.
    size_t AppendedEntry() const { return AppendedEntry_; }

    std::vector<uint8_t> Write(const std::vector<TypeNode>& types) {
        // Every directory first, breadth first; then the data entries, the
        // names and the data, so that each offset is known before it is used.
        size_t end = DirectorySize + types.size() * EntrySize;
        std::vector<size_t> nameDirectories, languageDirectories;
        size_t resourceCount = 0;
        for (const TypeNode& t : types) {
            nameDirectories.push_back(end);
            end += DirectorySize + t.Names.size() * EntrySize;
        }
        for (const TypeNode& t : types)
            for (const NameNode& n : t.Names) {
                languageDirectories.push_back(end);
                end += DirectorySize + n.Languages.size() * EntrySize;
                resourceCount += n.Languages.size();
            }
        const size_t dataEntries = end;
        end += resourceCount * DataEntrySize;
        Names_ = end;
        NamesEnd_ = end;
        for (const TypeNode& t : types) {
            NamesEnd_ += NameSize(*t.Key);
            for (const NameNode& n : t.Names)
                NamesEnd_ += NameSize(*n.Key);
        }
        uint64_t dataEnd = AlignUp(NamesEnd_, DataAlignment);
        for (const TypeNode& t : types)
            for (const NameNode& n : t.Names)
                for (const Resource* r : n.Languages)
                    dataEnd = AlignUp(dataEnd + r->Data.size(), DataAlignment);
        if (dataEnd > 0xFFFFFFFFu - SectionRva_) Refuse("the resources do not fit in an image");
        Out_.assign(size_t(dataEnd), 0);

        auto data = size_t(AlignUp(NamesEnd_, DataAlignment));
        size_t entry = dataEntries;
        size_t languageIndex = 0;
        WriteDirectoryHeader(0, types);
        for (size_t ti = 0; ti < types.size(); ++ti) {
            const TypeNode& t = types[ti];
            WriteEntry(DirectorySize + ti * EntrySize, *t.Key, nameDirectories[ti] | HighBit);
            WriteDirectoryHeader(nameDirectories[ti], t.Names);
            for (size_t ni = 0; ni < t.Names.size(); ++ni, ++languageIndex) {
                const NameNode& n = t.Names[ni];
                const size_t languageDirectory = languageDirectories[languageIndex];
                WriteEntry(nameDirectories[ti] + DirectorySize + ni * EntrySize, *n.Key,
                           languageDirectory | HighBit);
                WriteDirectoryHeader(languageDirectory, n.Languages);
                for (size_t li = 0; li < n.Languages.size(); ++li, entry += DataEntrySize) {
                    const Resource& r = *n.Languages[li];
                    WriteEntry(languageDirectory + DirectorySize + li * EntrySize,
                               ResourceKey::Number(r.Language), entry);
                    PutLe32(Out_, entry + 8, r.CodePage);
                    if (&r == Appended_) {
                        // Its data follows everything else; its address and
                        // size are the caller's to write.
                        AppendedEntry_ = entry;
                        continue;
                    }
                    PutLe32(Out_, entry, uint32_t(SectionRva_ + data));
                    PutLe32(Out_, entry + 4, uint32_t(r.Data.size()));
                    std::copy(r.Data.begin(), r.Data.end(), Out_.begin() + std::ptrdiff_t(data));
                    data = size_t(AlignUp(data + r.Data.size(), DataAlignment));
                }
            }
        }
        return std::move(Out_);
    }

private:
    static size_t NameSize(const ResourceKey& key) {
        if (!key.IsName()) return 0;
        if (key.Name.size() > 0xFFFF) Refuse("a resource name longer than 65,535 characters");
        return 2 + 2 * key.Name.size();
    }

    template <typename Children> void WriteDirectoryHeader(size_t at, const Children& children) {
        uint16_t named = 0;
        for (const auto& child : children)
            if (KeyOf(child).IsName()) ++named;
        if (children.size() > 0xFFFF) Refuse("more than 65,535 entries in a resource directory");
        PutLe16(Out_, at + 12, named);
        PutLe16(Out_, at + 14, uint16_t(children.size() - named));
    }
    static const ResourceKey& KeyOf(const TypeNode& t) { return *t.Key; }
    static const ResourceKey& KeyOf(const NameNode& n) { return *n.Key; }
    static ResourceKey KeyOf(const Resource* r) { return ResourceKey::Number(r->Language); }

    void WriteEntry(size_t at, const ResourceKey& key, size_t target) {
        if (key.IsName()) {
            PutLe32(Out_, at, uint32_t(NextName_ + Names_) | HighBit);
            const size_t name = Names_ + NextName_;
            PutLe16(Out_, name, uint16_t(key.Name.size()));
            for (size_t i = 0; i < key.Name.size(); ++i)
                PutLe16(Out_, name + 2 + 2 * i, key.Name[i]);
            NextName_ += NameSize(key);
        } else {
            PutLe32(Out_, at, key.Id);
        }
        PutLe32(Out_, at + 4, uint32_t(target));
    }

    uint32_t SectionRva_;
    const Resource* Appended_;
    size_t AppendedEntry_ = 0;
    size_t Names_ = 0;
    size_t NamesEnd_ = 0;
    size_t NextName_ = 0;
    std::vector<uint8_t> Out_;
};

} // namespace

std::vector<ResourceView> ReadResourceTree(const uint8_t* file, size_t size,
                                           const Headers& headers, uint32_t rootRva) {
    return TreeReader(file, size, headers, rootRva).Read();
}

std::vector<uint8_t> BuildResourceSection(const std::vector<Resource>& resources,
                                          uint32_t sectionRva, const Resource* appended,
                                          size_t* appendedEntry) {
    TreeWriter writer(sectionRva, appended);
    std::vector<uint8_t> out = writer.Write(SortedTree(resources));
    if (appendedEntry) *appendedEntry = writer.AppendedEntry();
    return out;
}

} // namespace pe
