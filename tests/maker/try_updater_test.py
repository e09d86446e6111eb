#!/usr/bin/env python3
"""scripts/try-updater, run for real under Wine and Xvfb.

usage: try_updater_test.py ROOT EXE CONTENT STUB DRIVE MKUPDATER WORKDIR [EXE CONTENT...]

EXE is an updater made from CONTENT; more pairs may follow (an updater with
an identity of its own among them). For each, one run with the game
installed, which must write the payload and match CONTENT, and one with
--not-installed, which must write nothing. Then the runs that must fail,
each with exit code 1 (2 for bad usage) and a message saying why:
- an --expect FILE that is not what the updater writes;
- a program with no IDENTITY resource (the driver itself);
- STUB, which carries no payload;
- a copy of EXE with a byte of its payload flipped, which the payload's
  check record finds before anything is run;
- an --expect file or an EXE that does not exist.
"""
import os
import shutil
import subprocess
import sys

import pefile

root, exe, content, stub, drive, mkupdater, work = map(os.path.abspath, sys.argv[1:8])
more = [os.path.abspath(arg) for arg in sys.argv[8:]]
pairs = [(exe, content)] + list(zip(more[0::2], more[1::2]))
script = os.path.join(root, 'scripts', 'try-updater')
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
failures = []
# Its prefixes and work folders go into a folder of this test's own, where
# none may be left after a run.
tmp = os.path.join(work, 'tmp')
os.makedirs(tmp)
env = {k: v for k, v in os.environ.items() if k != 'DISPLAY'}
env['TMPDIR'] = tmp


def try_updater(*args):
    result = subprocess.run([script, *args, '--driver', drive, '--mkupdater', mkupdater], env=env,
                            cwd=work, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            text=True, errors='replace')
    return result.returncode, result.stdout


def flipped_payload(source, target):
    """A copy of `source` with one byte in the middle of SCR2 flipped."""
    pe = pefile.PE(source)
    offset = None
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for entry in kind.directory.entries:
            if str(entry.name) == 'SCR2':
                data = entry.directory.entries[0].data.struct
                offset = pe.get_offset_from_rva(data.OffsetToData) + data.Size // 2
    pe.close()
    raw = bytearray(open(source, 'rb').read())
    raw[offset] ^= 0x20
    with open(target, 'wb') as f:
        f.write(raw)
    return target


# (label, arguments, exit code, phrases the output must hold)
cases = []
for updater, made_from in pairs:
    name = os.path.basename(updater)
    cases += [
        (name + ' installed', [updater, '--expect', made_from], 0,
         ['result:    equal to the payload', 'expected:  %s equal' % made_from, 'exit code: 0']),
        (name + ' not installed', [updater, '--not-installed'], 0,
         ['record:    none', 'nothing was written', 'exit code: 0']),
    ]
other = os.path.join(work, 'other.bin')
with open(other, 'wb') as f:
    f.write(b'not what the updater carries\n')
cases += [
    ('a different --expect', [exe, '--expect', other], 1, ['DIFFERS', 'exit code: 0']),
    ('no identity', [drive], 1, ['no IDENTITY resource']),
    ('a missing --expect', [exe, '--expect', os.path.join(work, 'missing.bin')], 2,
     ['--expect', 'missing.bin']),
    ('a missing EXE', [os.path.join(work, 'missing.exe')], 2, ['no such file']),
    ('the stub', [stub], 1, ['is a stub', 'carries no payload']),
    ('a damaged payload', [flipped_payload(exe, os.path.join(work, 'damaged.exe'))], 1,
     ['no sound updater', 'it would fail for every player', 'payload']),
]

for label, args, code, phrases in cases:
    status, output = try_updater(*args)
    ours = [name for name in os.listdir(tmp) if name.startswith('updater-try')]
    if ours:
        failures.append('%s: left behind %s' % (label, ours))
    shutil.rmtree(tmp)
    os.makedirs(tmp)
    if status != code:
        failures.append('%s: exit code %d, expected %d:\n%s' % (label, status, code, output))
    for phrase in phrases:
        if phrase not in output:
            failures.append('%s: the output lacks "%s":\n%s' % (label, phrase, output))

for failure in failures:
    print('FAIL ' + failure)
print('%d cases, %d failures' % (len(cases), len(failures)))
sys.exit(1 if failures else 0)
