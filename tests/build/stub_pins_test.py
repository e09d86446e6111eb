#!/usr/bin/env python3
"""The stub's toolchain pins, shown to hold and to refuse.

usage: stub_pins_test.py CMAKE SOURCE_DIR STUB_BINARY_DIR WORK_DIR GCC MINGW_MAJOR EXCEPTIONS

GCC, MINGW_MAJOR and EXCEPTIONS are the pins of stub/DriverPins.cmake (the
verified GCC version, mingw-w64's major version, the exception model), which
the build hands over:

- compile_commands.json of the stub build names the win32 flavour's driver
  for every file, the one that really compiles (no launcher swaps it), and
  every file is compiled at -Oz (the codec at -Os) with link-time
  optimisation and the prefix maps;
- stub/DriverPins.cmake accepts three drivers of the verified version and
  refuses, naming the fault, drivers that differ from each other or from it;
- the pins reach every source of stub/runtime as defines, and each of those
  sources, compiled as the stub build compiles it, stops with an #error
  under another GCC major, another mingw-w64 major, an exception model other
  than DWARF-2, or a pin of another model.
"""
import json
import shlex
import subprocess
import sys
import unittest
from pathlib import Path

CMAKE = SOURCE = STUB = WORK = None
GCC = MINGW_MAJOR = EXCEPTIONS = None
# A Debian build of the verified upstream version (set from GCC).
VERIFIED = None


def runtime_entries():
    """The compile commands of the runtime replacements."""
    entries = [e for e in json.loads((STUB / 'compile_commands.json').read_text())
               if Path(e['file']).parent.name == 'runtime'
               and Path(e['file']).parent.parent.name == 'stub']
    if not entries:
        raise AssertionError('no source of stub/runtime in the compile commands')
    return entries


class CompileCommands(unittest.TestCase):
    def test_every_file_names_the_win32_driver(self):
        entries = json.loads((STUB / 'compile_commands.json').read_text())
        self.assertTrue(entries)
        drivers = {Path(e['file']).suffix: Path(shlex.split(e['command'])[0]).name
                   for e in entries}
        self.assertEqual(drivers['.cpp'], 'i686-w64-mingw32-g++-win32')
        for suffix, driver in drivers.items():
            self.assertTrue(driver.endswith('-win32'), (suffix, driver))
        self.assertTrue(runtime_entries())

    def test_every_file_is_compiled_like_the_program(self):
        # The programs of tests/ships are the program's flags' only proof.
        for entry in json.loads((STUB / 'compile_commands.json').read_text()):
            path = Path(entry['file'])
            if path.suffix not in ('.c', '.cpp'):
                continue
            words = shlex.split(entry['command'])
            level = [w for w in words if w.startswith('-O')][-1]
            expected = '-Os' if path.parent.name == 'codec' else '-Oz'
            with self.subTest(str(path)):
                self.assertIn('-flto', words)
                self.assertEqual(level, expected)
                self.assertTrue(any(w.startswith('-ffile-prefix-map=') for w in words))


class DriverPins(unittest.TestCase):
    def check(self, win32_cxx, win32_c, posix_cxx):
        return subprocess.run([CMAKE, f'-DWIN32_CXX={win32_cxx}', f'-DWIN32_C={win32_c}',
                               f'-DPOSIX_CXX={posix_cxx}', '-P',
                               str(SOURCE / 'stub' / 'DriverPins.cmake')],
                              capture_output=True, text=True)

    def test_the_verified_drivers_pass(self):
        result = self.check(VERIFIED, VERIFIED, VERIFIED)
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_refused_drivers(self):
        other_build = f'{GCC}-14+deb12u2+25.2'
        major = int(GCC.split('.')[0])
        another = f'{major + 1}.1.0-1'
        cases = [
            ('the posix driver of another build', VERIFIED, VERIFIED, other_build,
             "the posix flavour's (the test programs') GCC " + other_build),
            ('a C driver of another build', VERIFIED, other_build, VERIFIED,
             'its C driver GCC ' + other_build),
            ('all three of another version', another, another, another,
             f'GCC {another} is not GCC {GCC}'),
            ("macros alone, as Debian's build gives them", f'{major}.0.0', f'{major}.0.0',
             f'{major}.0.0', f'GCC {major}.0.0 is not GCC {GCC}'),
        ]
        for name, win32_cxx, win32_c, posix_cxx, expected in cases:
            with self.subTest(name):
                result = self.check(win32_cxx, win32_c, posix_cxx)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn("The stub's compilers are refused", result.stderr)
                self.assertIn(expected, ' '.join(result.stderr.split()))


class RuntimePins(unittest.TestCase):
    def compile(self, entry, *extra):
        words = shlex.split(entry['command'])
        at = words.index('-o')
        del words[at:at + 2]
        return subprocess.run(words + ['-fsyntax-only', *extra], cwd=entry['directory'],
                              capture_output=True, text=True)

    def test_the_pins_reach_every_replacement(self):
        pins = {f'-DSTUB_PINNED_GCC_MAJOR={GCC.split(".")[0]}',
                f'-DSTUB_PINNED_MINGW_MAJOR={MINGW_MAJOR}',
                f'-DSTUB_PINNED_EXCEPTIONS_{EXCEPTIONS.upper()}'}
        for entry in runtime_entries():
            with self.subTest(Path(entry['file']).name):
                self.assertLessEqual(pins, set(shlex.split(entry['command'])))

    def test_as_the_stub_builds_them(self):
        for entry in runtime_entries():
            with self.subTest(Path(entry['file']).name):
                result = self.compile(entry)
                self.assertEqual(result.returncode, 0, result.stderr)

    def test_another_toolchain_stops_at_the_error(self):
        WORK.mkdir(parents=True, exist_ok=True)
        other_mingw = WORK / 'other-mingw-w64.h'
        other_mingw.write_text('#include <_mingw.h>\n#undef __MINGW64_VERSION_MAJOR\n'
                               f'#define __MINGW64_VERSION_MAJOR {int(MINGW_MAJOR) + 1}\n')
        gcc_major = int(GCC.split('.')[0])
        cases = [
            (f'GCC {gcc_major + 1}', ['-U__GNUC__', f'-D__GNUC__={gcc_major + 1}'],
             'the GCC major pinned'),
            (f'mingw-w64 {int(MINGW_MAJOR) + 1}', ['-include', str(other_mingw)],
             'the mingw-w64 major pinned'),
            ('SJLJ exceptions', ['-D__USING_SJLJ_EXCEPTIONS__=1'], 'DWARF-2 unwinder'),
            ('SEH exceptions', ['-D__SEH__=1'], 'DWARF-2 unwinder'),
            ('a pin of another exception model', [f'-USTUB_PINNED_EXCEPTIONS_{EXCEPTIONS.upper()}'],
             'pins another exception model'),
        ]
        for entry in runtime_entries():
            for name, flags, expected in cases:
                with self.subTest(file=Path(entry['file']).name, toolchain=name):
                    result = self.compile(entry, '-Wno-error', '-w', *flags)
                    self.assertNotEqual(result.returncode, 0)
                    self.assertIn('#error', result.stderr)
                    self.assertIn(expected, result.stderr)


if __name__ == '__main__':
    if len(sys.argv) != 8:
        sys.exit(__doc__)
    CMAKE = sys.argv[1]
    SOURCE, STUB, WORK = (Path(p) for p in sys.argv[2:5])
    GCC, MINGW_MAJOR, EXCEPTIONS = sys.argv[5:8]
    VERIFIED = f'{GCC}-14+deb12u1+25.2+b1'
    unittest.main(argv=sys.argv[:1], verbosity=2)
