#!/usr/bin/env python3
"""The link-map audit, a step of every link of the stub build.

usage: audit-link-map.py MAP EXE CXX AR REPLACEMENT_SOURCE...

Under link-time optimisation the linker does not always refuse a second
definition: an archive member linked for another of its functions wins over
the replacement of stub/runtime without a word. So after each link this reads
the link map MAP: when a member that a replacement names on its "replaces:"
line is linked, it names the member, what pulled it in and the replacement,
removes EXE (a program whose replacement did not take is not to be shipped,
nor taken for up to date by the next build) and fails. It fails alike when a
named member is not in the archive that the compiler CXX links (listed with
AR): a misspelt or renamed member would never be seen linked.
"""
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import linkmap  # noqa: E402


def missing_members(replaced, cxx, ar):
    """A problem for each replaced member that the toolchain's archive lacks."""
    problems = []
    members = {}
    for archive, member in sorted(replaced):
        if archive not in members:
            path = subprocess.run([cxx, f'-print-file-name={archive}'], capture_output=True,
                                  text=True).stdout.strip()
            listing = subprocess.run([ar, 't', path], capture_output=True, text=True)
            members[archive] = (set(listing.stdout.split()) if listing.returncode == 0
                                and Path(path).is_absolute() else None)
        if members[archive] is None:
            problems.append(f'{cxx} links no archive {archive}, which stub/{replaced[(archive, member)]} '
                            f'names on its "replaces:" line')
        elif member not in members[archive]:
            problems.append(f'{archive} has no member {member}, which '
                            f'stub/{replaced[(archive, member)]} names on its "replaces:" line: '
                            f'the audit would never see it linked')
    return problems


def audit(link_map, cxx, ar, sources):
    try:
        replaced = linkmap.read_replaced(sources)
        return missing_members(replaced, cxx, ar) + linkmap.replaced_members_linked(
            Path(link_map).read_text(errors='replace'), replaced)
    except (OSError, ValueError) as error:
        return [f'the link map {link_map} cannot be audited: {error}']


def main(argv):
    if len(argv) < 5:
        sys.exit(__doc__)
    link_map, exe, cxx, ar, *sources = argv
    problems = audit(link_map, cxx, ar, sources)
    if not problems:
        return 0
    for problem in problems:
        print(f'link-map audit: {Path(exe).name}: {problem}', file=sys.stderr)
    Path(exe).unlink(missing_ok=True)
    return 1


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
