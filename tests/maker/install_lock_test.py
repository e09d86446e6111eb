#!/usr/bin/env python3
"""scripts/install-deps while another package manager holds a package lock,
as unattended-upgrades does on a freshly booted Debian.

usage: install_lock_test.py ROOT WORKDIR

Each case holds one of the locks apt and dpkg take, for real (an fcntl lock,
as apt takes them), from a process that calls itself unattended-upgr, in a
package root of the test's own: an apt configuration (APT_CONFIG) whose dpkg
status, lists and archives live in WORKDIR, the lists linked to this
machine's so that apt knows every package. It then runs the script's waiting
step and the apt run after it, as a dry run (`install-deps --dry-run maker`,
apt-get -s), and expects it
- with no lock held: to go straight on, saying nothing of a lock;
- with a lock released after a few seconds: to say that it waits, naming
  the lock and the process, to wait until the lock is free, and to go on;
- with a lock held past its timeout (INSTALL_DEPS_LOCK_TIMEOUT): to fail,
  naming the lock and the process still holding it.
"""
import glob
import os
import shutil
import subprocess
import sys
import time

root, work = sys.argv[1:3]
failures = []

# The package root: dpkg's status copied, the lists linked, apt's cache and
# its locks the test's own.
shutil.rmtree(work, ignore_errors=True)
for folder in ('dpkg', 'lists/partial', 'cache/archives/partial'):
    os.makedirs(os.path.join(work, folder))
shutil.copy('/var/lib/dpkg/status', os.path.join(work, 'dpkg', 'status'))
for listed in glob.glob('/var/lib/apt/lists/*'):
    if os.path.isfile(listed) and os.path.basename(listed) != 'lock':
        os.symlink(listed, os.path.join(work, 'lists', os.path.basename(listed)))
config = os.path.join(work, 'apt.conf')
with open(config, 'w') as f:
    f.write('Dir::State::status "%s/dpkg/status";\n' % work)
    f.write('Dir::State::Lists "%s/lists/";\n' % work)
    f.write('Dir::Cache "%s/cache/";\n' % work)

HOLDER = 'unattended-upgr'  # the kernel's 15 characters of unattended-upgrades
HOLD = r'''
import fcntl, os, sys, time
with open('/proc/self/comm', 'w') as comm:
    comm.write(sys.argv[3])
fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT)
fcntl.lockf(fd, fcntl.LOCK_EX)
print('locked', flush=True)
time.sleep(float(sys.argv[2]))
'''


def hold(lock, seconds):
    """A process holding `lock` for `seconds`, started once it holds it."""
    holder = subprocess.Popen([sys.executable, '-c', HOLD, lock, str(seconds), HOLDER],
                              stdout=subprocess.PIPE, text=True)
    if holder.stdout.readline().strip() != 'locked':
        sys.exit('install_lock_test: the holder of %s did not lock it' % lock)
    return holder


def install_deps(timeout=None):
    env = dict(os.environ, APT_CONFIG=config)
    if timeout is not None:
        env['INSTALL_DEPS_LOCK_TIMEOUT'] = str(timeout)
    start = time.monotonic()
    result = subprocess.run([os.path.join(root, 'scripts', 'install-deps'), '--dry-run', 'maker'],
                            capture_output=True, text=True, env=env, timeout=120)
    return result, time.monotonic() - start


def check(name, condition, result):
    if not condition:
        failures.append('%s\n  exit %d, stderr:\n%s' % (name, result.returncode, result.stderr))


# apt-get -s ran to its end: its summary line.
def apt_ran(result):
    return 'newly installed' in result.stdout


result, _ = install_deps()
check('no lock held: the dry run goes straight on', result.returncode == 0 and apt_ran(result) and
      'lock' not in result.stderr, result)

# (lock, held for s, timeout s): released in time, or held past the timeout.
CASES = [
    ('dpkg/lock-frontend', 4, None),
    ('dpkg/lock', 4, None),
    ('lists/lock', 4, None),
    ('cache/archives/lock', 4, None),
    ('dpkg/lock-frontend', 30, 2),
    ('lists/lock', 30, 2),
]
for lock, seconds, timeout in CASES:
    path = os.path.join(work, lock)
    holder = hold(path, seconds)
    named = '%s is held by process %d (%s)' % (path, holder.pid, HOLDER)
    try:
        result, took = install_deps(timeout)
    finally:
        holder.kill()
        holder.wait()
    case = '%s held %d s%s' % (lock, seconds, ', timeout %d s' % timeout if timeout else '')
    if timeout is None:
        check(case + ': says it waits, naming the lock and its holder', named in result.stderr and
              'waiting' in result.stderr, result)
        check(case + ': waits until the lock is free (took %.1f s)' % took, took >= seconds - 1,
              result)
        check(case + ': then goes on, to the end of the dry run',
              result.returncode == 0 and apt_ran(result) and 'going on' in result.stderr, result)
    else:
        check(case + ': fails once the timeout is up (took %.1f s)' % took,
              result.returncode == 1 and timeout <= took < seconds, result)
        check(case + ': names the lock and the process still holding it',
              '%s still, after %d s' % (named, timeout) in result.stderr, result)
        check(case + ': runs no apt', not apt_ran(result), result)

shutil.rmtree(work, ignore_errors=True)
for failure in failures:
    print('FAIL ' + failure)
print('%d failures' % len(failures))
sys.exit(1 if failures else 0)
