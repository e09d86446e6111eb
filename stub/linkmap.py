"""The archive members a GNU ld link map says were linked, and the replaced
ones among them.

A map starts with "Archive member included to satisfy reference by file
(symbol)": each member, ARCHIVE(MEMBER), then, indented (on the same line
when the name is short), the file and symbol that pulled it in.

What is replaced is read from the runtime replacements themselves
(stub/runtime): each names the archive members it stands in for on lines of
the form

    // replaces: libstdc++.a:vterminate.o libstdc++.a:functexcept.o
"""
import re
from pathlib import Path, PurePosixPath

HEADING = 'Archive member included to satisfy reference by file (symbol)'
REPLACES = re.compile(r'^// replaces:(.*)$', re.MULTILINE)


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


def read_replaced(sources):
    """{(archive, member): the source that replaces it} from the "replaces:"
    lines of SOURCES. A source without one, or a word that is no
    ARCHIVE:MEMBER, is a ValueError: every replacement names what it
    replaces, so that the audit knows what to look for."""
    replaced = {}
    for source in sources:
        path = Path(source)
        found = REPLACES.findall(path.read_text(encoding='utf-8'))
        if not found:
            raise ValueError(f'{path} has no "// replaces: ARCHIVE:MEMBER ..." line naming the '
                             f'archive members it replaces')
        for word in ' '.join(found).split():
            archive, colon, member = word.partition(':')
            if not colon or not archive or not member:
                raise ValueError(f'{path}: "{word}" in its "replaces:" line is not ARCHIVE:MEMBER')
            replaced[(archive, member)] = f'{path.parent.name}/{path.name}'
    return replaced


def replaced_members_linked(text, replaced):
    """A problem for each member of REPLACED that the map says was linked."""
    problems = []
    for archive, member, reason in included_members(text):
        source = replaced.get((archive, member))
        if source is not None:
            problems.append(f'{archive}({member}) is linked ({reason}); stub/{source} replaces '
                            f'functions it defines, so the replacement is not the one that runs')
    return problems
