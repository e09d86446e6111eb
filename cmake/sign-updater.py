#!/usr/bin/env python3
"""Signs a built program with osslsigncode and verifies the signature.

usage: sign-updater.py [--osslsigncode PATH] [--openssl PATH] [--timestamp URL] EXE CERT.pfx

The certificate's password comes from the environment variable
UPDATER_SIGN_PASSWORD, and only from there. It is handed to openssl and
osslsigncode in a file that only we can read (mode 0600, in a private
directory made for this run and removed afterwards), never on a command line,
where every user sees it in the process list, and it is never printed.

EXE is replaced by its signed form only once that form has been verified
against the certificate (its own chain, and the system's trusted roots). On
any failure EXE is removed, so that no unsigned program is taken for the
build's product, and the exit code is 1.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

PASSWORD_VARIABLE = 'UPDATER_SIGN_PASSWORD'
SYSTEM_ROOTS = '/etc/ssl/certs/ca-certificates.crt'


class Failure(Exception):
    pass


def run(command, what):
    result = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True, errors='replace')
    if result.returncode != 0:
        raise Failure(f'{what}\n{result.stdout.strip()}')
    return result.stdout


def sign(args, private):
    password = os.environb.get(PASSWORD_VARIABLE.encode())
    if password is None:
        raise Failure(f'{PASSWORD_VARIABLE} is not set; it holds the password of {args.cert} '
                      '(set it empty for a certificate without one)')
    password_file = os.path.join(private, 'password')
    fd = os.open(password_file, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
    with os.fdopen(fd, 'wb') as f:
        f.write(password)

    # The certificates alone, to verify against; this also tells a wrong
    # password apart from a failure of the signing itself.
    chain = os.path.join(private, 'chain.pem')
    try:
        run([args.openssl, 'pkcs12', '-in', args.cert, '-nokeys', '-passin',
             'file:' + password_file, '-out', chain], 'openssl could not read it')
    except Failure as e:
        raise Failure(f'cannot open {args.cert} with the password in {PASSWORD_VARIABLE}: '
                      f'the password is wrong, or the file is not a PKCS#12 certificate '
                      f'({str(e).splitlines()[-1] if str(e).splitlines() else ""})')
    trusted = os.path.join(private, 'trusted.pem')
    with open(trusted, 'wb') as out:
        for source in (chain, SYSTEM_ROOTS):
            if os.path.exists(source):
                with open(source, 'rb') as f:
                    out.write(f.read())

    signed = args.exe + '.signed'
    try:
        command = [args.osslsigncode, 'sign', '-pkcs12', args.cert, '-readpass', password_file,
                   '-h', 'sha256', '-in', args.exe, '-out', signed]
        if args.timestamp:
            command += ['-ts', args.timestamp]
        run(command, f'osslsigncode could not sign {args.exe}:')
        verify = [args.osslsigncode, 'verify', '-CAfile', trusted, '-in', signed]
        if args.timestamp:
            verify += ['-TSA-CAfile', SYSTEM_ROOTS]
        run(verify, f'the signed {os.path.basename(args.exe)} does not verify:')
        shutil.copymode(args.exe, signed)
        os.replace(signed, args.exe)
    finally:
        if os.path.exists(signed):
            os.remove(signed)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--osslsigncode', default='osslsigncode')
    parser.add_argument('--openssl', default='openssl')
    parser.add_argument('--timestamp', default='')
    parser.add_argument('exe')
    parser.add_argument('cert')
    args = parser.parse_args()
    private = tempfile.mkdtemp(prefix='updater-sign-')
    try:
        sign(args, private)
    except (Failure, OSError) as e:
        if os.path.exists(args.exe):
            os.remove(args.exe)
        print(f'signing {args.exe} failed: {e}\n{args.exe} was removed.', file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(private, ignore_errors=True)
    print(f'{os.path.basename(args.exe)}: signed with {args.cert} and verified')
    return 0


if __name__ == '__main__':
    sys.exit(main())
