#!/usr/bin/env python3
"""The decode loop's check, a step of each link of the stub build.

usage: check-decode-loop.py MAP EXE OBJDUMP [--required]

The decoder's loop (FastGroups in codec/DecodePayload.cpp) lies in a section
of its own, .text$decode, so that the link map MAP says where it landed in
EXE. This disassembles that range with OBJDUMP and fails, removing EXE, when
it holds
- a string instruction (`rep movs`, `rep stos`): what -Os and -Oz make of
  the loop's 16-byte copies, at a third of the speed of the plain moves that
  -O2 gives;
- a vector instruction on a stack slot other than an unaligned move
  (`movaps %xmm0,0x10(%esp)`, `pxor (%esp),%xmm1`): 32-bit Windows keeps the
  stack 4-byte aligned, and those fault on a slot that is not 16-byte
  aligned. The loop is compiled without realigning its stack, which would
  take a register from it (a fifth of its speed), so it must not need one.
A program without the section passes, since it links no decoder, unless
--required says that it must have one.
"""
import re
import subprocess
import sys
from pathlib import Path

SECTION = re.compile(r'^ \.text\$decode\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s', re.MULTILINE)
STRING_OP = re.compile(r'^\s*([0-9a-f]+):\s+(rep[a-z]*\s+(?:movs|stos)\w*)', re.MULTILINE)
INSTRUCTION = re.compile(r'^\s*([0-9a-f]+):\s+(\S.*?)\s*$', re.MULTILINE)
# A vector register with a memory operand based on the stack or frame pointer.
STACK_VECTOR = re.compile(r'%xmm\d.*\(%e[sb]p|\(%e[sb]p.*%xmm\d')
# The moves that take any alignment.
UNALIGNED_MOVE = re.compile(r'^(?:movups|movupd|movdqu|movq|movd|movss|movsd|movlps|movhps|movlpd|movhpd)\s')


def decode_loop_ranges(link_map):
    """[(start, end)] of the .text$decode input sections the map places."""
    return [(int(a, 16), int(a, 16) + int(n, 16)) for a, n in SECTION.findall(link_map)
            if int(n, 16) > 0]


def listings(exe, objdump, ranges):
    """The disassembly of each of RANGES."""
    return [subprocess.run([objdump, '-d', '--no-show-raw-insn', f'--start-address={start}',
                            f'--stop-address={end}', str(exe)],
                           capture_output=True, text=True, check=True).stdout
            for start, end in ranges]


def string_ops(listing):
    """[(address, instruction)] of each string instruction in LISTING."""
    return [(int(a, 16), op) for a, op in STRING_OP.findall(listing)]


def aligned_stack_vector_ops(listing):
    """[(address, instruction)] of each vector instruction in LISTING that
    needs a 16-byte aligned stack slot."""
    return [(int(a, 16), op) for a, op in INSTRUCTION.findall(listing)
            if STACK_VECTOR.search(op) and not UNALIGNED_MOVE.match(op)]


def check(link_map_path, exe, objdump, required):
    try:
        ranges = decode_loop_ranges(Path(link_map_path).read_text(errors='replace'))
        if required and not ranges:
            return [f'{link_map_path} places no .text$decode section: the decode loop has moved '
                    f'out of the section in which it is checked']
        problems = []
        for listing in listings(exe, objdump, ranges):
            problems += [f'the decode loop holds `{op}` at {address:#x}: it was compiled for '
                         f'size, not speed (see stub/CMakeLists.txt)'
                         for address, op in string_ops(listing)]
            problems += [f'the decode loop holds `{op}` at {address:#x}, which needs a 16-byte '
                         f'aligned stack slot: the loop does not realign its stack '
                         f'(codec/DecodePayload.cpp)'
                         for address, op in aligned_stack_vector_ops(listing)]
        return problems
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
