#include "tools/pe/Bytes.h"

namespace pe {
namespace {

constexpr size_t IconDirSize = 6;
constexpr size_t IconEntrySize = 16;    // ICONDIRENTRY in the file
constexpr size_t GroupEntryFields = 12; // what GRPICONDIRENTRY shares with it
constexpr size_t GroupEntrySize = 14;   // GRPICONDIRENTRY: those and the 16-bit id
constexpr uint16_t IconFileType = 1;
constexpr uint16_t CursorFileType = 2;

[[noreturn]] void NotAnIcon(const std::string& why) {
    Refuse("not an icon file: " + why);
}

} // namespace

std::vector<Resource> IconResources(const std::vector<uint8_t>& ico, ResourceKey group,
                                    uint16_t firstIconId, uint16_t language) {
    if (ico.size() < IconDirSize) NotAnIcon("shorter than its header");
    const uint16_t reserved = ByteReader::Le16(ico.data());
    const uint16_t type = ByteReader::Le16(ico.data() + 2);
    const uint16_t count = ByteReader::Le16(ico.data() + 4);
    if (reserved != 0 || (type != IconFileType && type != CursorFileType))
        NotAnIcon("no icon header");
    if (type == CursorFileType) NotAnIcon("it is a cursor");
    if (count == 0) NotAnIcon("it holds no image");
    if (size_t(firstIconId) + count - 1 > 0xFFFF) Refuse("the icon ids would pass 65,535");
    if (!Fits(IconDirSize, uint64_t(count) * IconEntrySize, ico.size()))
        NotAnIcon("its directory is cut short");

    std::vector<Resource> out;
    Resource directory;
    directory.Type = ResourceKey::Number(RtGroupIcon);
    directory.Name = std::move(group);
    directory.Language = language;
    auto& dir = directory.Data;
    AppendLe16(dir, 0);
    AppendLe16(dir, IconFileType);
    AppendLe16(dir, count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* entry = ico.data() + IconDirSize + i * IconEntrySize;
        const uint32_t size = ByteReader::Le32(entry + 8);
        const uint32_t offset = ByteReader::Le32(entry + 12);
        const std::string which = "image " + std::to_string(i + 1);
        if (size == 0) NotAnIcon(which + " is empty");
        if (!Fits(offset, size, ico.size())) NotAnIcon(which + " is past the end of the file");
        if (offset < IconDirSize + count * IconEntrySize)
            NotAnIcon(which + " overlaps the directory");
        const auto id = static_cast<uint16_t>(firstIconId + i);
        dir.insert(dir.end(), entry, entry + GroupEntryFields);
        AppendLe16(dir, id);

        Resource image;
        image.Type = ResourceKey::Number(RtIcon);
        image.Name = ResourceKey::Number(id);
        image.Language = language;
        image.Data.assign(ico.begin() + std::ptrdiff_t(offset),
                          ico.begin() + std::ptrdiff_t(offset + size));
        out.push_back(std::move(image));
    }
    out.push_back(std::move(directory));
    return out;
}

std::vector<IconEntry> ReadIconGroup(const std::vector<uint8_t>& data) {
    if (data.size() < IconDirSize) Refuse("an icon group shorter than its header");
    const uint16_t count = ByteReader::Le16(data.data() + 4);
    if (!Fits(IconDirSize, uint64_t(count) * GroupEntrySize, data.size()))
        Refuse("an icon group shorter than its " + std::to_string(count) + " entries");
    std::vector<IconEntry> entries;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* entry = data.data() + IconDirSize + i * GroupEntrySize;
        IconEntry e;
        e.Width = entry[0] ? entry[0] : 256u;
        e.Height = entry[1] ? entry[1] : 256u;
        e.BitCount = ByteReader::Le16(entry + 6);
        e.Id = ByteReader::Le16(entry + 12);
        entries.push_back(e);
    }
    return entries;
}

} // namespace pe
