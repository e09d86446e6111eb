#!/usr/bin/env python3
"""scripts/build-updater run again after the maker changed an input: each
run gives an updater of the inputs as they are now.

usage: rebuild_test.py ROOT BUILD PAYPACK OPENSSL OSSLSIGNCODE WORKDIR

BUILD is a build tree build-updater has built the stub and the tools in
already. Runs, one after the other, in WORKDIR:
- content replaced by new content with an older modification time (as tar,
  unzip, cp -p and rsync -a leave it);
- content replaced by other bytes of the same size and modification time;
- a certificate replaced with mv by another one: signed by the new one;
- a wrong password with nothing else changed: exit 1, no exe, and an
  existing exe of that name left as it was;
- a refused setting: exit 2 naming the option, nothing written;
- the stub deleted from the build tree: built again.
Each payload is checked by decoding it (paypack unpack against the exe's own
check record), each signature with osslsigncode verify. No run configures
the build again.
"""
import hashlib
import os
import shutil
import subprocess
import sys

import pefile

root, build, paypack, openssl, osslsigncode, work = map(os.path.abspath, sys.argv[1:7])
PASSWORD = 'Rebuild-Test-Password-17'
failures = []
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)


def path(name):
    return os.path.join(work, name)


def write(name, data, mtime_ns=None):
    with open(path(name), 'wb') as f:
        f.write(data)
    if mtime_ns is not None:
        os.utime(path(name), ns=(mtime_ns, mtime_ns))


def make_certificate(name, subject):
    """NAME.pfx (with PASSWORD) and NAME.pem, made in WORKDIR."""
    env = dict(os.environ, MAKE_PASSWORD=PASSWORD)
    subprocess.run([openssl, 'req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '2',
                    '-subj', '/CN=' + subject, '-keyout', path(name + '.key'),
                    '-out', path(name + '.pem')], check=True, capture_output=True)
    subprocess.run([openssl, 'pkcs12', '-export', '-inkey', path(name + '.key'), '-in',
                    path(name + '.pem'), '-out', path(name + '.pfx'), '-passout',
                    'env:MAKE_PASSWORD'], check=True, capture_output=True, env=env)


# The product's own names, by build-updater's option names (--version).
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
from product_names import ARGUMENTS  # noqa: E402
NAMES = ['--version' if a == '--product-version' else a for a in ARGUMENTS]


def build_updater(args, out, password=None):
    env = dict(os.environ)
    env.pop('UPDATER_SIGN_PASSWORD', None)
    if password is not None:
        env['UPDATER_SIGN_PASSWORD'] = password
    # Every name is the maker's: those ARGS leaves out, the product's own.
    names = [a for i in range(0, len(NAMES), 2) if NAMES[i] not in args
             for a in NAMES[i:i + 2]]
    command = [os.path.join(root, 'scripts', 'build-updater'), '--build-dir', build, *args,
               *names, 'content.bin', out]
    return subprocess.run(command, cwd=work, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True, errors='replace')


def payload_of(exe):
    """What the exe's payload decodes to, checked against its check record."""
    pe = pefile.PE(path(exe))
    found = {}
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for entry in kind.directory.entries:
            if entry.name is not None:
                data = entry.directory.entries[0].data.struct
                found[str(entry.name)] = pe.get_data(data.OffsetToData, data.Size)
    pe.close()
    for name in ('SCR2', 'SCR2_CHK'):
        write(exe + '.' + name, found[name])
    decoded = path(exe + '.decoded')
    result = subprocess.run([paypack, 'unpack', '-f', path(exe + '.SCR2'), decoded, '--check',
                             path(exe + '.SCR2_CHK'), '-q'], capture_output=True, text=True)
    if result.returncode != 0:
        failures.append('%s: its payload does not decode: %s' % (exe, result.stderr))
        return None
    with open(decoded, 'rb') as f:
        return f.read()


def verifies(exe, cert):
    result = subprocess.run([osslsigncode, 'verify', '-CAfile', path(cert), '-in', path(exe)],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                            errors='replace')
    return result.returncode == 0 and 'Signature verification: ok' in result.stdout, result.stdout


def new_files(before):
    return sorted(set(os.listdir(work)) - before)


def content(seed, size):
    """Distinct bytes for each seed, text-like so they pack."""
    line = ('版 %d: 新しいデータの行\n' % seed).encode('cp932')
    return (line * (size // len(line) + 1))[:size]


def expect_built(label, result, exe, data, summary_lines=()):
    if result.returncode != 0:
        failures.append('%s: build-updater failed (%d):\n%s%s' %
                        (label, result.returncode, result.stdout, result.stderr[-3000:]))
        return False
    for line in ('content:   %s (%d bytes)' % (path('content.bin'), len(data)),) + summary_lines:
        if line not in result.stdout:
            failures.append('%s: the summary lacks "%s":\n%s' % (label, line, result.stdout))
    if payload_of(exe) != data:
        failures.append('%s: %s does not carry the content as it is now' % (label, exe))
    return True


cache = os.path.join(build, 'CMakeCache.txt')
cache_before = (os.stat(cache).st_mtime_ns, open(cache, 'rb').read())

# The first updater, then the same name with new content that looks older.
first = content(1, 150000)
write('content.bin', first)
expect_built('first content', build_updater([], 'A.exe'), 'A.exe', first)
second = content(2, 120000)
write('content.bin', second)
subprocess.run(['touch', '-d', '2001-02-03 04:05:06', path('content.bin')], check=True)
expect_built('older content', build_updater([], 'B.exe'), 'B.exe', second)

# Other bytes of the same size, with the modification time put back.
stat = os.stat(path('content.bin'))
third = content(3, len(second))
assert len(third) == stat.st_size and third != second
write('content.bin', third, stat.st_mtime_ns)
if os.stat(path('content.bin')).st_mtime_ns != stat.st_mtime_ns:
    failures.append('the test could not put the modification time back')
expect_built('same size and time', build_updater([], 'C.exe'), 'C.exe', third)

# Signed with one certificate, then with another moved into its place.
make_certificate('first', 'Rebuild Test First')
make_certificate('second', 'Rebuild Test Second')
shutil.copy(path('first.pfx'), path('cert.pfx'))
if expect_built('signed', build_updater(['--sign', 'cert.pfx'], 'D.exe', PASSWORD), 'D.exe',
                third, ('signed:    yes, with %s (verified)' % path('cert.pfx'),)):
    ok, output = verifies('D.exe', 'first.pem')
    if not ok or 'Rebuild Test First' not in output:
        failures.append('signed: D.exe is not signed by the first certificate:\n' + output)
os.rename(path('second.pfx'), path('cert.pfx'))
if expect_built('certificate moved', build_updater(['--sign', 'cert.pfx'], 'E.exe', PASSWORD),
                'E.exe', third, ('signed:    yes, with %s (verified)' % path('cert.pfx'),)):
    ok, output = verifies('E.exe', 'second.pem')
    if not ok or 'Rebuild Test Second' not in output:
        failures.append('certificate moved: E.exe is not signed by the new certificate:\n' +
                        output)
    if verifies('E.exe', 'first.pem')[0]:
        failures.append('certificate moved: E.exe verifies against the old certificate')

# The wrong password, nothing else changed: into a new name, then over E.exe.
for label, out in (('wrong password, new exe', 'F.exe'), ('wrong password, over E.exe',
                                                           'E.exe')):
    before = set(os.listdir(work))
    old = open(path(out), 'rb').read() if os.path.exists(path(out)) else None
    result = build_updater(['--sign', 'cert.pfx'], out, 'not-' + PASSWORD)
    if result.returncode != 1:
        failures.append('%s: exit code %d, expected 1:\n%s%s' %
                        (label, result.returncode, result.stdout, result.stderr))
    if 'password' not in result.stderr or 'UPDATER_SIGN_PASSWORD' not in result.stderr:
        failures.append('%s: the message does not say the password is wrong:\n%s' %
                        (label, result.stderr))
    if PASSWORD in result.stdout + result.stderr:
        failures.append('%s: the password was shown' % label)
    if new_files(before):
        failures.append('%s: left %s' % (label, new_files(before)))
    if old is not None and open(path(out), 'rb').read() != old:
        failures.append('%s: %s was changed' % (label, out))

# A setting mkupdater refuses: nothing written.
before = set(os.listdir(work))
result = build_updater(['--file-name', 'sub/data.bin'], 'G.exe')
if result.returncode != 2 or '--file-name' not in result.stderr:
    failures.append('refused file name: exit code %d, expected 2 naming --file-name:\n%s' %
                    (result.returncode, result.stderr))
if new_files(before):
    failures.append('refused file name: left %s' % new_files(before))

# The stub gone from the build tree: the build makes it again.
stub = os.path.join(build, 'stub', 'app', 'update-stub.exe')
stub_sha = hashlib.sha256(open(stub, 'rb').read()).hexdigest()
os.remove(stub)
expect_built('stub deleted', build_updater([], 'H.exe'), 'H.exe', third)
if not os.path.exists(stub) or hashlib.sha256(open(stub, 'rb').read()).hexdigest() != stub_sha:
    failures.append('stub deleted: it was not built again as it was')
elif open(path('H.exe'), 'rb').read() != open(path('C.exe'), 'rb').read():
    failures.append('stub deleted: H.exe differs from C.exe, made from the same inputs')

if (os.stat(cache).st_mtime_ns, open(cache, 'rb').read()) != cache_before:
    failures.append('a run configured the build again (CMakeCache.txt changed)')

for failure in failures:
    print('FAIL ' + failure)
print('%d failures' % len(failures))
sys.exit(1 if failures else 0)
