#!/usr/bin/env python3
"""How the signing step handles the certificate's password.

usage: sign_password_test.py SIGN_SCRIPT EXE OPENSSL OSSLSIGNCODE WORKDIR

The tools the step runs are replaced by wrappers that record their command
lines, and the mode of the password file they are handed, before running the
real tools. Then, for the right password, a wrong one and none:
- the password is on no command line and in no output;
- the password file was readable by us alone (0600, in a 0700 directory)
  and is gone afterwards;
- the right password signs: the program verifies against the certificate;
- a wrong or missing password fails with a message naming
  UPDATER_SIGN_PASSWORD, and leaves no program (signed or not) behind.
"""
import glob
import os
import shutil
import stat
import subprocess
import sys

sign_script, exe, openssl, osslsigncode, work = sys.argv[1:6]
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
PASSWORD = 'pw-Sekret-4711'
failures = []


def path(name):
    return os.path.join(work, name)


# A throwaway certificate.
env = dict(os.environ, MAKE_PASSWORD=PASSWORD)
subprocess.run([openssl, 'req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '2',
                '-subj', '/CN=Password Test', '-keyout', path('key.pem'), '-out', path('cert.pem')],
               check=True, capture_output=True)
subprocess.run([openssl, 'pkcs12', '-export', '-inkey', path('key.pem'), '-in', path('cert.pem'),
                '-out', path('cert.pfx'), '-passout', 'env:MAKE_PASSWORD'],
               check=True, capture_output=True, env=env)

# Wrappers: log the command line and the password file's and directory's
# modes, then run the real tool.
log = path('calls.log')
wrapper = '''#!/bin/sh
echo "argv: $*" >>"{log}"
prev=
for arg in "$@"; do
    case $prev in
    -readpass) f=$arg ;;
    -passin) f=${{arg#file:}} ;;
    *) f= ;;
    esac
    if [ -n "$f" ]; then
        echo "file: $f $(stat -c %a "$f") dir $(stat -c %a "$(dirname "$f")")" >>"{log}"
    fi
    prev=$arg
done
exec "{real}" "$@"
'''
for name, real in (('openssl', openssl), ('osslsigncode', osslsigncode)):
    with open(path(name), 'w') as f:
        f.write(wrapper.format(log=log, real=real))
    os.chmod(path(name), 0o755)


def sign(password):
    target = path('update.exe')
    shutil.copy(exe, target)
    if os.path.exists(log):
        os.remove(log)
    env = dict(os.environ)
    env.pop('UPDATER_SIGN_PASSWORD', None)
    if password is not None:
        env['UPDATER_SIGN_PASSWORD'] = password
    result = subprocess.run([sys.executable, sign_script, '--openssl', path('openssl'),
                             '--osslsigncode', path('osslsigncode'), target, path('cert.pfx')],
                            env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    calls = open(log).read() if os.path.exists(log) else ''
    return result.returncode, result.stdout, calls, target


for label, password in (('right password', PASSWORD), ('wrong password', 'not-' + PASSWORD),
                        ('no password', None)):
    status, output, calls, target = sign(password)
    if PASSWORD in output or PASSWORD in calls.replace('file:', ''):
        failures.append('%s: the password was shown or on a command line:\n%s%s' %
                        (label, output, calls))
    files = [line.split()[1:] for line in calls.splitlines() if line.startswith('file:')]
    for name, mode, _, dir_mode in files:
        if mode != '600' or dir_mode != '700':
            failures.append('%s: password file %s had mode %s in a directory of mode %s' %
                            (label, name, mode, dir_mode))
        if os.path.exists(name) or os.path.exists(os.path.dirname(name)):
            failures.append('%s: password file %s is still there' % (label, name))
    leftovers = glob.glob(target + '?*')
    if leftovers:
        failures.append('%s: left %s behind' % (label, leftovers))
    if label == 'right password':
        if status != 0:
            failures.append('right password: signing failed:\n' + output)
        if not files:
            failures.append('right password: no password file was handed to the tools')
        verify = subprocess.run([osslsigncode, 'verify', '-CAfile', path('cert.pem'), '-in',
                                 target], capture_output=True, text=True)
        if verify.returncode != 0:
            failures.append('right password: the result does not verify:\n' + verify.stdout)
    else:
        if status == 0:
            failures.append('%s: signing succeeded' % label)
        if 'UPDATER_SIGN_PASSWORD' not in output:
            failures.append('%s: the message does not name UPDATER_SIGN_PASSWORD:\n%s' %
                            (label, output))
        if os.path.exists(target):
            failures.append('%s: %s is still there' % (label, target))

for failure in failures:
    print('FAIL ' + failure)
print('3 cases, %d failures' % len(failures))
sys.exit(1 if failures else 0)
