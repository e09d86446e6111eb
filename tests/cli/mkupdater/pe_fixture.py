"""Small PE32 images for mkupdater's tests, and an independent reader of
what mkupdater writes into them.

make_stub() lays out an image as a linker would: headers, .text, .rsrc and a
discardable .reloc after it, optionally a certificate table (a signed file).
read_image() walks the headers and the resource tree of any image and checks
the fields mkupdater must keep consistent (SizeOfImage, the checksum).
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


def make_stub(resources, signed=False, reloc=True, tail=b""):
    """A PE32 i386 GUI image with `resources`, as bytes."""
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
        rva += align(max(len(body), 1), SECTION_ALIGN)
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
        struct.pack_into("<8sIIIIIIHHI", out, table + 40 * i, name.encode(), len(body), rva_,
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
    """The headers and resources of a PE32 image, every offset checked."""

    def __init__(self, data):
        self.data = data
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        assert data[pe:pe + 4] == b"PE\0\0", "no PE signature"
        count, opt_size = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from("<H", data, pe + 20)[0]
        opt = pe + 24
        assert struct.unpack_from("<H", data, opt)[0] == 0x10B, "not PE32"
        self.checksum_field = opt + 64
        self.size_of_image = struct.unpack_from("<I", data, opt + 56)[0]
        self.size_of_initialized_data = struct.unpack_from("<I", data, opt + 8)[0]
        self.directories = [struct.unpack_from("<II", data, opt + 96 + 8 * i) for i in range(16)]
        self.sections = []
        for i in range(count):
            name, vsize, rva, rawsize, raw = struct.unpack_from("<8sIIII", data, opt + opt_size + 40 * i)
            flags = struct.unpack_from("<I", data, opt + opt_size + 40 * i + 36)[0]
            self.sections.append((name.rstrip(b"\0").decode(), vsize, rva, rawsize, raw, flags))
        rsrc_rva, rsrc_size = self.directories[2]
        self.resources = self._tree(rsrc_rva) if rsrc_rva else []

    def checksum_ok(self):
        stored = struct.unpack_from("<I", self.data, self.checksum_field)[0]
        return stored == checksum(self.data, self.checksum_field)

    def offset(self, rva, size=0):
        for name, vsize, srva, rawsize, raw, flags in self.sections:
            if srva <= rva and rva + size <= srva + max(vsize, rawsize):
                at = raw + rva - srva
                assert at + size <= len(self.data), "past the end of the file"
                return at
        raise AssertionError(f"RVA {rva:#x} outside every section")

    def _tree(self, base_rva):
        base = self.offset(base_rva)
        found = []

        def name_at(value):
            if value & 0x80000000:
                at = base + (value & 0x7FFFFFFF)
                n = struct.unpack_from("<H", self.data, at)[0]
                return self.data[at + 2:at + 2 + 2 * n].decode("utf-16-le")
            return value

        def walk(offset, path, depth):
            assert depth < 3, "resource tree deeper than three levels"
            at = base + offset
            named, ids = struct.unpack_from("<HH", self.data, at + 12)
            for i in range(named + ids):
                key, target = struct.unpack_from("<II", self.data, at + 16 + 8 * i)
                if target & 0x80000000:
                    walk(target & 0x7FFFFFFF, path + [name_at(key)], depth + 1)
                else:
                    rva, size, codepage, _ = struct.unpack_from("<IIII", self.data, base + target)
                    start = self.offset(rva, size)
                    type_, name = path
                    found.append((type_, name, name_at(key), self.data[start:start + size]))

        walk(0, [], 0)
        return found

    def resource(self, type_, name):
        matches = [r for r in self.resources if r[0] == type_ and r[1] == name]
        assert len(matches) == 1, f"{len(matches)} resources {type_}/{name}"
        return matches[0]


IDENTITY_FIELDS = 16


def parse_identity(record):
    """The 16 fields of an identity record (bytes), checking its layout."""
    assert record[:4] == b"UPID", record[:8]
    version, count = struct.unpack_from("<HH", record, 4)
    assert (version, count) == (1, IDENTITY_FIELDS), (version, count)
    fields, at = [], 8
    for _ in range(IDENTITY_FIELDS):
        (n,) = struct.unpack_from("<H", record, at)
        fields.append(record[at + 2:at + 2 + n])
        at += 2 + n
        assert at <= len(record), "a field past the end"
    assert at == len(record), "bytes after the last field"
    return fields


def version_strings(block):
    """The fixed file version (4 numbers) and the string table of a
    VS_VERSIONINFO resource, as {key: value}."""
    at = block.find(struct.pack("<I", 0xFEEF04BD))
    assert at > 0, "no VS_FIXEDFILEINFO"
    ms, ls, pms, pls = struct.unpack_from("<IIII", block, at + 8)
    numbers = (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
    assert (pms, pls) == (ms, ls), "product version differs from file version"
    strings = {}

    def walk(start, end, depth):
        while start + 6 <= end:
            length, value_length, kind = struct.unpack_from("<HHH", block, start)
            assert length >= 6 and start + length <= end, "a version entry past its parent"
            key_end = start + 6
            while block[key_end:key_end + 2] != b"\0\0":
                key_end += 2
            key = block[start + 6:key_end].decode("utf-16-le")
            value_at = align(key_end + 2, 4)
            if depth == 3:
                text = block[value_at:value_at + 2 * value_length].decode("utf-16-le")
                strings[key] = text.rstrip("\0")
            elif key in ("VS_VERSION_INFO", "StringFileInfo") or depth == 2:
                children = value_at + (value_length if depth == 0 else 0)
                walk(align(children, 4), start + length, depth + 1)
            start = align(start + length, 4)

    walk(0, len(block), 0)
    return numbers, strings
