"""What the command-line tools' tests share: how a tool is started (natively,
or the Windows build through cmake/wine-run in a glibc locale), and how a
test finds the program it started and what it has open, to interrupt it at
the right moment.

    parse(description, operands) -> (Runner, the operands' values)

The one command-line form of every such test:

    TEST [--wine WINE_RUN [--locale LOCALE]] OPERAND...
"""
import argparse
import os
import signal


class Runner:
    """Starts a tool: `command(program)` is the command line that runs it,
    `env` the environment it needs (None: this one)."""

    def __init__(self, wine=None, locale="ja_JP.UTF-8"):
        self.wine = os.path.abspath(wine) if wine else None
        self.locale = locale
        self.windows = wine is not None
        self.env = dict(os.environ, WINE_RUN_LOCALE=locale) if self.windows else None

    def command(self, program):
        return [self.wine, program] if self.windows else [program]

    def environment(self, env=None):
        """`env` (or this process's) with what the run needs added."""
        if not self.windows:
            return env
        return dict(env or os.environ, WINE_RUN_LOCALE=self.locale)


def parse(description, operands):
    """Reads the command line: --wine and --locale, then `operands`, a list of
    (name, help) pairs, each one positional argument."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--wine", metavar="WINE_RUN",
                        help="run the Windows build through this script (cmake/wine-run)")
    parser.add_argument("--locale", default="ja_JP.UTF-8",
                        help="the glibc locale Wine runs in (with --wine)")
    for name, what in operands:
        parser.add_argument(name, help=what)
    options = parser.parse_args()
    return Runner(options.wine, options.locale), options


def default_signals():
    """For preexec_fn: a run started in the background may inherit SIGINT
    ignored, which the tools rightly keep; a run a test interrupts needs the
    default."""
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(sig, signal.SIG_DFL)


def _parent_and_program(pid):
    with open(f"/proc/{pid}/stat") as f:
        parent = int(f.read().rsplit(")", 1)[1].split()[1])
    with open(f"/proc/{pid}/cmdline", "rb") as f:
        program = f.read().split(b"\0")[0]
    return parent, program


def windows_process(runner_pid, program):
    """The Windows program that wine-run (process `runner_pid`) started: its
    child whose command line starts with `program`; None while there is
    none."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            parent, started = _parent_and_program(entry)
        except (OSError, ValueError, IndexError):
            continue
        if parent == runner_pid and started == os.fsencode(program):
            return int(entry)
    return None


def files_open_in(pid, directory):
    """The files process `pid` has open in `directory`: for each, the path
    under /proc through which it can be examined, and the name /proc gives
    it (a file without a name, O_TMPFILE's, is "DIRECTORY/#<inode>
    (deleted)")."""
    directory = os.path.realpath(directory) + "/"
    found = {}
    try:
        descriptors = os.listdir(f"/proc/{pid}/fd")
    except OSError:
        return found
    for fd in descriptors:
        through = f"/proc/{pid}/fd/{fd}"
        try:
            target = os.readlink(through)
        except OSError:
            continue
        if target.startswith(directory) and "/" not in target[len(directory):]:
            found[through] = target
    return found


def kill_mid_write(proc, directory, inputs, at_least=1, program=None):
    """Kills the run `proc` with SIGKILL as soon as a file it writes in
    `directory` holds `at_least` bytes: while it is still writing it. A file
    named in `inputs` is not the one. Natively that file is one the process
    has open there (it may have no name); with `program`, the Windows
    program that wine-run `proc` started, it is one that appears in the
    listing (Wine gives the temporary its hidden name), and the program is
    what is killed. Returns what the file was called, or None when the run
    ended first."""
    victim = None if program else proc.pid
    while proc.poll() is None:
        if victim is None:
            victim = windows_process(proc.pid, program)
            continue
        if program:
            written = {os.path.join(directory, n): n for n in os.listdir(directory)}
        else:
            written = files_open_in(proc.pid, directory)
        for through, name in written.items():
            if os.path.basename(name) in inputs:
                continue
            try:
                size = os.stat(through).st_size
            except OSError:
                continue
            if size >= at_least:
                os.kill(victim, signal.SIGKILL)
                return name
    return None
