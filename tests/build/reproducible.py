#!/usr/bin/env python3
"""Compares the executables that build-copies.py built in two copies of the tree.

usage: reproducible.py WORK_DIR

WORK_DIR/a and WORK_DIR/b each hold update.exe (with the sample content) and
update-stub.exe (without a payload), and the one tree they were built in,
at different paths on different days. Each pair must be byte for byte the same, and no
executable may hold the path of the tree it was built in. A difference is
reported by the offsets where the files part and the PE section they lie in.
"""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import pe  # noqa: E402


def where(data, offset):
    try:
        image = pe.Pe(data)
    except pe.PeError:
        return 'unreadable headers'
    for name, _, _, raw_offset, raw_size in image.sections:
        if raw_offset <= offset < raw_offset + raw_size:
            return f'section {name}'
    return 'headers'


def compare(first, second):
    a, b = first.read_bytes(), second.read_bytes()
    if a == b:
        print(f'{first.name}: the same {len(a)} bytes in both builds')
        return []
    differing = [i for i in range(min(len(a), len(b))) if a[i] != b[i]]
    problems = [f'{first.name}: the builds differ ({len(a)} and {len(b)} bytes, '
                f'{len(differing)} bytes differ)']
    for offset in differing[:8]:
        problems.append(f'  at {offset:#x} ({where(a, offset)}): {a[offset]:#04x} against {b[offset]:#04x}')
    return problems


def leaked_paths(exe):
    """The tree's path, or its directory's distinctive name, found in EXE."""
    data = exe.read_bytes()
    tree = next(p for p in exe.parent.iterdir() if p.is_dir()).resolve()
    probes = (str(tree), tree.name)
    return [f'{exe} holds {probe!r}, from the path of the tree it was built in'
            for probe in probes if probe.encode() in data]


def main(argv):
    if len(argv) != 1:
        sys.exit(__doc__)
    work = Path(argv[0])
    a, b = work / 'a', work / 'b'
    problems = []
    for name in ('update.exe', 'update-stub.exe'):
        problems += compare(a / name, b / name)
        for build in (a, b):
            problems += leaked_paths(build / name)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
