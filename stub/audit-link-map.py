#!/usr/bin/env python3
"""The link-map audit, a step of every link of the stub build.

usage: audit-link-map.py MAP EXE REPLACEMENT_SOURCE...

Under link-time optimisation the linker does not always refuse a second
definition: an archive member linked for another of its functions wins over
the replacement of stub/runtime without a word. So after each link this reads
the link map MAP: when a member that a replacement names on its "replaces:"
line is linked, it names the member, what pulled it in and the replacement,
removes EXE (a program whose replacement did not take is not to be shipped,
nor taken for up to date by the next build) and fails.
"""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import linkmap  # noqa: E402


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__)
    link_map, exe, *sources = argv
    try:
        problems = linkmap.replaced_members_linked(
            Path(link_map).read_text(errors='replace'), linkmap.read_replaced(sources))
    except (OSError, ValueError) as error:
        problems = [f'the link map {link_map} cannot be audited: {error}']
    if not problems:
        return 0
    for problem in problems:
        print(f'link-map audit: {Path(exe).name}: {problem}', file=sys.stderr)
    Path(exe).unlink(missing_ok=True)
    return 1


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
