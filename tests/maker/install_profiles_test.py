#!/usr/bin/env python3
"""scripts/install-deps' profiles, and which one each script asks for.

usage: install_profiles_test.py ROOT WORKDIR

- the maker profile is a subset of the full list, holds what building the
  stub and making an updater take, and nothing of the test stack;
- every package of the full list is one apt knows (a misspelt name would
  only fail on a fresh machine);
- each script, run in a copy of the scripts folder whose install-deps only
  records its arguments and then fails, asks for the profile it should:
  build-updater for `maker`, the others for everything. The stand-in fails,
  so nothing is built.
"""
import os
import shutil
import subprocess
import sys

root, work = sys.argv[1:3]
failures = []

# What making an updater cannot do without, and what it never needs.
MAKER_NEEDS = {'cmake', 'make', 'g++', 'g++-mingw-w64-i686', 'binutils-mingw-w64-i686',
               'python3', 'osslsigncode'}
TEST_STACK = {'wine', 'wine32:i386', 'wine64', 'clang', 'libclang-rt-dev', 'llvm', 'libgtest-dev',
              'googletest', 'xvfb', 'imagemagick', 'faketime', 'liblz4-dev', 'python3-pefile'}


def listed(*profile):
    result = subprocess.run([os.path.join(root, 'scripts', 'install-deps'), '--list', *profile],
                            capture_output=True, text=True)
    if result.returncode != 0:
        failures.append('install-deps --list %s: exit code %d\n%s' %
                        (' '.join(profile), result.returncode, result.stderr))
    return result.stdout.split()


full = listed()
maker = listed('maker')
if listed('all') != full:
    failures.append('install-deps all and install-deps alone differ')
if not set(maker) < set(full):
    failures.append('maker is not a proper subset of the full list: %s not in it' %
                    sorted(set(maker) - set(full)))
if not MAKER_NEEDS <= set(maker):
    failures.append('the maker profile lacks %s' % sorted(MAKER_NEEDS - set(maker)))
if set(maker) & TEST_STACK:
    failures.append('the maker profile installs the test stack: %s' %
                    sorted(set(maker) & TEST_STACK))
if not TEST_STACK <= set(full):
    failures.append('the full list lacks %s' % sorted(TEST_STACK - set(full)))
# One query for all: apt-cache names each package it knows in a stanza.
shown = subprocess.run(['apt-cache', 'show', '--no-all-versions', *full],
                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
known = {line.split()[1] for line in shown.splitlines() if line.startswith('Package: ')}
for package in full:
    if package.split(':')[0] not in known:
        failures.append('apt does not know the package %s' % package)

result = subprocess.run([os.path.join(root, 'scripts', 'install-deps'), 'tests'],
                        capture_output=True, text=True)
if result.returncode != 2 or "unknown profile 'tests'" not in result.stderr:
    failures.append('an unknown profile: exit code %d, expected 2 naming it:\n%s' %
                    (result.returncode, result.stderr))

# The scripts, each in a copy of the tree's scripts folder (they find
# install-deps beside themselves), with a content file where one is taken.
shutil.rmtree(work, ignore_errors=True)
copy = os.path.join(work, 'root')
shutil.copytree(os.path.join(root, 'scripts'), os.path.join(copy, 'scripts'))
shutil.copytree(os.path.join(root, 'cmake'), os.path.join(copy, 'cmake'))
record = os.path.join(work, 'install-deps.args')
with open(os.path.join(copy, 'scripts', 'install-deps'), 'w') as f:
    f.write('#!/bin/sh\necho "$*" >>"%s"\nexit 42\n' % record)
with open(os.path.join(work, 'content.bin'), 'wb') as f:
    f.write(b'data')
# (script, arguments, the profile it must ask for: '' is everything)
CASES = [
    ('build-updater', ['--build-dir', os.path.join(work, 'build'), 'content.bin', 'out.exe'],
     'maker'),
    ('try-updater', [os.path.join(work, 'content.bin')], ''),
    ('demo', [], ''),
    ('test', ['native'], ''),
]
env = {k: v for k, v in os.environ.items() if k not in ('DISPLAY', 'UPDATER_DEMO_BUILD')}
for script, args, profile in CASES:
    if os.path.exists(record):
        os.remove(record)
    result = subprocess.run([os.path.join(copy, 'scripts', script)] + args, cwd=work, env=env,
                            capture_output=True, text=True)
    calls = open(record).read().splitlines() if os.path.exists(record) else []
    if calls != [profile]:
        failures.append('%s called install-deps as %s, expected once as %r:\n%s' %
                        (script, calls, profile, result.stderr[-2000:]))
    if result.returncode == 0:
        failures.append('%s went on although install-deps failed' % script)
if os.path.exists(os.path.join(work, 'build')):
    failures.append('build-updater started a build although install-deps failed')

for failure in failures:
    print('FAIL ' + failure)
print('%d packages (%d for the maker), %d scripts, %d failures' %
      (len(full), len(maker), len(CASES), len(failures)))
sys.exit(1 if failures else 0)
