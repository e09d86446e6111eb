"""The archive members a GNU ld link map says were linked, and the replaced
ones among them.

A map starts with "Archive member included to satisfy reference by file
(symbol)": each member, ARCHIVE(MEMBER), then, indented (on the same line
when the name is short), the file and symbol that pulled it in.
"""
from pathlib import PurePosixPath

HEADING = 'Archive member included to satisfy reference by file (symbol)'


def included_members(text):
    """[(archive file name, member, reason)] in the map's order."""
    lines = text.splitlines()
    try:
        start = lines.index(HEADING) + 1
    except ValueError:
        raise ValueError('not a GNU ld link map: no list of included archive members') from None
    members = []
    for line in lines[start:]:
        if not line.strip():
            continue
        if not line[0].isspace():
            if '(' not in line or line.startswith(('Discarded', 'Memory', 'Allocating')):
                break
            name, _, rest = line.partition('(')
            member, _, reason = rest.partition(')')
            members.append([PurePosixPath(name).name, member, reason.strip()])
        elif members and not members[-1][2]:
            members[-1][2] = line.strip()
    return [tuple(m) for m in members]


def read_replaced(path):
    """{(archive, member): what is replaced} from a list like replaced.members."""
    replaced = {}
    for line in open(path, encoding='utf-8'):
        text = line.split('#', 1)[0].strip()
        if text:
            archive, member, *what = text.split(None, 2)
            replaced[(archive, member)] = ' '.join(what)
    return replaced


def replaced_members_linked(text, replaced):
    """A problem for each member of REPLACED that the map says was linked."""
    problems = []
    for archive, member, reason in included_members(text):
        what = replaced.get((archive, member))
        if what is not None:
            problems.append(f'{archive}({member}) is linked ({reason}); it defines {what}, '
                            f'so app/RuntimeHooks.cpp\'s replacement is not the one that runs')
    return problems
