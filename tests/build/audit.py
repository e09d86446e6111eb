#!/usr/bin/env python3
"""The audit of a built update.exe.

usage: audit.py EXE ALLOW_LIST [--max-stub BYTES] [--map LINK_MAP]
       audit.py --list-imports EXE     (prints the imports in the allow-list's form)

Checks, and names every failure:
- imports: every function imported, directly or delay-loaded, is on the
  allow-list (imports.allow), so that a new import fails;
- ASLR: the image has the dynamic-base flag and its relocations;
- DEP: the NX-compatible flag;
- terminal-server aware: the flag that keeps Windows' INI and system-path
  redirection away from a program that needs none;
- the manifest: execution level highestAvailable, common controls 6, the
  supported-OS entries from Windows Vista to Windows 10/11, and DPI
  awareness (system-aware, and per-monitor v2 where Windows has it);
- no debug information: no debug directory, section or symbol table;
- no section of its own for the TLS template or the start-up code's tables
  (.tls, .CRT), which the stub's link puts in .data.
Prints the size with the payload and the stub's (without the payload SCR2
and its check record SCR2_CHK, read from the executable's own resources);
with --max-stub, fails when the stub is larger than BYTES.
With --map, also reads the executable's link map: no archive member that a
runtime replacement of stub/runtime names on its "replaces:" line may be
linked (the check each link of the stub build makes, stub/audit-link-map.py).
"""
import argparse
import sys
import xml.etree.ElementTree as ElementTree
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.path.insert(0, str(ROOT / 'stub'))
import linkmap  # noqa: E402
import pe  # noqa: E402

# Every source of stub/runtime is a replacement (stub/runtime/CMakeLists.txt).
RUNTIME_SOURCES = sorted((ROOT / 'stub' / 'runtime').glob('*.cpp'))

ASM_V1 = '{urn:schemas-microsoft-com:asm.v1}'
ASM_V3 = '{urn:schemas-microsoft-com:asm.v3}'
COMPATIBILITY = '{urn:schemas-microsoft-com:compatibility.v1}'
WINDOWS_SETTINGS_2005 = '{http://schemas.microsoft.com/SMI/2005/WindowsSettings}'
WINDOWS_SETTINGS_2016 = '{http://schemas.microsoft.com/SMI/2016/WindowsSettings}'
SUPPORTED_OS = {
    '{e2011457-1546-43c5-a5fe-008deee3d3f0}': 'Windows Vista',
    '{35138b9a-5d96-4fbd-8e2d-a2440225f93a}': 'Windows 7',
    '{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}': 'Windows 8',
    '{1f676c76-80e1-4239-95bb-83d0f6d0da78}': 'Windows 8.1',
    '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}': 'Windows 10 and 11',
}
PAYLOAD_RESOURCES = ('SCR2', 'SCR2_CHK')
RT_RCDATA = 10


def read_allow_list(path):
    """{(kind, dll): {function}}, DLL names in upper case; kind is 'import' or 'delay'."""
    allowed = {}
    current = None
    for number, line in enumerate(Path(path).read_text().splitlines(), 1):
        text = line.split('#', 1)[0].rstrip()
        if not text:
            continue
        if not line[0].isspace():
            words = text.split()
            kind, dll = ('delay', words[1]) if words[0] == 'delay' else ('import', words[0])
            current = allowed.setdefault((kind, dll.upper()), set())
        elif current is None:
            sys.exit(f'{path}:{number}: a function before any DLL')
        else:
            current.add(text.strip())
    return allowed


def imported(image):
    found = {}
    for kind, table in (('import', image.imports()), ('delay', image.delay_imports())):
        for dll, functions in table.items():
            found.setdefault((kind, dll), set()).update(functions)
    return found


def check_imports(image, allow_list):
    allowed = read_allow_list(allow_list)
    problems = []
    for (kind, dll), functions in sorted(imported(image).items()):
        permitted = allowed.get((kind, dll.upper()))
        what = 'delay-loaded DLL' if kind == 'delay' else 'DLL'
        if permitted is None:
            problems.append(f'imports from a {what} not on the allow-list: {dll} '
                            f'({", ".join(sorted(functions))})')
            continue
        for function in sorted(functions - permitted):
            problems.append(f'imports {dll}!{function}, which is not on the allow-list')
    return problems


def check_flags(image):
    problems = []
    if not image.dll_characteristics & pe.DYNAMIC_BASE:
        problems.append('no ASLR: the dynamic-base flag is not set')
    if image.characteristics & pe.RELOCS_STRIPPED or not image.directory(pe.BASERELOC)[1]:
        problems.append('no ASLR: the base relocations are missing')
    if not image.dll_characteristics & pe.NX_COMPAT:
        problems.append('no DEP: the NX-compatible flag is not set')
    if not image.dll_characteristics & pe.TERMINAL_SERVER_AWARE:
        problems.append('not terminal-server aware: the TERMINAL_SERVER_AWARE flag is not set')
    return problems


def check_manifest(image):
    manifests = [data for kind, name, _, data in image.resources()
                 if kind == pe.RT_MANIFEST and name == 1]
    if len(manifests) != 1:
        return [f'expected one manifest resource (type 24, id 1), found {len(manifests)}']
    try:
        root = ElementTree.fromstring(manifests[0])
    except ElementTree.ParseError as error:
        return [f'the manifest is not well-formed XML: {error}']
    problems = []
    levels = [e.get('level') for e in root.iter(f'{ASM_V3}requestedExecutionLevel')]
    if levels != ['highestAvailable']:
        problems.append(f'requestedExecutionLevel is {levels}, expected [highestAvailable]')
    controls = [e.get('version') for e in root.iter(f'{ASM_V1}assemblyIdentity')
                if e.get('name') == 'Microsoft.Windows.Common-Controls']
    if controls != ['6.0.0.0']:
        problems.append(f'common controls dependency is {controls}, expected [6.0.0.0]')
    listed = {e.get('Id', '').lower() for e in root.iter(f'{COMPATIBILITY}supportedOS')}
    for guid, system in SUPPORTED_OS.items():
        if guid not in listed:
            problems.append(f'the manifest does not list {system} as supported ({guid})')
    return problems + check_dpi_awareness(root)


def check_dpi_awareness(root):
    """Unaware, the program is stretched as a bitmap at a high DPI (blurred
    text) by Windows 8.1 and later, and drawn at 96-DPI sizes under a larger
    frame elsewhere. dpiAware is what Windows before 10 1607 reads;
    dpiAwareness, a list tried in order, what later ones read."""
    settings = [e for e in root.iter(f'{ASM_V3}windowsSettings')]
    aware = [(e.text or '').strip().lower()
             for s in settings for e in s.iter(f'{WINDOWS_SETTINGS_2005}dpiAware')]
    awareness = [[v.strip().lower() for v in (e.text or '').split(',')]
                 for s in settings for e in s.iter(f'{WINDOWS_SETTINGS_2016}dpiAwareness')]
    problems = []
    if aware != ['true']:
        problems.append(f'dpiAware is {aware}, expected [true] (system-aware)')
    if awareness != [['permonitorv2', 'system']]:
        problems.append(f'dpiAwareness is {awareness}, expected "PerMonitorV2, System"')
    return problems


def check_no_debug(image):
    problems = []
    if image.directory(pe.DEBUG)[1]:
        problems.append('has a debug directory')
    for name, *_ in image.sections:
        if name.startswith('.debug') or name.startswith('/'):
            problems.append(f'has a debug information section ({name})')
    if image.symbol_table or image.symbol_count:
        problems.append(f'has a symbol table ({image.symbol_count} symbols)')
    return problems


def check_sections(image):
    """The TLS template and the start-up code's tables share the data section
    (stub/small-data.ld): a section of their own is a file-alignment step
    each."""
    return [f'has a section of its own for what belongs in .data ({name})'
            for name, *_ in image.sections if name in ('.tls', '.CRT')]


def stub_size(image, size):
    payload = sum(len(data) for kind, name, _, data in image.resources()
                  if kind == RT_RCDATA and name in PAYLOAD_RESOURCES)
    return size - payload, payload


def list_imports(image):
    for (kind, dll), functions in sorted(imported(image).items()):
        print(f'delay {dll}' if kind == 'delay' else dll)
        for function in sorted(functions):
            print(f'    {function}')


def check_link_map(path):
    try:
        text = Path(path).read_text(errors='replace')
        return linkmap.replaced_members_linked(text, linkmap.read_replaced(RUNTIME_SOURCES))
    except (OSError, ValueError) as error:
        return [f'the link map {path} cannot be read: {error}']


def main(argv):
    if len(argv) == 2 and argv[0] == '--list-imports':
        list_imports(pe.Pe(Path(argv[1]).read_bytes()))
        return 0
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument('exe', type=Path)
    parser.add_argument('allow_list')
    parser.add_argument('--max-stub', type=int)
    parser.add_argument('--map')
    args = parser.parse_args(argv)
    exe = args.exe
    data = exe.read_bytes()
    try:
        image = pe.Pe(data)
        problems = (check_imports(image, args.allow_list) + check_flags(image)
                    + check_manifest(image) + check_no_debug(image) + check_sections(image))
        stub, payload = stub_size(image, len(data))
    except pe.PeError as error:
        print(f'{exe}: not a readable PE file: {error}')
        return 1
    print(f'{exe.name}: {len(data)} bytes; without the payload and its check record '
          f'({payload} bytes): {stub} bytes')
    if args.max_stub is not None and stub > args.max_stub:
        problems.append(f'the stub is {stub} bytes, more than the limit of {args.max_stub}')
    if args.map:
        problems += check_link_map(args.map)
    for problem in problems:
        print(f'{exe.name}: {problem}')
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
