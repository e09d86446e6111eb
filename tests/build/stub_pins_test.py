#!/usr/bin/env python3
"""The stub's toolchain pins, shown to hold and to refuse.

usage: stub_pins_test.py CMAKE SOURCE_DIR STUB_BINARY_DIR WORK_DIR

- compile_commands.json of the stub build names the win32 flavour's driver
  for every file, the one that really compiles (no launcher swaps it), and
  every file is compiled at -Oz (the codec at -Os) with link-time
  optimisation and the prefix maps;
- stub/DriverPins.cmake accepts three drivers of the verified version and
  refuses, naming the fault, drivers that differ from each other or from it;
- app/RuntimeHooks.cpp, compiled as the stub build compiles it, stops with
  its #error under another GCC major, another mingw-w64 major, or an
  exception model other than DWARF-2.
"""
import json
import shlex
import subprocess
import sys
import unittest
from pathlib import Path

CMAKE = SOURCE = STUB = WORK = None
# A Debian build of the verified upstream version.
VERIFIED = '12.2.0-14+deb12u1+25.2+b1'


class CompileCommands(unittest.TestCase):
    def test_every_file_names_the_win32_driver(self):
        entries = json.loads((STUB / 'compile_commands.json').read_text())
        self.assertTrue(entries)
        drivers = {Path(e['file']).suffix: Path(shlex.split(e['command'])[0]).name
                   for e in entries}
        self.assertEqual(drivers['.cpp'], 'i686-w64-mingw32-g++-win32')
        for suffix, driver in drivers.items():
            self.assertTrue(driver.endswith('-win32'), (suffix, driver))
        self.assertIn('RuntimeHooks.cpp', {Path(e['file']).name for e in entries})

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
        other_build = '12.2.0-14+deb12u2+25.2'
        cases = [
            ('the posix driver of another build', VERIFIED, VERIFIED, other_build,
             "the posix flavour's (the test programs') GCC " + other_build),
            ('a C driver of another build', VERIFIED, other_build, VERIFIED,
             'its C driver GCC ' + other_build),
            ('all three of another version', '13.1.0-1', '13.1.0-1', '13.1.0-1',
             'GCC 13.1.0-1 is not GCC 12.2.0'),
            ("macros alone, as Debian's build gives them", '12.0.0', '12.0.0', '12.0.0',
             'GCC 12.0.0 is not GCC 12.2.0'),
        ]
        for name, win32_cxx, win32_c, posix_cxx, expected in cases:
            with self.subTest(name):
                result = self.check(win32_cxx, win32_c, posix_cxx)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn("The stub's compilers are refused", result.stderr)
                self.assertIn(expected, ' '.join(result.stderr.split()))


class RuntimeHooksPins(unittest.TestCase):
    def compile(self, *extra):
        entries = json.loads((STUB / 'compile_commands.json').read_text())
        entry = next(e for e in entries if e['file'].endswith('RuntimeHooks.cpp'))
        words = shlex.split(entry['command'])
        at = words.index('-o')
        del words[at:at + 2]
        return subprocess.run(words + ['-fsyntax-only', *extra], cwd=entry['directory'],
                              capture_output=True, text=True)

    def test_as_the_stub_builds_it(self):
        result = self.compile()
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_another_toolchain_stops_at_the_error(self):
        WORK.mkdir(parents=True, exist_ok=True)
        mingw11 = WORK / 'mingw-w64-11.h'
        mingw11.write_text('#include <_mingw.h>\n#undef __MINGW64_VERSION_MAJOR\n'
                           '#define __MINGW64_VERSION_MAJOR 11\n')
        cases = [
            ('GCC 13', ['-U__GNUC__', '-D__GNUC__=13'], "internals of GCC 12's runtime"),
            ('mingw-w64 11', ['-include', str(mingw11)], "mingw-w64 10's start-up code"),
            ('SJLJ exceptions', ['-D__USING_SJLJ_EXCEPTIONS__=1'], 'DWARF-2 unwinder'),
            ('SEH exceptions', ['-D__SEH__=1'], 'DWARF-2 unwinder'),
        ]
        for name, flags, expected in cases:
            with self.subTest(name):
                result = self.compile('-Wno-error', '-w', *flags)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn('#error', result.stderr)
                self.assertIn(expected, result.stderr)


if __name__ == '__main__':
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    CMAKE = sys.argv[1]
    SOURCE, STUB, WORK = (Path(p) for p in sys.argv[2:5])
    unittest.main(argv=sys.argv[:1], verbosity=2)
