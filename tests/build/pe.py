"""A small reader of 32-bit PE files: what the build's audit checks.

Reads the headers, the section table, the import and delay-import tables
and the resource tree; nothing is written. A malformed file raises
PeError.
"""
import struct

DYNAMIC_BASE = 0x0040
NX_COMPAT = 0x0100
TERMINAL_SERVER_AWARE = 0x8000
RELOCS_STRIPPED = 0x0001

EXPORT, IMPORT, RESOURCE, EXCEPTION, SECURITY, BASERELOC, DEBUG = range(7)
DELAY_IMPORT = 13

RT_MANIFEST = 24


class PeError(Exception):
    pass


class Pe:
    def __init__(self, data):
        self.data = data
        if data[:2] != b'MZ':
            raise PeError('no MZ header')
        (pe_offset,) = self._unpack('<I', 0x3C)
        if data[pe_offset:pe_offset + 4] != b'PE\0\0':
            raise PeError('no PE signature')
        coff = pe_offset + 4
        (self.machine, sections, self.timestamp, self.symbol_table, self.symbol_count,
         optional_size, self.characteristics) = self._unpack('<HHIIIHH', coff)
        optional = coff + 20
        (magic,) = self._unpack('<H', optional)
        if magic != 0x10B:
            raise PeError(f'not a PE32 file (optional header magic {magic:#x})')
        (self.image_base,) = self._unpack('<I', optional + 28)
        (self.checksum, self.subsystem, self.dll_characteristics) = self._unpack(
            '<IHH', optional + 64)
        (directory_count,) = self._unpack('<I', optional + 92)
        self.directories = [self._unpack('<II', optional + 96 + 8 * i)
                            for i in range(min(directory_count, 16))]
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            raw = data[table + 40 * i:table + 40 * i + 40]
            if len(raw) != 40:
                raise PeError('truncated section table')
            name = raw[:8].rstrip(b'\0').decode('ascii', 'replace')
            virtual_size, address, raw_size, raw_offset = struct.unpack('<IIII', raw[8:24])
            self.sections.append((name, address, max(virtual_size, raw_size), raw_offset, raw_size))

    def _unpack(self, fmt, offset):
        size = struct.calcsize(fmt)
        if offset < 0 or offset + size > len(self.data):
            raise PeError(f'read past the end of the file at {offset:#x}')
        return struct.unpack(fmt, self.data[offset:offset + size])

    def offset(self, rva):
        for _, address, size, raw_offset, raw_size in self.sections:
            if address <= rva < address + size:
                if rva - address >= raw_size:
                    raise PeError(f'RVA {rva:#x} lies in no file data')
                return raw_offset + rva - address
        raise PeError(f'RVA {rva:#x} is in no section')

    def directory(self, index):
        return self.directories[index] if index < len(self.directories) else (0, 0)

    def string(self, rva):
        start = self.offset(rva)
        end = self.data.find(b'\0', start)
        if end < 0:
            raise PeError(f'unterminated string at RVA {rva:#x}')
        return self.data[start:end].decode('ascii', 'replace')

    def _thunks(self, rva, base=0):
        """The names a lookup table at RVA imports; its entries are BASE plus an RVA."""
        names = []
        while True:
            (thunk,) = self._unpack('<I', self.offset(rva))
            if thunk == 0:
                return names
            names.append(f'#{thunk & 0xFFFF}' if thunk & 0x80000000
                         else self.string(thunk - base + 2))
            rva += 4

    def imports(self):
        """{dll: [function, ...]} of the import table."""
        result = {}
        rva, size = self.directory(IMPORT)
        while size:
            lookup, _, _, name, first = self._unpack('<IIIII', self.offset(rva))
            if name == 0:
                break
            result.setdefault(self.string(name), []).extend(self._thunks(lookup or first))
            rva += 20
        return result

    def delay_imports(self):
        """{dll: [function, ...]} of the delay-load descriptors.

        mingw-w64's delay-import libraries (dlltool -y) put their descriptors
        into the code without filling the delay-import directory, so besides
        the directory's, every descriptor in the file's sections counts: a
        record with the RVA flag set whose name, handle, address table and
        name table all lie in the image, and whose name ends in ".dll".
        """
        offsets = set()
        rva, size = self.directory(DELAY_IMPORT)
        while size:
            offset = self.offset(rva)
            if self._unpack('<II', offset)[1] == 0:
                break
            offsets.add(offset)
            rva += 32
        for _, _, _, raw_offset, raw_size in self.sections:
            for offset in range(raw_offset, raw_offset + raw_size - 31, 4):
                if self.data[offset] == 1 and self._delay_descriptor(offset):
                    offsets.add(offset)
        result = {}
        for offset in sorted(offsets):
            attributes, name, _, _, lookup = self._unpack('<IIIII', offset)
            base = 0 if attributes & 1 else self.image_base
            result.setdefault(self.string(name - base), []).extend(
                self._thunks(lookup - base, base))
        return result

    def _delay_descriptor(self, offset):
        attributes, name, module, table, lookup = self._unpack('<IIIII', offset)
        if attributes != 1:
            return False
        try:
            for rva in (module, table, lookup):
                self.offset(rva)
            self._thunks(lookup)
            return self.string(name).lower().endswith('.dll')
        except PeError:
            return False

    def resources(self):
        """[(type, name, language, bytes)]; a type or name is an int or a str."""
        rva, size = self.directory(RESOURCE)
        if not size:
            return []
        root = self.offset(rva)
        found = []

        def entries(offset):
            named, numbered = self._unpack('<HH', root + offset + 12)
            for i in range(named + numbered):
                key, target = self._unpack('<II', root + offset + 16 + 8 * i)
                if key & 0x80000000:
                    (length,) = self._unpack('<H', root + (key & 0x7FFFFFFF))
                    start = root + (key & 0x7FFFFFFF) + 2
                    key = self.data[start:start + 2 * length].decode('utf-16-le')
                yield key, target

        for kind, kind_dir in entries(0):
            for name, name_dir in entries(kind_dir & 0x7FFFFFFF):
                for language, leaf in entries(name_dir & 0x7FFFFFFF):
                    data_rva, data_size = self._unpack('<II', root + (leaf & 0x7FFFFFFF))
                    start = self.offset(data_rva)
                    found.append((kind, name, language, self.data[start:start + data_size]))
        return found
