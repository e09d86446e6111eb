#!/usr/bin/python3
"""The largest payload an updater can carry, tried for real: the largest
random content mkupdater accepts installs under Wine, and one byte more is
refused before anything is written.

    limit_test.py MKUPDATER STUB DRIVE.exe WORKDIR

MKUPDATER is the host's, STUB the win32 build's update-stub.exe, DRIVE.exe the
test driver that presses the start button. The limit is the one
`mkupdater --show STUB` prints; random content (the worst case, which packs
to a little more than itself) is probed until a size is accepted and the next
one refused. Needs about 6 GB of disk in WORKDIR and 4 GB of memory (the
content and the updater, in mkupdater); takes a few minutes. Prints the
figures; exit 0 when every check holds.
"""
import hashlib
import importlib.machinery
import importlib.util
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.realpath(__file__))))
MKUPDATER, STUB, DRIVE, WORK = (os.path.abspath(a) for a in sys.argv[1:5])
# The product's own names, given as every maker gives them: none comes from the stub.
NAMES = ["--product-version", "1.0.0.0", "--product-title", "クォルリス", "--maker-key", "Talvane",
         "--dir-value", "GameDir", "--file-name", "zq_scr2.mbl", "--mutex", "QRV_SETUP"]

BLOCK = 1 << 20
SEED = 19


def try_updater():
    """scripts/try-updater, whose prefix and driver runs this test shares."""
    path = os.path.join(ROOT, 'scripts', 'try-updater')
    loader = importlib.machinery.SourceFileLoader('try_updater', path)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader('try_updater', loader))
    loader.exec_module(module)
    return module


def block(index):
    """Block `index` of the content: random, and the same on every run."""
    return random.Random(SEED * 1000003 + index).randbytes(BLOCK)


def resize(path, size):
    """The content file made `size` bytes long: cut, or grown with its own
    blocks, so that each size is a prefix of the same random stream."""
    have = os.path.getsize(path) if os.path.exists(path) else 0
    with open(path, 'r+b' if have else 'wb') as f:
        if size <= have:
            f.truncate(size)
            return
        f.truncate(have - have % BLOCK)
        f.seek(0, os.SEEK_END)
        at = f.tell()
        while at < size:
            piece = block(at // BLOCK)[:size - at]
            f.write(piece)
            at += len(piece)


def digest(path):
    h = hashlib.sha256()
    with open(path, 'rb') as f:
        for piece in iter(lambda: f.read(16 * BLOCK), b''):
            h.update(piece)
    return h.hexdigest()


def run(content, out):
    """mkupdater's run: exit status, stdout, stderr, seconds, peak KiB."""
    with tempfile.TemporaryFile('w+') as stdout, tempfile.TemporaryFile('w+') as stderr:
        start = time.monotonic()
        child = subprocess.Popen([MKUPDATER, '--stub', STUB, '-f', *NAMES, content, out],
                                 stdout=stdout, stderr=stderr)
        _, status, usage = os.wait4(child.pid, 0)
        seconds = time.monotonic() - start
        child.returncode = os.waitstatus_to_exitcode(status)
        stdout.seek(0)
        stderr.seek(0)
        return child.returncode, stdout.read(), stderr.read(), seconds, usage.ru_maxrss


def packed(stdout):
    match = re.search(r'^packed: +(\d+) bytes', stdout, re.M)
    return int(match.group(1)) if match else None


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    failures = []
    shown = subprocess.run([MKUPDATER, '--show', STUB], capture_output=True, text=True)
    match = re.search(r'^payload limit: (\d+) bytes', shown.stdout, re.M)
    if not match:
        sys.exit('limit_test: mkupdater --show STUB printed no payload limit:\n' + shown.stdout)
    limit = int(match.group(1))

    content = os.path.join(WORK, 'content.bin')
    outs = os.path.join(WORK, 'out')
    os.makedirs(outs)
    exe = os.path.join(outs, 'update.exe')
    # Random content packs into literal runs of 40 bytes with a token byte
    # and an eighth of a flag byte each: a first guess just below the limit.
    accepted, refused = None, None  # (size, packed, run)
    size = int((limit - 16) * 40 / 41.125) - 4096
    probes = 0
    while True:
        probes += 1
        resize(content, size)
        result = run(content, exe)
        code, stdout, stderr = result[:3]
        print('probe %d: %d bytes of content: exit %d%s' %
              (probes, size, code, ', packed %d' % packed(stdout) if code == 0 else ''),
              flush=True)
        if code == 0:
            accepted = (size, packed(stdout), result)
        elif 'more than the %d bytes' % limit in stderr:
            refused = (size, int(re.search(r'the payload is (\d+) bytes', stderr).group(1)), result)
        else:
            sys.exit('limit_test: mkupdater failed otherwise: exit %d: %s' % (code, stderr))
        if accepted and refused and refused[0] == accepted[0] + 1:
            break
        if accepted and refused:
            size = (accepted[0] + refused[0]) // 2
        elif accepted:
            # Each further byte of random content adds about 1.03 bytes.
            size = accepted[0] + max(1, int((limit - accepted[1]) / 1.03) + 1)
        else:
            size = refused[0] - max(1, int((refused[1] - limit) / 1.03) + 1)
    largest, largest_packed, made = accepted
    first_refused, refused_packed, refusal = refused

    # The refused run: exit 1, the limit and the payload's size named, and
    # nothing written, not even a temporary.
    if os.path.exists(exe):
        os.remove(exe)
    resize(content, first_refused)
    before = sorted(os.listdir(outs))
    code, _, stderr, _, _ = run(content, exe)
    if code != 1 or str(limit) not in stderr or str(refused_packed) not in stderr:
        failures.append('%d bytes: exit %d, expected 1 naming %d and %d: %s' %
                        (first_refused, code, limit, refused_packed, stderr))
    if sorted(os.listdir(outs)) != before:
        failures.append('the refused run left %s' % sorted(set(os.listdir(outs)) - set(before)))

    # The accepted one, made again, installs under Wine.
    resize(content, largest)
    code, stdout, stderr, seconds, peak = run(content, exe)
    if code != 0 or packed(stdout) != largest_packed:
        failures.append('%d bytes: made again: exit %d: %s' % (largest, code, stderr))
    # Its identity, as mkupdater --show reads it, from a small updater made
    # with the same options: reading the large one would hold it thrice.
    tu = try_updater()
    small = os.path.join(WORK, 'small')
    resize(small, BLOCK)
    if run(small, small + '.exe')[0] != 0:
        sys.exit('limit_test: mkupdater cannot make a small updater')
    fields, _ = tu.show(MKUPDATER, small + '.exe')
    prefix = tempfile.mkdtemp(prefix='updater-big.', dir=WORK)
    try:
        _, written = tu.make_installation(prefix, fields, True)
        start = time.monotonic()
        status = tu.run_driven(prefix, exe, fields, True, DRIVE, None, WORK)
        install = time.monotonic() - start
        same = os.path.exists(written) and os.path.getsize(written) == largest and \
            digest(written) == digest(content)
    finally:
        shutil.rmtree(prefix, ignore_errors=True)
    if status != 0 or not same:
        failures.append('the largest updater (%d bytes of content) under Wine: exit %s, the '
                        'file %s' % (largest, status, 'exact' if same else 'NOT the content'))

    print('limit:     %d bytes of payload (mkupdater --show of the stub)' % limit)
    print('accepted:  %d bytes of random content, packed %d; mkupdater %.1f s, peak %d MiB' %
          (largest, largest_packed, seconds, peak // 1024))
    print('refused:   %d bytes of random content, packed %d: exit 1, nothing written' %
          (first_refused, refused_packed))
    print('installed: under Wine in %.1f s, exit %s, %s' %
          (install, status, 'the file exact' if same else 'the file WRONG'))
    print('probes:    %d runs of mkupdater to find the edge' % probes)
    for failure in failures:
        print('FAIL ' + failure)
    shutil.rmtree(WORK, ignore_errors=True)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
