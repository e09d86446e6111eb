#include "tools/pe/Bytes.h"
#include "tools/pe/Utf16.h"

#include <cstdlib>
#include <string_view>

namespace pe {
namespace {

constexpr uint16_t BinaryNode = 0;
constexpr uint16_t TextNode = 1;

// A VS_VERSIONINFO tree: each node is wLength, wValueLength, wType, its key
// (UTF-16, terminated), padding to 4 bytes, its value, then its children,
// each starting at a multiple of 4. wLength covers the node up to the end of
// its last child, without the padding after it.
class VersionWriter {
public:
    size_t Begin(std::u16string_view key, uint16_t valueLength, uint16_t type) {
        PadTo(Out_, 4);
        const size_t start = Out_.size();
        AppendLe16(Out_, 0);
        AppendLe16(Out_, valueLength);
        AppendLe16(Out_, type);
        AppendText(key);
        PadTo(Out_, 4);
        return start;
    }
    void End(size_t start) {
        const size_t length = Out_.size() - start;
        if (length > 0xFFFF) Refuse("the version block is longer than 65,535 bytes");
        PutLe16(Out_, start, static_cast<uint16_t>(length));
    }

    void String(std::u16string_view key, const std::string& utf8) {
        const std::u16string value = Utf16FromUtf8(utf8);
        if (value.size() >= 0xFFFF) Refuse("a version string longer than 65,534 characters");
        const size_t start = Begin(key, static_cast<uint16_t>(value.size() + 1), TextNode);
        AppendText(value);
        End(start);
    }

    void AppendText(std::u16string_view text) {
        for (char16_t c : text)
            AppendLe16(Out_, c);
        AppendLe16(Out_, 0);
    }
    std::vector<uint8_t>& Bytes() { return Out_; }

private:
    std::vector<uint8_t> Out_;
};

// "041103a4": the string table's key, the language and the code page in hex.
std::u16string TableKey(uint16_t language, uint16_t codePage) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::u16string key;
    for (uint32_t value = (uint32_t(language) << 16) | codePage, shift = 32; shift != 0;) {
        shift -= 4;
        key.push_back(char16_t(Digits[(value >> shift) & 0xF]));
    }
    return key;
}

uint32_t High(const std::array<uint16_t, 4>& v) {
    return (uint32_t(v[0]) << 16) | v[1];
}
uint32_t Low(const std::array<uint16_t, 4>& v) {
    return (uint32_t(v[2]) << 16) | v[3];
}

// One node of a block read back, every length checked against its parent.
struct Node {
    size_t Start = 0, End = 0; // the node, without the padding after it
    uint16_t ValueLength = 0, Type = 0;
    std::u16string Key;
    size_t Value = 0;    // where the value starts
    size_t Children = 0; // where the first child starts
};

class VersionReader {
public:
    explicit VersionReader(const std::vector<uint8_t>& data) : Data_(data) {}

    Node At(size_t start, size_t parentEnd) const {
        Node n;
        n.Start = start;
        if (!Fits(start, 6, parentEnd)) Refuse("the version block: a node past its parent");
        const uint16_t length = Le16(start);
        if (length < 6 || !Fits(start, length, parentEnd))
            Refuse("the version block: a node past its parent");
        n.End = start + length;
        n.ValueLength = Le16(start + 2);
        n.Type = Le16(start + 4);
        size_t p = start + 6;
        for (;; p += 2) {
            if (p + 2 > n.End) Refuse("the version block: a key without its terminator");
            const uint16_t c = Le16(p);
            if (c == 0) break;
            n.Key.push_back(char16_t(c));
        }
        n.Value = size_t(AlignUp(p + 2, 4));
        const size_t valueBytes = n.Type == TextNode ? 2u * n.ValueLength : n.ValueLength;
        if (!Fits(n.Value, valueBytes, n.End)) Refuse("the version block: a value past its node");
        n.Children = size_t(AlignUp(n.Value + valueBytes, 4));
        return n;
    }
    std::vector<Node> ChildrenOf(const Node& parent) const {
        std::vector<Node> children;
        for (size_t p = parent.Children; p + 6 <= parent.End;) {
            children.push_back(At(p, parent.End));
            p = size_t(AlignUp(children.back().End, 4));
        }
        return children;
    }
    std::u16string Text(const Node& n) const {
        std::u16string text;
        for (size_t i = 0; i < n.ValueLength; ++i)
            text.push_back(char16_t(Le16(n.Value + 2 * i)));
        while (!text.empty() && text.back() == u'\0') text.pop_back();
        return text;
    }
    uint16_t Le16(size_t at) const { return ByteReader::Le16(Data_.data() + at); }
    uint32_t Le32(size_t at) const { return ByteReader::Le32(Data_.data() + at); }

private:
    const std::vector<uint8_t>& Data_;
};

std::array<uint16_t, 4> Numbers(uint32_t high, uint32_t low) {
    return {uint16_t(high >> 16), uint16_t(high), uint16_t(low >> 16), uint16_t(low)};
}

} // namespace

const std::string* VersionInfo::String(std::string_view key) const {
    for (const auto& [k, v] : Strings)
        if (k == key) return &v;
    return nullptr;
}

Resource VersionResource(const VersionInfo& info, uint16_t resourceLanguage) {
    VersionWriter w;
    const size_t root = w.Begin(u"VS_VERSION_INFO", 52, BinaryNode);
    for (uint32_t field : {0xFEEF04BDu, // signature
                           0x00010000u, // structure version
                           High(info.FileVersion), Low(info.FileVersion),
                           High(info.ProductVersion), Low(info.ProductVersion),
                           0x3Fu,       // VS_FFI_FILEFLAGSMASK
                           0u,          // flags
                           0x00040004u, // VOS_NT_WINDOWS32
                           1u,          // VFT_APP
                           0u,          // VFT2_UNKNOWN
                           0u, 0u})     // date
        AppendLe32(w.Bytes(), field);

    const size_t stringInfo = w.Begin(u"StringFileInfo", 0, TextNode);
    const size_t table = w.Begin(TableKey(info.Language, info.CodePage), 0, TextNode);
    for (const auto& [key, value] : info.Strings)
        w.String(Utf16FromUtf8(key), value);
    w.End(table);
    w.End(stringInfo);

    const size_t varInfo = w.Begin(u"VarFileInfo", 0, TextNode);
    const size_t translation = w.Begin(u"Translation", 4, BinaryNode);
    AppendLe16(w.Bytes(), info.Language);
    AppendLe16(w.Bytes(), info.CodePage);
    w.End(translation);
    w.End(varInfo);
    w.End(root);

    Resource r;
    r.Type = ResourceKey::Number(RtVersion);
    r.Name = ResourceKey::Number(1);
    r.Language = resourceLanguage;
    r.Data = std::move(w.Bytes());
    return r;
}

VersionInfo ReadVersionBlock(const std::vector<uint8_t>& data) {
    const VersionReader r(data);
    const Node root = r.At(0, data.size());
    if (root.Key != u"VS_VERSION_INFO" || root.ValueLength < 52 || r.Le32(root.Value) != 0xFEEF04BDu)
        Refuse("the version block has no fixed file info");
    VersionInfo info;
    info.FileVersion = Numbers(r.Le32(root.Value + 8), r.Le32(root.Value + 12));
    info.ProductVersion = Numbers(r.Le32(root.Value + 16), r.Le32(root.Value + 20));
    bool haveTable = false, haveTranslation = false;
    for (const Node& child : r.ChildrenOf(root)) {
        if (child.Key == u"StringFileInfo" && !haveTable) {
            const auto tables = r.ChildrenOf(child);
            if (tables.empty()) continue;
            haveTable = true;
            for (const Node& s : r.ChildrenOf(tables[0]))
                info.Strings.emplace_back(Utf8FromUtf16(s.Key), Utf8FromUtf16(r.Text(s)));
            // The table's key, where there is no translation to say it.
            if (!haveTranslation && tables[0].Key.size() == 8) {
                const std::string key = Utf8FromUtf16(tables[0].Key);
                const unsigned long value = std::strtoul(key.c_str(), nullptr, 16);
                info.Language = uint16_t(value >> 16);
                info.CodePage = uint16_t(value);
            }
        } else if (child.Key == u"VarFileInfo" && !haveTranslation) {
            for (const Node& v : r.ChildrenOf(child))
                if (v.Key == u"Translation" && v.ValueLength >= 4) {
                    info.Language = r.Le16(v.Value);
                    info.CodePage = r.Le16(v.Value + 2);
                    haveTranslation = true;
                    break;
                }
        }
    }
    return info;
}

} // namespace pe
