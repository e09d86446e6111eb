#!/usr/bin/env python3
"""cmake/wine-run gives each program a prefix of the program's own
architecture: the kit's 64-bit tools a win64 prefix, the 32-bit programs
(the updater and its tests) a win32 one, as before.

usage: wine_run_test.py WINE_RUN PROGRAM64.exe PROGRAM32.exe WORKDIR

PROGRAM64.exe is paypack.exe (the kit-tools build's), PROGRAM32.exe a 32-bit
console program that takes --gtest_list_tests (a test program of
tests/win32). Each run keeps its prefix (WINE_RUN_KEEP), whose registry says
which architecture Wine made it with. The 64-bit program must also be
wine-run's own child, which a signal reaches (Wine's 32-bit loader hands it
on to another process through start.exe), and get its standard input and
its exit code through wine-run. It runs with a fixed address layout, its
heap clear of where Wine maps the shared user data, and the session's
services write their messages elsewhere than into its standard error.
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.realpath(__file__)), '..', 'cli'))
import cli_runner  # noqa: E402  (how the tools' tests find and signal the program)

wine_run, program64, program32, work = sys.argv[1:5]
failures = []


def run(args, env=None, stdin=b''):
    return subprocess.run([wine_run, *args], input=stdin, capture_output=True, timeout=300,
                          env=dict(os.environ, **(env or {})))


def architecture(prefix):
    """The architecture Wine made `prefix` with: the "#arch=" line of its
    system.reg."""
    try:
        with open(os.path.join(prefix, 'system.reg'), errors='replace') as f:
            match = re.search(r'^#arch=(\w+)$', f.read(), re.M)
    except OSError:
        return None
    return match.group(1) if match else None


def kept(result):
    """The prefix a WINE_RUN_KEEP run reports on stderr."""
    match = re.search(rb'^wine-run: kept prefix (.+)$', result.stderr, re.M)
    return match.group(1).decode() if match else None


shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)

# A fresh prefix from each architecture's template.
for program, args, want in [(program64, ['--version'], 'win64'),
                            (program32, ['--gtest_list_tests'], 'win32')]:
    result = run([program, *args], {'WINE_RUN_KEEP': '1'})
    prefix = kept(result)
    got = architecture(prefix) if prefix else None
    if result.returncode != 0 or got != want:
        failures.append('%s: exit %d, in a %s prefix, expected %s:\n%s' %
                        (os.path.basename(program), result.returncode, got, want,
                         result.stderr.decode(errors='replace')))
    if prefix and prefix.startswith('/tmp/'):
        shutil.rmtree(prefix, ignore_errors=True)

# The 64-bit program's standard input, exit code and output are its own.
result = run([program64, 'info', '-'], stdin=b'abc')
if result.returncode != 1 or b'3 bytes' not in result.stderr:
    failures.append('paypack.exe info - of 3 bytes on stdin: exit %d, %r' %
                    (result.returncode, result.stderr))
result = run([program64, '--no-such-option'])
if result.returncode != 2:
    failures.append('paypack.exe --no-such-option: exit %d, expected 2' % result.returncode)

# The 64-bit program is wine-run's child: killed, wine-run reports it so
# (137). It waits on its standard input, left open, meanwhile.
waiting = subprocess.Popen([wine_run, program64, 'test', '-'], stdin=subprocess.PIPE,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
deadline = time.monotonic() + 60
while (child := cli_runner.windows_process(waiting.pid, program64)) is None and \
        waiting.poll() is None and time.monotonic() < deadline:
    time.sleep(0.05)

def heap_start(pid):
    """Where the brk heap of process `pid` begins, or None."""
    with open('/proc/%d/maps' % pid) as f:
        for line in f:
            if line.rstrip().endswith('[heap]'):
                return int(line.split('-')[0], 16)
    return None


# Its heap lies right above Wine's loader (0x7d000000), clear of the shared
# user data that Wine maps at 0x7ffe0000: where the address space is laid out
# at random, one 64-bit start in a few thousand finds its heap there and dies
# without a word.
if child is not None and subprocess.run(['setarch', os.uname().machine, '-R', 'true'],
                                        capture_output=True).returncode == 0:
    with open('/proc/%d/personality' % child) as f:
        personality = int(f.read(), 16)
    heap = heap_start(child)
    if not personality & 0x0040000 or heap is None or heap >= 0x7f000000:
        failures.append('paypack.exe runs with its address space at random (personality %#x, '
                        'heap at %s): its heap may take the shared user data\'s place' %
                        (personality, hex(heap) if heap is not None else None))


def session_services(pid):
    """The session's service processes beside process `pid`: those with its
    WINEPREFIX whose command line names services.exe or winedevice.exe."""
    def prefix_of(p):
        with open('/proc/%s/environ' % p, 'rb') as f:
            for entry in f.read().split(b'\0'):
                if entry.startswith(b'WINEPREFIX='):
                    return entry
        return None
    own = prefix_of(pid)
    found = []
    for entry in os.listdir('/proc'):
        if not entry.isdigit() or int(entry) == pid:
            continue
        try:
            with open('/proc/%s/cmdline' % entry, 'rb') as f:
                command = f.read().lower()
            if (b'services.exe' in command or b'winedevice.exe' in command) and \
                    prefix_of(entry) == own:
                found.append(int(entry))
        except OSError:
            continue
    return found


# The services write their own messages (a driver host that crashed while
# the session started, say) to a log of the run, never into the program's
# standard error.
if child is not None:
    services = session_services(child)
    program_stderr = os.readlink('/proc/%d/fd/2' % child)
    into_program = [pid for pid in services if os.readlink('/proc/%d/fd/2' % pid) == program_stderr]
    if not services or into_program:
        failures.append('the session\'s services (%d found) write into the program\'s standard '
                        'error %s: %s' % (len(services), program_stderr, into_program))
if child is None:
    failures.append('paypack.exe is no child of wine-run')
    waiting.kill()
else:
    os.kill(child, signal.SIGKILL)
waiting.wait(timeout=60)
waiting.stdin.close()
if child is not None and waiting.returncode != 128 + signal.SIGKILL:
    failures.append('paypack.exe killed: wine-run exit %d, expected %d' %
                    (waiting.returncode, 128 + signal.SIGKILL))

# A WINE_RUN_PREFIX that does not exist is made for its first program; once
# there, it keeps its architecture whichever program runs in it next.
given = os.path.join(work, 'given')
first = run([program64, '--version'], {'WINE_RUN_PREFIX': given})
second = run([program32, '--gtest_list_tests'], {'WINE_RUN_PREFIX': given})
if first.returncode != 0 or second.returncode != 0 or architecture(given) != 'win64':
    failures.append('WINE_RUN_PREFIX made by the 64-bit program, then the 32-bit one: exits '
                    '%d, %d, a %s prefix:\n%s' % (first.returncode, second.returncode,
                                                  architecture(given),
                                                  second.stderr.decode(errors='replace')))

shutil.rmtree(work, ignore_errors=True)
for failure in failures:
    print('FAIL ' + failure)
print('%d failures' % len(failures))
sys.exit(1 if failures else 0)
