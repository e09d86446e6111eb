#!/usr/bin/env python3
"""Shows that the audit fails on each fault it is there to catch.

usage: audit_test.py EXE ALLOW_LIST PROBE STUB_MAP CMAKE SOURCE_DIR STUB_SETTINGS SCRATCH_DIR

Starts from the real update.exe, which passes, and for each case breaks one
thing in a copy of its bytes or of the allow-list: the audit must name that
fault, and only faults of that kind. PROBE is a program that delay-loads
uxtheme.dll's IsThemeActive, which the audit must see. STUB_MAP is the link
map of update-stub.exe, which passes.

The link-map audit is a step of the stub build's links: a scratch build of
the stub in SCRATCH_DIR (configured from STUB_SETTINGS, the outer build's
cache for the stub build, as cmake/StubProject.cmake configures it) with a
probe linked into the program, a thread_local that has a destructor and a
std::stoi, each of which brings back an archive member that a runtime
replacement of stub/runtime stands in for, must fail `cmake --build` with
the audit's message and leave no update-stub.exe behind; so must a string
copy in the decode loop's section, and a vector store to a stack slot there
that needs 16-byte alignment, with the decode-loop check's message.
"""
import os
import re
import struct
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import audit  # noqa: E402
import pe  # noqa: E402

EXE = EXE_PATH = ALLOW_LIST = PROBE = None
STUB_MAP = CMAKE = SOURCE = STUB_SETTINGS = SCRATCH = None
FIXTURES = Path(__file__).resolve().parent / 'fixtures'


def optional_header(data):
    (pe_offset,) = struct.unpack_from('<I', data, 0x3C)
    return pe_offset + 4, pe_offset + 24


def patch_u16(data, offset, change):
    (value,) = struct.unpack_from('<H', data, offset)
    struct.pack_into('<H', data, offset, change(value))


def clear_dll_flag(flag):
    def patch(data):
        patch_u16(data, optional_header(data)[1] + 70, lambda v: v & ~flag)
    return patch


def strip_relocations_flag(data):
    patch_u16(data, optional_header(data)[0] + 18, lambda v: v | pe.RELOCS_STRIPPED)


def drop_relocation_directory(data):
    struct.pack_into('<II', data, optional_header(data)[1] + 96 + 8 * pe.BASERELOC, 0, 0)


def add_debug_directory(data):
    struct.pack_into('<II', data, optional_header(data)[1] + 96 + 8 * pe.DEBUG, 0x1000, 28)


def add_symbol_table(data):
    struct.pack_into('<II', data, optional_header(data)[0] + 8, 0x400, 12)


def rename_first_section(name):
    def patch(data):
        coff, optional = optional_header(data)
        (optional_size,) = struct.unpack_from('<H', data, coff + 16)
        data[optional + optional_size:optional + optional_size + 8] = name.ljust(8, b'\0')
    return patch


def replace(old, new):
    """Replaces OLD by NEW, padded with spaces to OLD's length, in the manifest."""
    def patch(data):
        start = data.find(b'<assembly')
        at = data.find(old, start)
        assert start >= 0 and at >= 0, old
        data[at:at + len(old)] = new.ljust(len(old))
    return patch


def without(allow_list, dll, function):
    """ALLOW_LIST's text without FUNCTION of DLL, or without all of DLL's block."""
    kept, owner = [], None
    for line in allow_list.splitlines():
        if line and not line[0].isspace() and not line.startswith('#'):
            owner = line.strip()
        in_block = owner == dll
        if in_block and (function is None or line.strip() == function):
            continue
        kept.append(line)
    return '\n'.join(kept) + '\n'


class AuditCatches(unittest.TestCase):
    def audit_bytes(self, data, allow_list=None):
        image = pe.Pe(bytes(data))
        return (audit.check_imports(image, allow_list or ALLOW_LIST) + audit.check_flags(image)
                + audit.check_manifest(image) + audit.check_no_debug(image)
                + audit.check_sections(image))

    def test_the_real_executable_passes(self):
        self.assertEqual(self.audit_bytes(EXE), [])

    def test_broken_executables(self):
        cases = [
            ('no dynamic base', clear_dll_flag(pe.DYNAMIC_BASE), 'no ASLR: the dynamic-base'),
            ('relocations stripped', strip_relocations_flag, 'no ASLR: the base relocations'),
            ('no relocation directory', drop_relocation_directory, 'no ASLR: the base relocations'),
            ('no NX compatibility', clear_dll_flag(pe.NX_COMPAT), 'no DEP'),
            ('not terminal-server aware', clear_dll_flag(pe.TERMINAL_SERVER_AWARE),
             'not terminal-server aware'),
            ('a debug directory', add_debug_directory, 'has a debug directory'),
            ('a symbol table', add_symbol_table, 'has a symbol table'),
            ('a debug section', rename_first_section(b'.debug_i'),
             'has a debug information section'),
            ('a TLS section', rename_first_section(b'.tls'), 'a section of its own'),
            ('a start-up table section', rename_first_section(b'.CRT'), 'a section of its own'),
            ('invoker level', replace(b'"highestAvailable"', b'"asInvoker"'),
             'requestedExecutionLevel'),
            ('old common controls', replace(b'version="6.0.0.0"', b'version="5.8.0.0"'),
             'common controls'),
            ('no Windows 10 entry', replace(b'8e0f7a12-bfb3', b'8e0f7a12-bfb4'),
             'Windows 10 and 11'),
            ('a broken manifest', replace(b'</assembly>', b'</assembl'), 'not well-formed'),
            ('DPI-unaware before Windows 10', replace(b'>true</dpiAware>', b'></dpiAware>'),
             'dpiAware'),
            ('no per-monitor awareness', replace(b'PerMonitorV2, System', b'System'),
             'dpiAwareness'),
        ]
        for name, patch, expected in cases:
            with self.subTest(name):
                data = bytearray(EXE)
                patch(data)
                problems = self.audit_bytes(data)
                self.assertTrue(problems, 'the audit passed')
                for problem in problems:
                    self.assertIn(expected, problem)

    def test_imports_missing_from_the_allow_list(self):
        cases = [
            ('a function', 'KERNEL32.dll', 'CreateFileW',
             'imports KERNEL32.dll!CreateFileW, which is not on the allow-list'),
            ('a DLL', 'KERNEL32.dll', None,
             'imports from a DLL not on the allow-list: KERNEL32.dll ('),
        ]
        for name, dll, function, expected in cases:
            with self.subTest(name):
                with tempfile.NamedTemporaryFile('w', suffix='.allow', delete=False) as f:
                    f.write(without(Path(ALLOW_LIST).read_text(), dll, function))
                try:
                    problems = self.audit_bytes(EXE, f.name)
                finally:
                    os.unlink(f.name)
                self.assertEqual(len(problems), 1, problems)
                self.assertTrue(problems[0].startswith(expected), problems)

    def test_a_delay_loaded_import(self):
        cases = [
            ('not listed', '', True),
            ('listed as a direct import', 'uxtheme.dll\n    IsThemeActive\n', True),
            ('listed as delay-loaded', 'delay uxtheme.dll\n    IsThemeActive\n', False),
        ]
        expected = 'imports from a delay-loaded DLL not on the allow-list: uxtheme.dll'
        for name, extra, fails in cases:
            with self.subTest(name):
                with tempfile.NamedTemporaryFile('w', suffix='.allow', delete=False) as f:
                    f.write(Path(ALLOW_LIST).read_text() + extra)
                try:
                    problems = audit.check_imports(pe.Pe(PROBE), f.name)
                finally:
                    os.unlink(f.name)
                self.assertEqual(any(p.startswith(expected) for p in problems), fails, problems)

    def test_the_stub_limit(self):
        stub, payload = audit.stub_size(pe.Pe(EXE), len(EXE))
        self.assertGreater(payload, 0, 'no payload resources found')
        self.assertEqual(stub + payload, len(EXE))
        for limit, expected in ((stub, 0), (stub - 1, 1)):
            with self.subTest(limit=limit):
                self.assertEqual(audit.main([EXE_PATH, ALLOW_LIST, '--max-stub', str(limit)]),
                                 expected)


class LinkMapAuditCatches(unittest.TestCase):
    def test_the_stub_passes(self):
        self.assertEqual(audit.check_link_map(STUB_MAP), [])

    def test_a_file_that_is_no_link_map(self):
        with tempfile.NamedTemporaryFile('w', suffix='.map', delete=False) as f:
            f.write('Memory Configuration\n')
        try:
            problems = audit.check_link_map(f.name)
        finally:
            os.unlink(f.name)
        self.assertEqual(len(problems), 1, problems)
        self.assertIn('no list of included archive members', problems[0])


class BuildAuditCatches(unittest.TestCase):
    """The scratch build, configured once for each probe (none first)."""

    def build_stub(self, probe):
        configure = subprocess.run(
            [CMAKE, '-S', str(SOURCE), '-B', str(SCRATCH), '-C', str(STUB_SETTINGS),
             '-DUPDATER_STUB_ONLY=ON',
             f'-DCMAKE_TOOLCHAIN_FILE={SOURCE}/cmake/mingw-w64-i686-win32.cmake',
             f'-DUPDATER_STUB_PROBE={probe}'],
            capture_output=True, text=True)
        self.assertEqual(configure.returncode, 0, configure.stdout + configure.stderr)
        return subprocess.run([CMAKE, '--build', str(SCRATCH), '--target', 'update_stub',
                               '-j', os.environ.get('CMAKE_BUILD_PARALLEL_LEVEL', '4')],
                              capture_output=True, text=True)

    def test_the_build_fails_on_a_displaced_replacement(self):
        exe = SCRATCH / 'app' / 'update-stub.exe'
        built = self.build_stub('')
        self.assertEqual(built.returncode, 0, built.stdout[-3000:] + built.stderr[-3000:])
        self.assertTrue(exe.is_file())
        cases = [
            ('a thread_local with a destructor', 'thread_local_probe.cpp',
             'libmingw32.a(lib32_libmingw32_a-tlsthrd.o) is linked', 'stub/runtime/StartupCode.cpp'),
            ('std::stoi', 'stoi_probe.cpp', 'libstdc++.a(functexcept.o) is linked',
             'stub/runtime/ErrorRaisers.cpp'),
        ]
        for name, probe, member, replacement in cases:
            with self.subTest(name):
                built = self.build_stub(FIXTURES / probe)
                output = built.stdout + built.stderr
                self.assertNotEqual(built.returncode, 0, 'the build passed')
                failures = re.findall(r'^link-map audit: update-stub\.exe: (.*)$', output,
                                      re.MULTILINE)
                self.assertTrue(any(f.startswith(member) and replacement in f
                                    for f in failures), output[-3000:])
                self.assertFalse(exe.exists(), 'the audited program was left in place')


    def test_the_build_fails_on_what_the_decode_loop_must_not_hold(self):
        exe = SCRATCH / 'app' / 'update-stub.exe'
        cases = [
            ('a string copy', 'decode_loop_probe.cpp', r'holds `rep movsl'),
            ('a vector store to the stack', 'decode_loop_stack_probe.cpp',
             r'holds `movaps %xmm0,0x10\(%esp\)` at 0x[0-9a-f]+, which needs a 16-byte aligned '
             r'stack slot'),
        ]
        for name, probe, expected in cases:
            with self.subTest(name):
                built = self.build_stub(FIXTURES / probe)
                output = built.stdout + built.stderr
                self.assertNotEqual(built.returncode, 0, 'the build passed')
                self.assertRegex(output, r'(?m)^decode-loop check: update-stub\.exe: the decode '
                                         r'loop ' + expected)
                self.assertFalse(exe.exists(), 'the checked program was left in place')


class ReplacementLines(unittest.TestCase):
    """stub/audit-link-map.py, as each link of the stub build runs it, over
    the stub's own link map (which passes) with replacements that name their
    members wrongly: the audit fails and removes the executable."""

    def run_audit(self, sources):
        cache = (Path(STUB_MAP).parents[1] / 'CMakeCache.txt').read_text()
        tools = dict(re.findall(r'^(CMAKE_CXX_COMPILER|CMAKE_AR):[A-Z]+=(.*)$', cache,
                                re.MULTILINE))
        with tempfile.TemporaryDirectory() as work:
            exe = Path(work) / 'program.exe'
            exe.write_bytes(b'MZ')
            result = subprocess.run(
                [sys.executable, str(SOURCE / 'stub' / 'audit-link-map.py'), STUB_MAP, str(exe),
                 tools['CMAKE_CXX_COMPILER'], tools['CMAKE_AR'], *map(str, sources)],
                capture_output=True, text=True)
            return result, exe.exists()

    def test_the_runtime_as_it_is_passes(self):
        result, kept = self.run_audit(sorted((SOURCE / 'stub' / 'runtime').glob('*.cpp')))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(kept)

    def test_a_replacement_that_names_its_members_wrongly(self):
        cases = [
            ('no line', '// replaces nothing it says\n', 'has no "// replaces: ARCHIVE:MEMBER'),
            ('no archive', '// replaces: functexcept.o\n', '"functexcept.o" in its "replaces:" line'),
            ('a member the archive lacks', '// replaces: libstdc++.a:functexcep.o\n',
             'libstdc++.a has no member functexcep.o, which stub/'),
            ('an archive the toolchain lacks', '// replaces: libnothing.a:functexcept.o\n',
             'links no archive libnothing.a'),
        ]
        for name, text, expected in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as work:
                source = Path(work) / 'Replacement.cpp'
                source.write_text(text)
                result, kept = self.run_audit([source])
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(expected, result.stderr)
                self.assertTrue(result.stderr.startswith('link-map audit: program.exe: '))
                self.assertFalse(kept, 'the executable was left in place')


if __name__ == '__main__':
    if len(sys.argv) != 9:
        sys.exit(__doc__)
    STUB_MAP, CMAKE = sys.argv[4:6]
    SOURCE, STUB_SETTINGS, SCRATCH = (Path(p) for p in sys.argv[6:9])
    PROBE = Path(sys.argv[3]).read_bytes()
    EXE_PATH = sys.argv[1]
    EXE = Path(EXE_PATH).read_bytes()
    ALLOW_LIST = sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
