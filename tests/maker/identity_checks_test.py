#!/usr/bin/env python3
"""The configure-time checks of the updater's settings, as a table of cases.

usage: identity_checks_test.py CMAKE MODULE MAKE_ICON WORKDIR

Each case runs the check module on its own (cmake -P, no build configured)
with one setting changed from the defaults, and expects it accepted, or refused with a
message that names the setting and says why.
"""
import os
import shutil
import subprocess
import sys

cmake, module, make_icon, work = sys.argv[1:5]
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)


def path(name):
    return os.path.join(work, name)


# Files for the file settings.
subprocess.run([sys.executable, make_icon, path('good.ico')], check=True)
with open(path('good.ico'), 'rb') as f:
    good_ico = f.read()
fixtures = {
    'text.ico': b'not an icon at all, just some text\n',
    'truncated.ico': good_ico[:40],                      # directory promises more
    'cursor.ico': b'\0\0\2\0' + good_ico[4:],            # type 2: a cursor file
    'no-images.ico': b'\0\0\1\0\0\0' + b'\0' * 16,
    'png-renamed.ico': b'\x89PNG\r\n\x1a\n' + b'\0' * 64,
    'bad-image.ico': good_ico[:6 + 16 * 4] + b'\xff' * (len(good_ico) - 6 - 16 * 4),
    'cert.pfx': bytes.fromhex('3082') + b'\0' * 30,      # DER: starts as a SEQUENCE
    'cert.pem': b'-----BEGIN CERTIFICATE-----\n',
    'content.bin': b'data',
}
for name, data in fixtures.items():
    with open(path(name), 'wb') as f:
        f.write(data)
os.makedirs(path('a-directory'))

OK = None
# (setting, value, None when accepted / a phrase the refusal must hold)
CASES = [
    ('UPDATER_VERSION', '2.3.4.5', OK),
    ('UPDATER_VERSION', '0.0.0.0', OK),
    ('UPDATER_VERSION', '65535.65535.65535.65535', OK),
    ('UPDATER_VERSION', '1.2.3', 'not four numbers'),
    ('UPDATER_VERSION', '1.2.3.4.5', 'not four numbers'),
    ('UPDATER_VERSION', '1.2.3.x', 'not four numbers'),
    ('UPDATER_VERSION', '1.2.-3.4', 'not four numbers'),
    ('UPDATER_VERSION', ' 1.2.3.4', 'not four numbers'),
    ('UPDATER_VERSION', '1.2.3.65536', 'outside 0 to 65535'),
    ('UPDATER_VERSION', '1.2.3.0000065536', 'outside 0 to 65535'),
    ('UPDATER_VERSION', '99999999999999999999.0.0.0', 'outside 0 to 65535'),
    ('UPDATER_COMPANY', 'ソフト工房', OK),
    ('UPDATER_COMPANY', '', 'is empty'),
    ('UPDATER_PRODUCT', '', 'is empty'),
    ('UPDATER_DESCRIPTION', '', 'is empty'),
    ('UPDATER_COPYRIGHT', '', OK),
    ('UPDATER_COPYRIGHT', '(C) 2026 "Maker" \\ ソ', OK),
    ('UPDATER_PRODUCT_TITLE', '', 'is empty'),
    ('UPDATER_MAKER_KEY', '', 'is empty'),
    ('UPDATER_DIR_VALUE', '', 'is empty'),
    ('UPDATER_FILE_NAME', '', 'is empty'),
    ('UPDATER_MUTEX', '', 'is empty'),
    # Code page 932 has no such characters.
    ('UPDATER_PRODUCT', 'a♥b', 'code page 932'),
    ('UPDATER_DESCRIPTION', 'Ünïcödé', 'code page 932'),
    ('UPDATER_PRODUCT_TITLE', '游戏', 'code page 932'),
    ('UPDATER_FILE_NAME', 'data😀.bin', 'code page 932'),
    ('UPDATER_MUTEX', 'ﬁ', 'code page 932'),
    ('UPDATER_COPYRIGHT', '© 2026', 'code page 932'),
    ('UPDATER_COMPANY', 'a\tb', 'control character'),
    ('UPDATER_DIR_VALUE', 'Game\nDir', 'control character'),
    # File names.
    ('UPDATER_FILE_NAME', 'ソフト.mbl', OK),
    ('UPDATER_FILE_NAME', 'data;v2.bin', OK),
    ('UPDATER_FILE_NAME', 'sub/file.bin', 'path separator'),
    ('UPDATER_FILE_NAME', 'sub\\file.bin', 'path separator'),
    ('UPDATER_FILE_NAME', '..\\file.bin', 'path separator'),
    ('UPDATER_FILE_NAME', 'C:file.bin', 'forbids'),
    ('UPDATER_FILE_NAME', 'a?b', 'forbids'),
    ('UPDATER_FILE_NAME', 'a*b', 'forbids'),
    ('UPDATER_FILE_NAME', 'a<b>', 'forbids'),
    ('UPDATER_FILE_NAME', 'a|b', 'forbids'),
    ('UPDATER_FILE_NAME', 'a"b', 'forbids'),
    ('UPDATER_FILE_NAME', 'file.', 'dot or a space'),
    ('UPDATER_FILE_NAME', 'file ', 'dot or a space'),
    ('UPDATER_FILE_NAME', '..', 'dot or a space'),
    ('UPDATER_FILE_NAME', 'CON', 'reserves'),
    ('UPDATER_FILE_NAME', 'nul.txt', 'reserves'),
    ('UPDATER_FILE_NAME', 'Com1.bin', 'reserves'),
    ('UPDATER_FILE_NAME', 'lpt9', 'reserves'),
    ('UPDATER_FILE_NAME', 'CONSOLE.bin', OK),
    # Registry names and the mutex.
    ('UPDATER_MAKER_KEY', 'Soft\\Kobo', OK),
    ('UPDATER_MAKER_KEY', '\\Kobo', 'empty key name'),
    ('UPDATER_MAKER_KEY', 'Kobo\\', 'empty key name'),
    ('UPDATER_MAKER_KEY', 'Soft\\\\Kobo', 'empty key name'),
    ('UPDATER_PRODUCT_TITLE', 'a\\b', 'backslash'),
    ('UPDATER_DIR_VALUE', 'Install\\Dir', OK),
    ('UPDATER_MUTEX', 'Global\\MAKER_SETUP', OK),
    ('UPDATER_MUTEX', 'Local\\MAKER_SETUP', OK),
    ('UPDATER_MUTEX', 'MAKER\\SETUP', 'backslash'),
    ('UPDATER_MUTEX', 'Global\\', 'only a namespace'),
    # Files.
    ('UPDATER_ICON', path('good.ico'), OK),
    ('UPDATER_ICON', path('missing.ico'), 'no such file'),
    ('UPDATER_ICON', path('a-directory'), 'is a directory'),
    ('UPDATER_ICON', path('text.ico'), 'not an ICO file'),
    ('UPDATER_ICON', path('truncated.ico'), 'not an ICO file'),
    ('UPDATER_ICON', path('cursor.ico'), 'not an ICO file'),
    ('UPDATER_ICON', path('no-images.ico'), 'not an ICO file'),
    ('UPDATER_ICON', path('png-renamed.ico'), 'not an ICO file'),
    ('UPDATER_ICON', path('bad-image.ico'), 'not an ICO file'),
    ('UPDATER_CONTENT', path('content.bin'), OK),
    ('UPDATER_CONTENT', path('missing.bin'), 'no such file'),
    ('UPDATER_CONTENT', path('a-directory'), 'is a directory'),
    ('UPDATER_SIGN_CERT', path('cert.pfx'), OK),
    ('UPDATER_SIGN_CERT', path('cert.pem'), 'not a PKCS#12'),
    ('UPDATER_SIGN_CERT', path('missing.pfx'), 'no such file'),
    ('UPDATER_SIGN_TIMESTAMP', 'ftp://time.example', 'not an http'),
    ('UPDATER_SIGN_TIMESTAMP', 'http://time.example', 'UPDATER_SIGN_CERT is not'),
]


def run(defines):
    # Through a script rather than -D, which trims the spaces around a value.
    script = path('case.cmake')
    with open(script, 'w', encoding='utf-8') as f:
        f.write('cmake_minimum_required(VERSION 3.25)\n')
        for name, value in defines:
            f.write('set(%s [==[%s]==])\n' % (name, value))
        f.write('include([==[%s]==])\n' % module)
    command = [cmake, '-P', script]
    result = subprocess.run(command, cwd=work, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            text=True)
    # The message, without the call stack's lines.
    return result.returncode, '\n'.join(result.stdout.strip().splitlines()[:12])


failures = []
status, output = run([])
if status != 0:
    failures.append('the defaults are refused:\n' + output)
for setting, value, phrase in CASES:
    status, output = run([(setting, value)])
    label = '%s=%r' % (setting, value)
    if phrase is OK:
        if status != 0:
            failures.append('%s: refused, expected accepted:\n%s' % (label, output))
    elif status == 0:
        failures.append('%s: accepted, expected refused (%s)' % (label, phrase))
    elif setting + ':' not in output or phrase not in output:
        failures.append('%s: refused without naming %s and "%s":\n%s' %
                        (label, setting, phrase, output))

# A timestamp server goes with a certificate.
status, output = run([('UPDATER_SIGN_CERT', path('cert.pfx')),
                      ('UPDATER_SIGN_TIMESTAMP', 'https://time.example/tsa')])
if status != 0:
    failures.append('certificate with timestamp server: refused:\n' + output)

# Every refusal is reported, not only the first.
status, output = run([('UPDATER_VERSION', '1'), ('UPDATER_FILE_NAME', 'a/b')])
if status == 0 or 'UPDATER_VERSION:' not in output or 'UPDATER_FILE_NAME:' not in output:
    failures.append('two bad settings: not both reported:\n' + output)

for failure in failures:
    print('FAIL ' + failure)
print('%d cases, %d failed' % (len(CASES) + 3, len(failures)))
sys.exit(1 if failures else 0)
