#!/usr/bin/env python3
"""The decode loop's check, a step of each link of the stub build.

usage: check-decode-loop.py MAP EXE OBJDUMP [--required]

The decoder's loop (FastGroups in codec/DecodePayload.cpp) lies in a section
of its own, .text$decode, so that the link map MAP says where it landed in
EXE. This disassembles that range with OBJDUMP and fails, removing EXE, when
it holds a string instruction (`rep movs`, `rep stos`): what -Os and -Oz make
of the loop's 16-byte copies, at a third of the speed of the plain moves
that -O2 gives. A program without the section passes, since it links no
decoder, unless --required says that it must have one.
"""
import re
import subprocess
import sys
from pathlib import Path

SECTION = re.compile(r'^ \.text\$decode\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s', re.MULTILINE)
STRING_OP = re.compile(r'^\s*([0-9a-f]+):\s+(rep[a-z]*\s+(?:movs|stos)\w*)', re.MULTILINE)


def decode_loop_ranges(link_map):
    """[(start, end)] of the .text$decode input sections the map places."""
    return [(int(a, 16), int(a, 16) + int(n, 16)) for a, n in SECTION.findall(link_map)
            if int(n, 16) > 0]


def string_ops(exe, objdump, ranges):
    """[(address, instruction)] of each string instruction within RANGES."""
    found = []
    for start, end in ranges:
        listing = subprocess.run([objdump, '-d', '--no-show-raw-insn', f'--start-address={start}',
                                  f'--stop-address={end}', str(exe)],
                                 capture_output=True, text=True, check=True).stdout
        found += [(int(a, 16), op) for a, op in STRING_OP.findall(listing)]
    return found


def check(link_map_path, exe, objdump, required):
    try:
        ranges = decode_loop_ranges(Path(link_map_path).read_text(errors='replace'))
        if required and not ranges:
            return [f'{link_map_path} places no .text$decode section: the decode loop has moved '
                    f'out of the section in which it is checked']
        return [f'the decode loop holds `{op}` at {address:#x}: it was compiled for size, '
                f'not speed (see stub/CMakeLists.txt)'
                for address, op in string_ops(exe, objdump, ranges)]
    except (OSError, subprocess.CalledProcessError) as error:
        return [f'the decode loop cannot be checked: {error}']


def main(argv):
    # The build passes an empty word where --required does not apply.
    argv = [arg for arg in argv if arg]
    required = argv[3:] == ['--required']
    if len(argv) - required != 3:
        sys.exit(__doc__)
    link_map, exe, objdump = argv[:3]
    problems = check(link_map, exe, objdump, required)
    for problem in problems:
        print(f'decode-loop check: {Path(exe).name}: {problem}', file=sys.stderr)
    if problems:
        Path(exe).unlink(missing_ok=True)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
