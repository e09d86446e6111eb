#!/usr/bin/env python3
"""Takes a built update.exe apart and checks its identity resources.

usage: resources_test.py EXE ICON VERSION MANIFEST_VERSION [NAME=VALUE ...]

Checks, with Debian's pefile as the independent reader of the PE file:
- every resource is tagged Japanese (0x411);
- the version block's numbers (file and product) are VERSION, and its
  Japanese string table holds each NAME=VALUE (an empty VALUE: no such
  entry), FileVersion and ProductVersion being VERSION;
- the icon group holds exactly ICON's images, byte for byte;
- the manifest names MANIFEST_VERSION as the assembly's version: the
  stub's manifest, which mkupdater keeps as it is.
"""
import re
import struct
import sys

import pefile

JAPANESE = 0x411
RT_ICON, RT_GROUP_ICON, RT_MANIFEST = 3, 14, 24

exe, icon, version, manifest_version = sys.argv[1:5]
expected = dict(arg.split('=', 1) for arg in sys.argv[5:])
expected['FileVersion'] = version
expected['ProductVersion'] = version
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


pe = pefile.PE(exe)
resources = {}  # (type, name) -> (language, bytes)
for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
    for entry in kind.directory.entries:
        name = str(entry.name) if entry.name is not None else entry.id
        for language in entry.directory.entries:
            data = pe.get_data(language.data.struct.OffsetToData, language.data.struct.Size)
            resources[(kind.struct.Id, name)] = (language.id, data)
            check(language.id == JAPANESE,
                  'resource %s/%s is tagged %#x, not Japanese' % (kind.struct.Id, name,
                                                                 language.id))

numbers = [int(n) for n in version.split('.')]
fixed = pe.VS_FIXEDFILEINFO[0]
for field in ('FileVersion', 'ProductVersion'):
    got = [getattr(fixed, field + 'MS') >> 16, getattr(fixed, field + 'MS') & 0xFFFF,
           getattr(fixed, field + 'LS') >> 16, getattr(fixed, field + 'LS') & 0xFFFF]
    check(got == numbers, 'fixed %s is %s, expected %s' % (field, got, numbers))

tables = {}
translations = []
for info in pe.FileInfo[0]:
    if info.Key == b'StringFileInfo':
        for table in info.StringTable:
            tables[table.LangID.decode()] = {k.decode(): v.decode()
                                             for k, v in table.entries.items()}
    elif info.Key == b'VarFileInfo':
        for var in info.Var:
            translations.append(var.entry)
check(list(tables) == ['041103a4'], 'string tables %s, expected only 041103a4' % list(tables))
strings = tables.get('041103a4', {})
for name, value in expected.items():
    if value:
        check(strings.get(name) == value,
              'string %s is %r, expected %r' % (name, strings.get(name), value))
    else:
        check(name not in strings, 'string %s present: %r' % (name, strings.get(name)))
check({b'Translation': '0x0411 0x03a4'} in translations,
      'translations %s, expected 0x0411 (Japanese), 0x03a4 (932)' % translations)

with open(icon, 'rb') as f:
    ico = f.read()
_, kind, count = struct.unpack_from('<HHH', ico)
images = []
for i in range(count):
    w, h, colours, _, planes, bits, size, offset = struct.unpack_from('<BBBBHHII', ico, 6 + 16 * i)
    images.append(((w, h, colours, planes, bits, size), ico[offset:offset + size]))
groups = [key for key in resources if key[0] == RT_GROUP_ICON]
check(groups == [(RT_GROUP_ICON, 1)], 'icon groups %s, expected the one group 1' % groups)
if groups == [(RT_GROUP_ICON, 1)]:
    group = resources[groups[0]][1]
    _, _, n = struct.unpack_from('<HHH', group)
    check(n == count, 'the icon group holds %d images, the icon %d' % (n, count))
    for i in range(min(n, count)):
        w, h, colours, _, planes, bits, size, ident = struct.unpack_from('<BBBBHHIH', group,
                                                                         6 + 14 * i)
        header, data = images[i]
        check((w, h, colours, planes, bits, size) == header,
              'icon image %d: %s in the exe, %s in the icon' % (i, (w, h, bits, size), header))
        got = resources.get((RT_ICON, ident), (None, b''))[1]
        check(got == data, 'icon image %d: the bytes differ from the icon file' % i)

manifest = resources.get((RT_MANIFEST, 1), (None, b''))[1].decode('utf-8', 'replace')
identity = re.search(r'<assemblyIdentity[^>]*name="Updater.Update"[^>]*>', manifest)
check(identity is not None and 'version="%s"' % manifest_version in identity.group(0),
      'manifest identity %s, expected version %s' % (identity and identity.group(0),
                                                     manifest_version))

for failure in failures:
    print('FAIL ' + failure)
print('%s: %d resources, %d failures' % (exe, len(resources), len(failures)))
sys.exit(1 if failures else 0)
