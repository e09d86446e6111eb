#!/usr/bin/env python3
"""The PE writer's output read by another reader, Debian's pefile.

usage: rewrite_test.py PE_EDIT FIXTURES WORKDIR

Each fixture is rewritten by pe_edit with resources added, replaced and
removed, a new version block and (for probe.exe) the icon. pefile must then
read: the checksum it computes itself, sections that follow one another with
.rsrc last, SizeOfImage and SizeOfInitializedData as a linker sets them, the
same imports and relocations as before, every byte before the resources
unchanged, and exactly the resources asked for.
"""
import os
import random
import subprocess
import sys

import pefile

pe_edit, fixtures, work = sys.argv[1:4]
os.makedirs(work, exist_ok=True)
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print('FAIL:', what)


def align(value, alignment):
    return (value + alignment - 1) // alignment * alignment


def key(entry):
    return str(entry.name) if entry.name is not None else entry.id


def resources(pe):
    found = {}
    if not hasattr(pe, 'DIRECTORY_ENTRY_RESOURCE'):
        return found
    for t in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for n in t.directory.entries:
            for lang in n.directory.entries:
                d = lang.data.struct
                found[(key(t), key(n), lang.id)] = pe.get_data(d.OffsetToData, d.Size)
    return found


def relocations(pe):
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY['IMAGE_DIRECTORY_ENTRY_BASERELOC']])
    return [(block.struct.VirtualAddress, [(e.type, e.rva) for e in block.entries])
            for block in getattr(pe, 'DIRECTORY_ENTRY_BASERELOC', [])]


def imports(pe):
    return [(i.dll, [(s.name, s.address) for s in i.imports])
            for i in getattr(pe, 'DIRECTORY_ENTRY_IMPORT', [])]


def version_strings(pe):
    strings = {}
    for info in getattr(pe, 'FileInfo', [[]])[0]:
        for table in getattr(info, 'StringTable', []):
            strings.update({k.decode('utf-8'): v.decode('utf-8') for k, v in table.entries.items()})
    return strings


rng = random.Random(14)
big = bytes(rng.randrange(256) for _ in range(200_000))
with open(os.path.join(work, 'big.bin'), 'wb') as f:
    f.write(big)
with open(os.path.join(work, 'small.bin'), 'wb') as f:
    f.write(b'small')

for name, icon in (('probe.exe', True), ('tiny.exe', False)):
    source = os.path.join(fixtures, name)
    out = os.path.join(work, 'rewritten-' + name)
    edits = ['--set', '#10', 'BIG', '1041', os.path.join(work, 'big.bin'),
             '--set', 'MYTYPE', '#5', '1033', os.path.join(work, 'small.bin'),
             '--remove', '#10', '#1',
             '--version', '2.3.4.5', 'ソフト工房', '星の記録 アップデーター', '星の記録', '(C) 2026 ソフト工房']
    if icon:
        edits += ['--icon', os.path.join(fixtures, 'probe.ico')]
    subprocess.run([pe_edit, source, out] + edits, check=True)

    before = pefile.PE(source)
    after = pefile.PE(out)
    check(not after.get_warnings(), f'{name}: pefile warns: {after.get_warnings()}')
    check(after.OPTIONAL_HEADER.CheckSum == after.generate_checksum(),
          f'{name}: checksum {after.OPTIONAL_HEADER.CheckSum:#x}, pefile computes {after.generate_checksum():#x}')

    sections = after.sections
    check(sections[-1].Name.rstrip(b'\0') == b'.rsrc', f'{name}: .rsrc is not the last section')
    sa, fa = after.OPTIONAL_HEADER.SectionAlignment, after.OPTIONAL_HEADER.FileAlignment
    for a, b in zip(sections, sections[1:]):
        check(b.VirtualAddress == align(a.VirtualAddress + a.Misc_VirtualSize, sa),
              f'{name}: a gap or overlap before {b.Name}')
    for s in sections:
        check(s.PointerToRawData % fa == 0 and s.SizeOfRawData % fa == 0,
              f'{name}: {s.Name} not file-aligned')
    last = sections[-1]
    check(after.OPTIONAL_HEADER.SizeOfImage == align(last.VirtualAddress + last.Misc_VirtualSize, sa),
          f'{name}: SizeOfImage')
    check(after.OPTIONAL_HEADER.SizeOfInitializedData ==
          sum(s.SizeOfRawData for s in sections if s.Characteristics & 0x40),
          f'{name}: SizeOfInitializedData')
    check(os.path.getsize(out) == last.PointerToRawData + last.SizeOfRawData, f'{name}: bytes after .rsrc')

    check(relocations(after) == relocations(before), f'{name}: relocations differ')
    check(imports(after) == imports(before), f'{name}: imports differ')
    old_rsrc = next(s for s in before.sections if s.Name.rstrip(b'\0') == b'.rsrc')
    header_end = before.sections[0].PointerToRawData
    with open(source, 'rb') as f:
        old_bytes = f.read()
    with open(out, 'rb') as f:
        new_bytes = f.read()
    check(new_bytes[header_end:old_rsrc.PointerToRawData] == old_bytes[header_end:old_rsrc.PointerToRawData],
          f'{name}: section data before the resources changed')

    expected = resources(before)
    expected.pop((10, 1, 1041), None)
    expected = {k: v for k, v in expected.items() if k[0] != 16 and not (icon and k[0] in (3, 14))}
    expected[(10, 'BIG', 1041)] = big
    expected[('MYTYPE', 5, 1033)] = b'small'
    got = resources(after)
    version = got.pop((16, 1, 1041), None)
    check(version is not None, f'{name}: no version block')
    if icon:
        for k in [k for k in got if k[0] in (3, 14)]:
            got.pop(k)
    check(got == expected, f'{name}: resources {sorted(map(str, got))} != {sorted(map(str, expected))}')
    strings = version_strings(after)
    check(strings.get('CompanyName') == 'ソフト工房' and strings.get('ProductVersion') == '2.3.4.5'
          and strings.get('LegalCopyright') == '(C) 2026 ソフト工房', f'{name}: version strings {strings}')
    fixed = after.VS_FIXEDFILEINFO[0]
    check((fixed.FileVersionMS, fixed.FileVersionLS) == (0x00020003, 0x00040005), f'{name}: file version')

print(f'{2 - len({f.split(":")[0] for f in failures})} passed, {len({f.split(":")[0] for f in failures})} failed')
sys.exit(1 if failures else 0)
