#include "tools/pe/Bytes.h"
#include "tools/pe/ResourceBuilders.h"
#include "tools/pe/Utf16.h"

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

} // namespace

Resource VersionResource(const VersionInfo& info, uint16_t language) {
    const auto& v = info.Version;
    const std::string text = std::to_string(v[0]) + "." + std::to_string(v[1]) + "." +
                             std::to_string(v[2]) + "." + std::to_string(v[3]);
    const uint32_t high = (uint32_t(v[0]) << 16) | v[1];
    const uint32_t low = (uint32_t(v[2]) << 16) | v[3];

    VersionWriter w;
    const size_t root = w.Begin(u"VS_VERSION_INFO", 52, BinaryNode);
    for (uint32_t field : {0xFEEF04BDu, // signature
                           0x00010000u, // structure version
                           high, low,   // file version
                           high, low,   // product version
                           0x3Fu,       // VS_FFI_FILEFLAGSMASK
                           0u,          // flags
                           0x00040004u, // VOS_NT_WINDOWS32
                           1u,          // VFT_APP
                           0u,          // VFT2_UNKNOWN
                           0u, 0u})     // date
        AppendLe32(w.Bytes(), field);

    const size_t stringInfo = w.Begin(u"StringFileInfo", 0, TextNode);
    const size_t table = w.Begin(u"041103a4", 0, TextNode);
    w.String(u"CompanyName", info.CompanyName);
    w.String(u"FileDescription", info.FileDescription);
    w.String(u"FileVersion", text);
    w.String(u"InternalName", "update");
    if (!info.LegalCopyright.empty()) w.String(u"LegalCopyright", info.LegalCopyright);
    w.String(u"OriginalFilename", "update.exe");
    w.String(u"ProductName", info.ProductName);
    w.String(u"ProductVersion", text);
    w.End(table);
    w.End(stringInfo);

    const size_t varInfo = w.Begin(u"VarFileInfo", 0, TextNode);
    const size_t translation = w.Begin(u"Translation", 4, BinaryNode);
    AppendLe16(w.Bytes(), 0x0411); // Japanese
    AppendLe16(w.Bytes(), 932);    // its ANSI code page
    w.End(translation);
    w.End(varInfo);
    w.End(root);

    Resource r;
    r.Type = ResourceKey::Number(RtVersion);
    r.Name = ResourceKey::Number(1);
    r.Language = language;
    r.Data = std::move(w.Bytes());
    return r;
}

} // namespace pe
