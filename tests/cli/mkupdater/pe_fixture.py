"""Small PE32 images for mkupdater's tests, and what reads back what
mkupdater writes into them.

make_stub() lays out an image as a linker would: headers, .text, .rsrc and a
discardable .reloc after it, optionally a certificate table (a signed file).
Image reads the headers and resources of any image with pefile, for the
fields mkupdater must keep consistent (SizeOfImage, the checksum);
shown_identity() reads the identity out of `mkupdater --show`.
"""
import struct

FILE_ALIGN = 0x200
SECTION_ALIGN = 0x1000
RT_ICON, RT_RCDATA, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 10, 14, 16, 24
JAPANESE = 0x411


def align(value, to):
    return (value + to - 1) // to * to


def checksum(data, field):
    """The PE checksum, with the 4 bytes at `field` counted as zero."""
    length = len(data)
    data = data[:field] + b"\0\0\0\0" + data[field + 4:]
    if len(data) % 2:
        data += b"\0"
    total = 0
    for (word,) in struct.iter_unpack("<H", data):
        total += word
        total = (total & 0xFFFF) + (total >> 16)
    total = (total & 0xFFFF) + (total >> 16)
    return (total + length) & 0xFFFFFFFF


def _key_sort(key):
    return (0, key.upper()) if isinstance(key, str) else (1, key)


def build_resources(resources, rva):
    """The bytes of a resource section at `rva` holding `resources`:
    [(type, name, language, data)], a type or name being an int or a str."""
    tree = {}
    for type_, name, lang, data in resources:
        tree.setdefault(type_, {}).setdefault(name, {})[lang] = data
    tables, strings, entries, blobs = bytearray(), bytearray(), [], bytearray()
    # Offsets are patched once the sizes of tables and strings are known.
    fixups = []  # (table offset, kind, target)

    def table(children):
        at = len(tables)
        keys = sorted(children, key=_key_sort)
        named = sum(isinstance(k, str) for k in keys)
        tables.extend(struct.pack("<IIHHHH", 0, 0, 0, 0, named, len(keys) - named))
        slots = []
        for k in keys:
            slots.append(len(tables))
            tables.extend(b"\0" * 8)
        return at, keys, slots

    def walk(children, depth):
        at, keys, slots = table(children)
        for k, slot in zip(keys, slots):
            fixups.append((slot, "name", k))
            child = children[k]
            if depth < 2:
                fixups.append((slot + 4, "table", walk(child, depth + 1)))
            else:
                entries.append(child)
                fixups.append((slot + 4, "entry", len(entries) - 1))
        return at

    walk(tree, 0)
    names = {}
    for _, kind, target in fixups:
        if kind == "name" and isinstance(target, str) and target not in names:
            names[target] = len(strings)
            encoded = target.encode("utf-16-le")
            strings.extend(struct.pack("<H", len(encoded) // 2) + encoded)
    strings_at = len(tables)
    entries_at = align(strings_at + len(strings), 4)
    data_at = entries_at + 16 * len(entries)
    data_offsets = []
    for data in entries:
        data_offsets.append(data_at + len(blobs))
        blobs.extend(data + b"\0" * (align(len(data), 8) - len(data)))
    out = bytearray(tables) + strings
    out.extend(b"\0" * (entries_at - len(out)))
    for data, offset in zip(entries, data_offsets):
        out.extend(struct.pack("<IIII", rva + offset, len(data), 0, 0))
    out.extend(blobs)
    for slot, kind, target in fixups:
        if kind == "name":
            value = 0x80000000 | (strings_at + names[target]) if isinstance(target, str) else target
        elif kind == "table":
            value = 0x80000000 | target
        else:
            value = entries_at + 16 * target
        struct.pack_into("<I", out, slot, value)
    return bytes(out)


def make_stub(resources, signed=False, reloc=True, tail=b"", text_reserve=0):
    """A PE32 i386 GUI image with `resources`, as bytes. `text_reserve`
    bytes of uninitialized data follow the code in memory (none in the file),
    as a linker's .bss would: an image far larger in memory than on disk."""
    sections = [(".text", b"\x31\xc0\xc3" + b"\xcc" * 61, 0x60000020)]
    rsrc_index = 1
    sections.append((".rsrc", None, 0x40000040))
    if reloc:
        # One block for the page of .text: a single HIGHLOW entry.
        sections.append((".reloc", struct.pack("<IIHH", 0x1000, 12, 0x3000, 0), 0x42000040))
    headers_size = FILE_ALIGN
    rva, raw, layout = SECTION_ALIGN, headers_size, []
    for name, body, flags in sections:
        if body is None:
            body = build_resources(resources, rva)
        layout.append((name, body, flags, rva, raw))
        rva += align(max(len(body), 1) + (text_reserve if name == ".text" else 0), SECTION_ALIGN)
        raw += align(len(body), FILE_ALIGN)
    size_of_image = rva

    out = bytearray(headers_size)
    out[0:2] = b"MZ"
    struct.pack_into("<I", out, 0x3C, 0x80)
    pe = 0x80
    out[pe:pe + 4] = b"PE\0\0"
    struct.pack_into("<HHIIIHH", out, pe + 4, 0x14C, len(layout), 0, 0, 0, 0xE0, 0x0102)
    opt = pe + 24
    code = sum(align(len(b), FILE_ALIGN) for n, b, f, r, w in layout if f & 0x20)
    data = sum(align(len(b), FILE_ALIGN) for n, b, f, r, w in layout if f & 0x40)
    struct.pack_into("<HBBIIIIII", out, opt, 0x10B, 2, 40, code, data, 0, 0x1000, 0x1000, 0x2000)
    struct.pack_into("<IIIHHHHHHIIIIHHIIIIII", out, opt + 28, 0x400000, SECTION_ALIGN, FILE_ALIGN,
                     4, 0, 0, 0, 4, 0, 0, size_of_image, headers_size, 0, 2, 0,
                     0x200000, 0x1000, 0x100000, 0x1000, 0, 16)
    dirs = opt + 96
    for name, body, flags, rva_, raw_ in layout:
        if name == ".rsrc":
            struct.pack_into("<II", out, dirs + 8 * 2, rva_, len(body))
        if name == ".reloc":
            struct.pack_into("<II", out, dirs + 8 * 5, rva_, len(body))
    table = opt + 0xE0
    for i, (name, body, flags, rva_, raw_) in enumerate(layout):
        virtual = len(body) + (text_reserve if name == ".text" else 0)
        struct.pack_into("<8sIIIIIIHHI", out, table + 40 * i, name.encode(), virtual, rva_,
                         align(len(body), FILE_ALIGN), raw_, 0, 0, 0, 0, flags)
    for name, body, flags, rva_, raw_ in layout:
        out.extend(body + b"\0" * (align(len(body), FILE_ALIGN) - len(body)))
    out.extend(tail)
    if signed:
        certificate = struct.pack("<IHH", 16, 0x200, 2) + b"\x30\x03\x02\x01\x01" + b"\0" * 3
        struct.pack_into("<II", out, dirs + 8 * 4, len(out), len(certificate))
        out.extend(certificate)
    struct.pack_into("<I", out, opt + 64, checksum(bytes(out), opt + 64))
    return bytes(out)


class Image:
    """The headers and resources of a PE32 image, read by pefile (Debian's
    python3-pefile), which knows nothing of how mkupdater wrote them."""

    def __init__(self, data):
        import pefile  # after install-deps, which installs it
        self.data = data
        image = pefile.PE(data=data)
        assert image.OPTIONAL_HEADER.Magic == 0x10B, "not PE32"
        self.checksum_field = image.OPTIONAL_HEADER.get_field_absolute_offset("CheckSum")
        self.size_of_image = image.OPTIONAL_HEADER.SizeOfImage
        self.size_of_initialized_data = image.OPTIONAL_HEADER.SizeOfInitializedData
        self.directories = [(d.VirtualAddress, d.Size)
                            for d in image.OPTIONAL_HEADER.DATA_DIRECTORY]
        self.sections = [(s.Name.rstrip(b"\0").decode(), s.Misc_VirtualSize, s.VirtualAddress,
                          s.SizeOfRawData, s.PointerToRawData, s.Characteristics)
                         for s in image.sections]
        self.resources = []
        tree = getattr(image, "DIRECTORY_ENTRY_RESOURCE", None)
        for kind in tree.entries if tree else []:
            for name in kind.directory.entries:
                for lang in name.directory.entries:
                    entry = lang.data.struct
                    data = image.get_data(entry.OffsetToData, entry.Size)
                    assert len(data) == entry.Size, "a resource past the end of the file"
                    self.resources.append((_key(kind), _key(name), lang.id, data))
        self._image = image

    def checksum_ok(self):
        stored = struct.unpack_from("<I", self.data, self.checksum_field)[0]
        return stored == checksum(self.data, self.checksum_field)

    def offset(self, rva, size=0):
        at = self._image.get_offset_from_rva(rva)
        assert at is not None and at + size <= len(self.data), f"RVA {rva:#x} outside the file"
        return at

    def resource(self, type_, name):
        matches = [r for r in self.resources if r[0] == type_ and r[1] == name]
        assert len(matches) == 1, f"{len(matches)} resources {type_}/{name}"
        return matches[0]

    def version(self):
        """The fixed file version (4 numbers) and the string table of the
        version block, as {key: value}."""
        fixed = self._image.VS_FIXEDFILEINFO[0]
        assert (fixed.ProductVersionMS, fixed.ProductVersionLS) == \
            (fixed.FileVersionMS, fixed.FileVersionLS), "product version differs from file version"
        ms, ls = fixed.FileVersionMS, fixed.FileVersionLS
        strings = {}
        for info in self._image.FileInfo[0]:
            for table in getattr(info, "StringTable", []):
                strings.update({k.decode("utf-8"): v.decode("utf-8")
                                for k, v in table.entries.items()})
        return (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF), strings


def _key(entry):
    return str(entry.name) if entry.name is not None else entry.id


def shown_identity(lines):
    """The identity fields `mkupdater --show` printed (its stdout, text), in
    record order, as {name: value}."""
    fields, inside = {}, False
    for line in lines.splitlines():
        if not line.startswith("  "):
            inside = line.startswith("identity: ")
            continue
        if inside:
            name, _, value = line[2:].partition(": ")
            fields[name] = value
    return fields
