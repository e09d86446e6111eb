#!/usr/bin/env python3
"""scripts/build-updater with an identity of its own, signed.

usage: build_test.py ROOT WORKDIR OPENSSL -- BUILD-UPDATER-OPTIONS...

Makes a throwaway certificate (WORKDIR/cert.pfx, cert.pem), a content file
and an icon of their own, and runs scripts/build-updater with the options
given, --sign and --icon into WORKDIR/custom.exe, building the stub and the
tools in WORKDIR/build. Expects exit code 0 and the summary: the content's
path and size, the packed size (the exe's SCR2 resource) and ratio, the
exe's path and size, the version, the registry key and value, the file
name, the mutex, signed. The password is in
no output and no file of the build.
"""
import hashlib
import os
import re
import shutil
import struct
import subprocess
import sys

import pefile

root, work, openssl = sys.argv[1:4]
if sys.argv[4:5] != ['--']:
    sys.exit(__doc__)
options = sys.argv[5:]
PASSWORD = 'Maker-Test-Password-93'
failures = []


def path(name):
    return os.path.join(work, name)


def option(name):
    return options[options.index(name) + 1]


def solid_icon(rgb):
    """A two-image ICO (16 and 32 pixels) of one colour."""
    images = []
    for size in (16, 32):
        header = struct.pack('<IiiHHIIiiII', 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
        pixels = bytes((rgb[2], rgb[1], rgb[0], 255)) * (size * size)
        mask = b'\0' * ((size + 31) // 32 * 4 * size)
        images.append((size, header + pixels + mask))
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in images:
        out += struct.pack('<BBBBHHII', size, size, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return out + b''.join(image for _, image in images)


def build_updater(extra, out, password):
    env = dict(os.environ, UPDATER_SIGN_PASSWORD=password)
    env.setdefault('CMAKE_BUILD_PARALLEL_LEVEL', '4')
    command = [os.path.join(root, 'scripts', 'build-updater'), '--build-dir', path('build'),
               '--sign', 'cert.pfx', '--icon', 'icon.ico'] + options + extra + ['content.bin', out]
    # Run from WORKDIR: the relative paths are the caller's.
    return subprocess.run(command, cwd=work, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True, errors='replace')


def password_nowhere(result):
    """Not in the output, nor in any file of the build tree."""
    places = {'stdout': result.stdout, 'stderr': result.stderr}
    for name, text in places.items():
        if PASSWORD in text:
            failures.append('the password is in ' + name)
    found = subprocess.run(['grep', '-rlF', '--', PASSWORD, path('build')],
                           stdout=subprocess.PIPE, text=True).stdout.split()
    if found:
        failures.append('the password is in %s' % found)


def sha256(file):
    with open(file, 'rb') as f:
        return hashlib.sha256(f.read()).hexdigest()


def packed_size(exe):
    """The size of the exe's SCR2 resource, the packed payload."""
    pe = pefile.PE(exe)
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for entry in kind.directory.entries:
            if str(entry.name) == 'SCR2':
                return entry.directory.entries[0].data.struct.Size
    return None


shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
env = dict(os.environ, MAKE_PASSWORD=PASSWORD)
subprocess.run([openssl, 'req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '2',
                '-subj', '/CN=Maker Test Signing', '-keyout', path('key.pem'),
                '-out', path('cert.pem')], check=True, capture_output=True)
subprocess.run([openssl, 'pkcs12', '-export', '-inkey', path('key.pem'), '-in',
                path('cert.pem'), '-out', path('cert.pfx'), '-passout', 'env:MAKE_PASSWORD'],
               check=True, capture_output=True, env=env)
with open(path('content.bin'), 'wb') as f:
    for i in range(3000):
        f.write(('記録 %05d: 新しいデータ\n' % i).encode('cp932') + bytes([i % 256]) * (i % 7))
with open(path('icon.ico'), 'wb') as f:
    f.write(solid_icon((0xC0, 0x30, 0x20)))

result = build_updater([], 'custom.exe', PASSWORD)
password_nowhere(result)
if result.returncode != 0:
    failures.append('build-updater failed (%d):\n%s%s' % (result.returncode, result.stdout,
                                                         result.stderr[-3000:]))
else:
    summary = result.stdout
    content_size = os.path.getsize(path('content.bin'))
    packed = packed_size(path('custom.exe'))
    exe_size = os.path.getsize(path('custom.exe'))
    expected = [
        r'content: +%s \(%d bytes\)' % (re.escape(path('content.bin')), content_size),
        r'content: .*\n  SHA-256: %s\n' % sha256(path('content.bin')),
        r'packed: +%d bytes \(ratio %.2f\)' % (packed, content_size / packed),
        r'exe: +%s \(%d bytes\)' % (re.escape(path('custom.exe')), exe_size),
        r'exe: .*\n  SHA-256: %s\n' % sha256(path('custom.exe')),
        r'version: +%s\n' % re.escape(option('--version')),
        r'company: +%s\n' % re.escape(option('--company')),
        r'product: +%s\n' % re.escape(option('--product')),
        r'description: +%s\n' % re.escape(option('--description')),
        r'looks in: +HKEY_CURRENT_USER\\Software\\%s\\%s, value %s\n' % (
            re.escape(option('--maker-key')), re.escape(option('--product-title')),
            re.escape(option('--dir-value'))),
        r'installs: +%s ' % re.escape(option('--file-name')),
        r'mutex: +%s\n' % re.escape(option('--mutex')),
        r'signed: +yes',
    ]
    for line in expected:
        if not re.search(line, summary):
            failures.append('the summary lacks /%s/:\n%s' % (line, summary))
    if len(summary.splitlines()) != len(expected):
        failures.append('the summary is not one block of %d lines:\n%s' %
                        (len(expected), summary))

for failure in failures:
    print('FAIL ' + failure)
print('%d failures' % len(failures))
sys.exit(1 if failures else 0)
