#!/usr/bin/env python3
"""Builds the program in two copies of the source tree, for the build's tests.

usage: build-copies.py SOURCE_DIR WORK_DIR HOST_TOOLS_DIR

Copies SOURCE_DIR (the files git tracks or would add) to two places
whose paths differ in length and name, and builds the win32 preset's
stub build in each, and update.exe from it and the sample content (mkupdater).
The second copy is built under faketime, days later than the first, and with
another SOURCE_DATE_EPOCH. The results are
WORK_DIR/a/update.exe, WORK_DIR/a/update-stub.exe and the same under WORK_DIR/b;
the trees are in WORK_DIR/a/first-tree and WORK_DIR/b/second-tree-in-a-longer-place.
HOST_TOOLS_DIR is a host build tree holding the tools to use (paypack,
mkidentity, mkupdater), so the copies need not build them.
"""
import os
import shutil
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

JOBS = '4'


def copy_sources(source, target):
    """Copies the files git knows or would add; without git, all but build trees."""
    listed = subprocess.run(['git', 'ls-files', '-z', '--cached', '--others', '--exclude-standard'],
                            cwd=source, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    if listed.returncode != 0:
        def ignore(directory, names):
            return [n for n in names if n in ('.git', 'build', '.cache')]
        shutil.copytree(source, target, ignore=ignore, symlinks=True)
        return
    for name in sorted(set(listed.stdout.decode().split('\0')) - {''}):
        path = source / name
        if path.is_file() or path.is_symlink():
            (target / name).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(path, target / name, follow_symlinks=False)


PROGRAMS = ('update.exe', 'update-stub.exe')


def build(source, tree, host_tools, env, wrapper):
    """Builds in TREE, leaves the executables and build.log beside it."""
    copy_sources(source, tree)
    with open(tree.parent / 'build.log', 'w') as log:
        def run(*args):
            print('+', ' '.join(map(str, args)), file=log, flush=True)
            subprocess.run([*wrapper, *args], cwd=tree, env=env, stdout=log,
                           stderr=subprocess.STDOUT, check=True)

        run('cmake', '--preset', 'win32', *host_tools)
        run('cmake', '--build', '--preset', 'win32', '--target', 'update_exe', '-j', JOBS)
        built = {'update.exe': tree / 'build' / 'win32' / 'app' / 'update.exe',
                 'update-stub.exe': tree / 'build' / 'win32' / 'stub' / 'app' / 'update-stub.exe'}
        for name in PROGRAMS:
            shutil.copyfile(built[name], tree.parent / name)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    source, work = Path(sys.argv[1]), Path(sys.argv[2])
    host_tools = [f'-DUPDATER_HOST_TOOLS_DIR={Path(sys.argv[3]).resolve()}']
    shutil.rmtree(work, ignore_errors=True)
    a, b = work / 'a' / 'first-tree', work / 'b' / 'second-tree-in-a-longer-place'
    for tree in (a, b):
        tree.parent.mkdir(parents=True)
    env_a = dict(os.environ)
    env_a.pop('SOURCE_DATE_EPOCH', None)
    env_b = dict(env_a, SOURCE_DATE_EPOCH='1262304000')
    if shutil.which('faketime') is None:
        sys.exit('build-copies.py: faketime is missing (scripts/install-deps installs it)')
    with ThreadPoolExecutor(2) as pool:
        jobs = [pool.submit(build, source, a, host_tools, env_a, []),
                pool.submit(build, source, b, host_tools, env_b, ['faketime', '-f', '+12d'])]
        failed = False
        for job, tree in zip(jobs, (a, b)):
            try:
                job.result()
            except subprocess.CalledProcessError as error:
                failed = True
                print(f'build in {tree} failed: {error}; its log:', file=sys.stderr)
                log = (tree.parent / 'build.log').read_text(errors='replace')
                print(log[-6000:], file=sys.stderr)
    if failed:
        sys.exit(1)
    for tree in (a, b):
        for name in PROGRAMS:
            print(f'{tree.parent / name}: {(tree.parent / name).stat().st_size} bytes')


if __name__ == '__main__':
    main()
