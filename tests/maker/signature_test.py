#!/usr/bin/env python3
"""The signature of a signed build, checked with osslsigncode.

usage: signature_test.py OSSLSIGNCODE SIGNED.exe UNSIGNED.exe CERT.pem SUBJECT WORKDIR

- SIGNED verifies against CERT (the throwaway certificate it was signed
  with), and names SUBJECT as its signer;
- UNSIGNED (the default build) carries no signature;
- a copy of SIGNED with one byte flipped fails, wherever the byte is: in the
  headers, the code, the payload resource, the last byte before the
  signature.
"""
import os
import shutil
import subprocess
import sys

import pefile

osslsigncode, signed, unsigned, cert, subject, work = sys.argv[1:7]
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
failures = []


def verify(path):
    result = subprocess.run([osslsigncode, 'verify', '-CAfile', cert, '-in', path],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                            errors='replace')
    return result.returncode, result.stdout


status, output = verify(signed)
if status != 0 or 'Signature verification: ok' not in output:
    failures.append('the signed exe does not verify:\n' + output)
if subject not in output:
    failures.append('the signer is not %s:\n%s' % (subject, output))

status, output = verify(unsigned)
if status == 0:
    failures.append('the unsigned exe verifies:\n' + output)

pe = pefile.PE(signed, fast_load=True)
security = pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY['IMAGE_DIRECTORY_ENTRY_SECURITY']]
text = next(s for s in pe.sections if s.Name.rstrip(b'\0') == b'.text')
rsrc = next(s for s in pe.sections if s.Name.rstrip(b'\0') == b'.rsrc')
pe.close()
places = {
    'the PE signature': pefile.PE(signed, fast_load=True).DOS_HEADER.e_lfanew + 1,
    'the code': text.PointerToRawData + text.SizeOfRawData // 2,
    'the resources': rsrc.PointerToRawData + rsrc.SizeOfRawData // 2,
    'the last byte before the signature': security.VirtualAddress - 1,
    'the signature itself': security.VirtualAddress + security.Size // 2,
}
with open(signed, 'rb') as f:
    original = f.read()
for where, offset in places.items():
    damaged = bytearray(original)
    damaged[offset] ^= 0x01
    path = os.path.join(work, 'flipped.exe')
    with open(path, 'wb') as f:
        f.write(damaged)
    status, output = verify(path)
    if status == 0:
        failures.append('a byte flipped in %s (offset %d) still verifies:\n%s' %
                        (where, offset, output))

for failure in failures:
    print('FAIL ' + failure)
print('%d checks, %d failures' % (2 + len(places), len(failures)))
sys.exit(1 if failures else 0)
