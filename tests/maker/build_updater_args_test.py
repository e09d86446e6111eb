#!/usr/bin/env python3
"""scripts/build-updater's command line, as a table of cases.

usage: build_updater_args_test.py ROOT WORKDIR

--help exits 0 and lists every option. Bad arguments exit 2 with a message
saying what is wrong, before anything is built: the build directory given
is not even created. (A value mkupdater refuses is one of rebuild_test's
runs, which have a built stub.)
"""
import os
import shutil
import subprocess
import sys

root, work = sys.argv[1:3]
shutil.rmtree(work, ignore_errors=True)
os.makedirs(os.path.join(work, 'a-directory'))
with open(os.path.join(work, 'content.bin'), 'wb') as f:
    f.write(b'data')
script = os.path.join(root, 'scripts', 'build-updater')
build = os.path.join(work, 'build')
OPTIONS = ['--version', '--company', '--product', '--description', '--copyright', '--icon',
           '--product-title', '--maker-key', '--dir-value', '--file-name', '--mutex', '--sign',
           '--timestamp', '--texts', '--build-dir', '--help']

# (label, arguments, exit code, phrase in the output)
CASES = [
    ('content is a directory', ['a-directory'], 2, 'is a directory'),
    ('content is missing', ['missing.bin'], 2, 'no such file: missing.bin'),
    ('content is a device', ['/dev/null'], 2, 'not a regular file'),
    ('no content', [], 2, 'give one CONTENT_FILE'),
    ('three files', ['content.bin', 'a.exe', 'b.exe'], 2, 'give one CONTENT_FILE'),
    ('output directory is missing', ['content.bin', 'no-such-dir/update.exe'], 2,
     'does not exist'),
    ('output is a directory', ['content.bin', 'a-directory'], 2, 'is a directory'),
    ('unknown option', ['--colour', 'blue', 'content.bin'], 2, 'unknown option --colour'),
    ('option without its value', ['content.bin', '--version'], 2, '--version needs a value'),
    ('icon is missing', ['--icon', 'missing.ico', 'content.bin'], 2, 'no such file'),
    ('icon is a directory', ['--icon', 'a-directory', 'content.bin'], 2, 'is a directory'),
    ('certificate is missing', ['--sign', 'missing.pfx', 'content.bin'], 2, 'no such file'),
    ('texts are a directory', ['--texts', 'a-directory', 'content.bin'], 2, 'is a directory'),
    ('an option of mkupdater alone', ['--stub', 'x.exe', 'content.bin'], 2,
     'unknown option --stub'),
    ('a name left out', ['--version', '1.0.0.0', '--product-title', 'T', '--maker-key', 'K',
                         '--dir-value', 'D', '--file-name', 'f.bin', 'content.bin'], 2,
     'give --mutex: every name and the version are the maker\'s own'),
    ('every name left out', ['content.bin'], 2,
     'give --version --product-title --maker-key --dir-value --file-name --mutex'),
]

failures = []
result = subprocess.run([script, '--help'], cwd=work, capture_output=True, text=True)
if result.returncode != 0:
    failures.append('--help exits %d' % result.returncode)
for option in OPTIONS:
    if option not in result.stdout:
        failures.append('--help does not list %s' % option)

for label, args, code, phrase in CASES:
    result = subprocess.run([script, '--build-dir', build] + args, cwd=work,
                            capture_output=True, text=True)
    output = result.stdout + result.stderr
    if result.returncode != code:
        failures.append('%s: exit code %d, expected %d:\n%s' % (label, result.returncode, code,
                                                             output))
    if phrase not in output:
        failures.append('%s: the message lacks "%s":\n%s' % (label, phrase, output))
    if os.path.exists(build):
        failures.append('%s: a build was started' % label)
        shutil.rmtree(build)

for failure in failures:
    print('FAIL ' + failure)
print('%d cases, %d failures' % (len(CASES) + 1, len(failures)))
sys.exit(1 if failures else 0)
