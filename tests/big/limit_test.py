#!/usr/bin/python3
"""The largest payload an updater can carry, tried for real: the largest
random content mkupdater accepts installs under Wine, and one byte more is
refused before anything is written; the Windows kit's mkupdater.exe, under
Wine, makes and shows that largest updater as the Linux one does.

    limit_test.py MKUPDATER MKUPDATER.exe STUB DRIVE.exe WORKDIR

MKUPDATER is the host's, MKUPDATER.exe the kit's 64-bit Windows one (run by
cmake/wine-run), STUB the win32 build's update-stub.exe, DRIVE.exe the test
driver that presses the start button. The limit is the one
`mkupdater --show STUB` prints; random content (the worst case, which packs
to a little more than itself) is probed with the host's mkupdater until a
size is accepted and the next one refused. At that edge mkupdater.exe must
refuse the one and make the other, byte for byte the host's updater, and its
`--show` must find that updater sound; the updater mkupdater.exe made is the
one installed under Wine. Needs about 6 GB of disk in WORKDIR and 4 GB of
memory (the content and the updater, in mkupdater); takes some minutes. Prints the figures; exit 0 when every check holds.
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
MKUPDATER, MKUPDATER_EXE, STUB, DRIVE, WORK = (os.path.abspath(a) for a in sys.argv[1:6])
WINE_RUN = os.path.join(ROOT, 'cmake', 'wine-run')
# The two tools, as the commands that start them.
LINUX = [MKUPDATER]
WINDOWS = [WINE_RUN, MKUPDATER_EXE]
BLOCK = 1 << 20
SEED = 19
# Every name given, as a maker must.
NAMES = ['--product-version', '1.0.0.0', '--product-title', '大容量', '--maker-key', 'LimitTest',
         '--dir-value', 'GameDir', '--file-name', 'big.bin', '--mutex', 'LIMIT_TEST']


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


def run(content, out, tool=LINUX):
    """mkupdater's run, with `tool`: exit status, stdout, stderr, seconds, peak
    KiB. In WORK, with the names relative to it, which the Windows tool takes
    as they are."""
    return run_tool(tool, ['--stub', os.path.relpath(STUB, WORK), *NAMES, '-f',
                           os.path.relpath(content, WORK), os.path.relpath(out, WORK)])


def run_tool(tool, args):
    """`tool` with `args` in WORK: exit status, stdout, stderr, seconds, peak KiB
    (of the process and what it waited for: under Wine, the program)."""
    with tempfile.TemporaryFile('w+') as stdout, tempfile.TemporaryFile('w+') as stderr:
        start = time.monotonic()
        child = subprocess.Popen(tool + args, cwd=WORK, stdout=stdout, stderr=stderr)
        _, status, usage = os.wait4(child.pid, 0)
        seconds = time.monotonic() - start
        child.returncode = os.waitstatus_to_exitcode(status)
        stdout.seek(0)
        stderr.seek(0)
        return child.returncode, stdout.read(), stderr.read(), seconds, usage.ru_maxrss


def refused_cleanly(tool, name, content, exe, size, limit, payload, failures):
    """`size` bytes of content refused by `tool`: exit 1, the limit and the
    payload's size named, and nothing written, not even a temporary."""
    if os.path.exists(exe):
        os.remove(exe)
    resize(content, size)
    before = sorted(os.listdir(os.path.dirname(exe)))
    code, _, stderr, _, _ = run(content, exe, tool)
    if code != 1 or str(limit) not in stderr or str(payload) not in stderr:
        failures.append('%s, %d bytes: exit %d, expected 1 naming %d and %d: %s' %
                        (name, size, code, limit, payload, stderr))
    left = sorted(set(os.listdir(os.path.dirname(exe))) - set(before))
    if left:
        failures.append('%s: the refused run left %s' % (name, left))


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

    refused_cleanly(LINUX, 'mkupdater', content, exe, first_refused, limit, refused_packed,
                    failures)
    refused_cleanly(WINDOWS, 'mkupdater.exe', content, exe, first_refused, limit, refused_packed,
                    failures)

    # The accepted one, made again by each tool: the same bytes.
    resize(content, largest)
    code, stdout, stderr, seconds, peak = run(content, exe)
    if code != 0 or packed(stdout) != largest_packed:
        failures.append('mkupdater, %d bytes: made again: exit %d: %s' % (largest, code, stderr))
    linux_digest = digest(exe) if os.path.exists(exe) else None
    if os.path.exists(exe):
        os.remove(exe)
    code, stdout, stderr, windows_seconds, windows_peak = run(content, exe, WINDOWS)
    if code != 0 or packed(stdout) != largest_packed:
        failures.append('mkupdater.exe, %d bytes: exit %d: %s' % (largest, code, stderr))
    same_exe = linux_digest is not None and os.path.exists(exe) and digest(exe) == linux_digest
    if not same_exe:
        failures.append('mkupdater.exe made another updater than mkupdater')

    # mkupdater.exe --show of it: sound, its check record the content's.
    code, stdout, stderr, show_seconds, show_peak = run_tool(
        WINDOWS, ['--show', os.path.relpath(exe, WORK)])
    record = re.search(r'^check record: \w+, (\d+) bytes', stdout, re.M)
    sound = code == 0 and record is not None and int(record.group(1)) == largest and \
        re.search(r'^decodes: yes', stdout, re.M) is not None
    if not sound:
        failures.append('mkupdater.exe --show of the largest updater: exit %d:\n%s%s' %
                        (code, stdout, stderr))

    # Its identity, as mkupdater --show reads it, from a small updater made
    # with the same options; the updater mkupdater.exe made installs under
    # Wine.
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
    print('windows:   mkupdater.exe %.1f s, peak %d MiB, %s; its --show %.1f s, peak %d MiB, %s' %
          (windows_seconds, windows_peak // 1024, 'the same exe' if same_exe else 'ANOTHER exe',
           show_seconds, show_peak // 1024, 'sound' if sound else 'NOT sound'))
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
