#!/usr/bin/env python3
"""Images the PE writer rewrote still run, and the loader finds their resources.

usage: wine_test.py PE_EDIT FIXTURES WINE_RUN WORKDIR

probe.exe, rewritten with a large resource, new data for SCR2, a new version
block and the icon, must print those resources as FindResource and
LoadResource give them, the version strings as the version API reads them,
and load its icon. tiny.exe checks its SCR2 itself: among other names, its
rewritten copy must find it, and a copy whose SCR2 changed must not pass.
"""
import os
import random
import subprocess
import sys

pe_edit, fixtures, wine_run, work = sys.argv[1:5]
os.makedirs(work, exist_ok=True)
results = []


def write(name, data):
    path = os.path.join(work, name)
    with open(path, 'wb') as f:
        f.write(data)
    return path


def edit(source, out, *edits):
    subprocess.run([pe_edit, os.path.join(fixtures, source), os.path.join(work, out), *edits],
                   check=True)
    return os.path.join(work, out)


def run(exe, *args):
    return subprocess.run([wine_run, exe, *args], capture_output=True, timeout=300)


def expect(what, proc, code, stdout=None):
    ok = proc.returncode == code and (stdout is None or proc.stdout.decode('utf-8').strip() == stdout)
    results.append(ok)
    if not ok:
        print(f'FAIL: {what}: exit {proc.returncode}, stdout {proc.stdout[:200]!r}, '
              f'stderr {proc.stderr[-500:]!r}')


rng = random.Random(14)
big = bytes(rng.randrange(256) for _ in range(300_000))
payload = b'new payload for the probe'
probe = edit('probe.exe', 'probe.exe',
             '--set', '#10', 'BIG', '1041', write('big.bin', big),
             '--set', '#10', 'SCR2', '1041', write('payload.bin', payload),
             '--version', '2.3.4.5', 'ソフト工房', '星の記録 アップデーター', '星の記録', '(C) 2026 ソフト工房',
             '--icon', os.path.join(fixtures, 'probe.ico'))
expect('SCR2', run(probe, 'resource', '#10', 'SCR2'), 0, payload.hex())
expect('BIG', run(probe, 'resource', '#10', 'BIG'), 0, big.hex())
expect('fixed version', run(probe, 'version'), 0, '2.3.4.5')
expect('CompanyName', run(probe, 'version', 'CompanyName'), 0, 'ソフト工房')
expect('icon', run(probe, 'icon'), 0, 'icon loaded')
expect('a missing resource', run(probe, 'resource', '#10', 'NOSUCH'), 1)

names = []
for name in ('AAA', 'SCR1', 'SCR2_CHK', 'SCR3', 'TFORM1', 'ZZZ'):
    names += ['--set', '#10', name, '1041', write(name + '.bin', name.encode())]
tiny = edit('tiny.exe', 'tiny.exe', *names)
expect('tiny finds SCR2 among other names', run(tiny), 0)
changed = edit('tiny.exe', 'tiny-changed.exe', *names,
               '--set', '#10', 'SCR2', '1041', write('other.bin', b'PAYLOAD'))
expect('tiny sees the new SCR2', run(changed), 1)

print(f'{results.count(True)} passed, {results.count(False)} failed')
sys.exit(0 if all(results) else 1)
