#!/usr/bin/env python3
"""The paypack command line: exit codes, messages naming the file, and what
every file looks like afterwards.

    cli_test.py [--wine WINE_RUN [--locale LOCALE]] PAYPACK

(the form of tests/cli/cli_runner.py, which every tool's test shares).

With --wine, the Windows build runs through WINE_RUN (cmake/wine-run) in the
glibc locale LOCALE (default ja_JP.UTF-8), and only the cases that have a
meaning on Windows run: those marked `win`, and those marked `posix=False`.

Each case runs in a directory of its own, made from its `files`. When it ends,
every file there is checked: those named in `after` as stated, every other one
as it was before the run, and nothing else present (no temporary left
behind). Payloads written are decoded with the independent model in
tests/reference, check records compared with zlib's CRC-32.
"""
import concurrent.futures
import functools
import os
import pty
import random
import re
import resource
import select
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "reference"))
sys.path.insert(0, os.path.join(HERE, ".."))
from payload_reference import Damaged, decode  # noqa: E402
import cli_runner  # noqa: E402

RUNNER, OPTIONS = cli_runner.parse("paypack's command-line cases",
                                   [("paypack", "the paypack (with --wine, paypack.exe) to test")])
PAYPACK = os.path.abspath(OPTIONS.paypack)
WINDOWS = RUNNER.windows
# The command line that starts paypack, and its environment.
RUN = RUNNER.command(PAYPACK)
ENV = RUNNER.env
UMASK = 0o022


# --- what a directory holds before a run ------------------------------------

class File:
    def __init__(self, data, mode=0o644):
        self.data, self.mode = data, mode

    def make(self, path):
        with open(path, "wb") as f:
            f.write(self.data)
        os.chmod(path, self.mode)


class Symlink:
    def __init__(self, target):
        self.target = target

    def make(self, path):
        os.symlink(self.target, path)


class HardLink:
    def __init__(self, of):
        self.of = of

    def make(self, path):
        os.link(os.path.join(os.path.dirname(path), self.of), path)


class Fifo:
    def make(self, path):
        os.mkfifo(path)


class Dir:
    def make(self, path):
        os.mkdir(path)


class Sparse:
    def __init__(self, size):
        self.size = size

    def make(self, path):
        with open(path, "wb") as f:
            f.truncate(self.size)


# --- what a file must be after a run ----------------------------------------

ABSENT = "absent"


class Plain:
    """A regular file with exactly these bytes (and mode, when given)."""

    def __init__(self, data, mode=None):
        self.data, self.mode = data, mode

    def problem(self, got, mode):
        if got != self.data:
            return f"holds {len(got)} bytes, not the {len(self.data)} expected"
        if self.mode is not None and mode != self.mode:
            return f"mode {mode:o}, wanted {self.mode:o}"
        return None


class Packed(Plain):
    """A payload that the reference model decodes to these bytes."""

    def problem(self, got, mode):
        if self.mode is not None and mode != self.mode:
            return f"mode {mode:o}, wanted {self.mode:o}"
        if len(got) < 16:
            return f"{len(got)} bytes, no payload header"
        sig, coded, decoded, reserved = struct.unpack_from("<4siiI", got)
        if (sig, coded, decoded, reserved) != (b"ZQP1", len(got) - 16, len(self.data), 0):
            return f"header {sig!r} {coded} {decoded} {reserved}"
        try:
            if decode(got) != self.data:
                return "decodes to other bytes"
        except Damaged as e:
            return f"does not decode: {e}"
        return None


def record(data):
    return b"ZQC1" + struct.pack("<III", len(data), zlib.crc32(data), 0)


def snapshot(path):
    """Everything a file is, to compare before and after; a large file by its
    size and time stamp, as reading it would take long."""
    st = os.lstat(path)
    kind = stat.S_IFMT(st.st_mode)
    if stat.S_ISLNK(st.st_mode):
        return (kind, os.readlink(path))
    if stat.S_ISREG(st.st_mode):
        if st.st_size > 16 << 20:
            content = (st.st_size, st.st_mtime_ns)
        else:
            with open(path, "rb") as f:
                content = f.read()
        return (kind, stat.S_IMODE(st.st_mode), st.st_ino, content)
    return (kind, stat.S_IMODE(st.st_mode))


# --- fixtures ----------------------------------------------------------------

TEXT = "".join(f"line {i} of the update data, line {i % 17}\n" for i in range(3000)).encode()
RANDOM = random.Random(9).randbytes(300_000)
EIGHT = b"ABCDEFGH"
# Eight literal tokens under one flag byte of 0, by hand; the same with one
# literal changed, which no decoder can tell without the record.
EIGHT_PAY = b"ZQP1" + struct.pack("<iiI", 9, 8, 0) + b"\0" + EIGHT
EIGHT_BAD = EIGHT_PAY[:-1] + b"X"
# A match at the very start reaches before the first byte.
BEFORE_START = b"ZQP1\x02\0\0\0\x05\0\0\0\0\0\0\0\x80\x02"
NEGATIVE = b"ZQP1" + struct.pack("<iiI", -5, 10, 0)
# Not payload streams: lengths that cannot be, under another signature.
SCRIPT = b"#!/bin/sh\necho hello\n"
FOREIGN_NEGATIVE = b"MZ\x90\0" + struct.pack("<iiI", -5, 10, 0)
# The start of a Windows executable, as an updater is: the MZ header and the
# PE signature where it points.
EXE = b"MZ\x90\0" + bytes(56) + struct.pack("<I", 0x80) + bytes(64) + b"PE\0\0" + bytes(400)


@functools.cache
def packed(data):
    with tempfile.TemporaryDirectory() as d:
        with open(os.path.join(d, "in"), "wb") as f:
            f.write(data)
        subprocess.run([*RUN, "pack", "in", "out"], cwd=d, env=ENV, check=True)
        with open(os.path.join(d, "out"), "rb") as f:
            return f.read()


TEXT_PAY = packed(TEXT)
TEXT_CHK = record(TEXT)
OLD = b"precious old content\n"

# --- the cases ---------------------------------------------------------------
# args: the command line. status: the exit code. err: a pattern stderr must
# match (None: stderr empty). out: Plain/Packed for stdout, a pattern, or None
# (stdout empty). stdin: bytes, "tty" or None (empty). stdout: "tty",
# "closed pipe" or ("append", name) instead of a pipe. limit: RLIMIT_FSIZE for the run.
# win: the case runs under --wine too (a string: the stderr pattern there,
# where the system's words differ); posix=False: it runs only under --wine.

CASES = []


def case(name, args, status, err=None, files=None, after=None, **run):
    CASES.append(dict(name=name, args=args, status=status, err=err, files=files or {},
                      after=after or {}, **run))


def usage(name, args, err, **run):
    case(name, args, 2, err=err, files={"text.txt": File(TEXT)}, **run)


case("help", ["--help"], 0, win=True, out=r"paypack pack IN OUT(?s:.*)paypack test IN", lacks="--exact")
case("-h", ["-h"], 0, out=r"paypack unpack IN OUT")
for flag in ("--version", "-V"):
    case(flag, [flag], 0, out=r"^paypack \d+\.\d+\.\d+ ", win=True)
usage("no command", [], "no command given", win=True)
usage("unknown command", ["frobnicate", "x"], "unknown command 'frobnicate'")
usage("pack, one operand", ["pack", "text.txt"], "wrong number of operands for pack")
usage("unpack, three operands", ["unpack", "a", "b", "c"], "wrong number of operands")
usage("test, two operands", ["test", "a", "b"], "wrong number of operands for test")
usage("--check without a name", ["pack", "text.txt", "t.pay", "--check"], "--check needs a value$")
usage("--check before an option", ["pack", "text.txt", "t.pay", "--check", "-q"],
      r"--check needs a value \(write --check=-x for a value that starts with -\)")
usage("a value for a flag", ["pack", "--force=yes", "text.txt", "t.pay"], "--force takes no value")
usage("--check= empty", ["pack", "text.txt", "t.pay", "--check="], "needs a file name")
usage("--check twice", ["pack", "text.txt", "t", "--check", "a", "--check", "b"], "twice")
usage("--check on info", ["info", "t.pay", "--check", "c.chk"], "--check belongs")
usage("--exact on unpack", ["unpack", "t.pay", "x", "--exact"], "--exact belongs to pack")
usage("--threads on test", ["test", "t.pay", "--threads", "2"], "--threads belongs to pack")
usage("--threads 0", ["pack", "text.txt", "t.pay", "--threads", "0"], "needs a number")
usage("-f on test", ["test", "t.pay", "-f"], "-f belongs to pack and unpack")
usage("unknown long option", ["pack", "--fast", "text.txt", "t.pay"], "unknown option '--fast'")
usage("unknown letter", ["pack", "-fx", "text.txt", "t.pay"], "unknown option '-x'")
usage("payload and record to stdout", ["pack", "text.txt", "-", "--check", "-"], "both to stdout")
usage("payload and record from stdin", ["test", "-", "--check", "-"], "both from stdin")

# Round trips, and what each command leaves.
for label, data in (("text", TEXT), ("random", RANDOM), ("empty", b""), ("eight", EIGHT)):
    case(f"pack {label} with a record", ["pack", "in", "t.pay", "--check", "t.chk"], 0, win=True,
         files={"in": File(data)},
         after={"t.pay": Packed(data, 0o644), "t.chk": Plain(record(data), 0o644)})
    case(f"unpack {label}", ["unpack", "t.pay", "out"], 0, win=True,
         files={"t.pay": File(packed(data))},
         after={"out": Plain(data, 0o644)})
    case(f"unpack {label} against its record", ["unpack", "t.pay", "out", "--check", "t.chk"], 0,
         win=True,
         files={"t.pay": File(packed(data)), "t.chk": File(record(data))},
         after={"out": Plain(data)})
    case(f"test {label} against its record", ["test", "t.pay", "--check", "t.chk"], 0,
         files={"t.pay": File(packed(data)), "t.chk": File(record(data))})
case("--exact still accepted", ["pack", "text.txt", "t.pay", "--exact"], 0,
     files={"text.txt": File(TEXT)}, after={"t.pay": Packed(TEXT)})
case("--threads gives the same bytes", ["pack", "--threads=3", "random.bin", "t.pay"], 0,
     files={"random.bin": File(RANDOM)}, after={"t.pay": Plain(packed(RANDOM))})
case("test without a record", ["test", "t.pay"], 0, files={"t.pay": File(TEXT_PAY)})
# The decoder ignores the signature: a stream made elsewhere decodes as ours.
case("unpack under another signature", ["unpack", "t.pay", "out"], 0,
     files={"t.pay": File(b"ABCD" + TEXT_PAY[4:])}, after={"out": Plain(TEXT)})
case("info on a payload", ["info", "t.pay"], 0, files={"t.pay": File(TEXT_PAY)},
     out=rf"signature: *ZQP1(?s:.*)\ndecoded length: *{len(TEXT)}\n")
case("info on a check record", ["info", "t.chk"], 0, files={"t.chk": File(TEXT_CHK)},
     out=rf"check record: *ZQC1\ndecoded length: *{len(TEXT)}\nCRC-32: *0x{zlib.crc32(TEXT):08X}\n")
case("info on trailing bytes", ["info", "t.pay"], 0, files={"t.pay": File(TEXT_PAY + b"xyz")},
     out=r"note: *3 bytes follow")

# The summary line: on a terminal or with -v; -q silences both.
summary = rf"^paypack: text.txt -> t.pay: {len(TEXT)} -> \d+ bytes \(\d+\.\d\d%\), \d+\.\d\d s\n$"
case("pack -v", ["pack", "-v", "text.txt", "t.pay"], 0, err=summary, win=True,
     files={"text.txt": File(TEXT)}, after={"t.pay": Packed(TEXT)})
case("pack on a terminal", ["pack", "text.txt", "t.pay"], 0, err=summary, stderr="tty",
     files={"text.txt": File(TEXT)}, after={"t.pay": Packed(TEXT)})
case("pack -q on a terminal", ["pack", "-q", "text.txt", "t.pay"], 0, stderr="tty",
     files={"text.txt": File(TEXT)}, after={"t.pay": Packed(TEXT)})
case("-v then -q", ["pack", "-vq", "text.txt", "t.pay"], 0,
     files={"text.txt": File(TEXT)}, after={"t.pay": Packed(TEXT)})
case("unpack -v with a record", ["unpack", "t.pay", "out", "--verbose", "--check", "t.chk"], 0,
     err=rf"^paypack: t.pay -> out: {len(TEXT_PAY)} -> {len(TEXT)} bytes .*, "
         r"\d+\.\d\d s, matches t.chk\n$",
     files={"t.pay": File(TEXT_PAY), "t.chk": File(TEXT_CHK)}, after={"out": Plain(TEXT)})
case("test -v", ["test", "-v", "t.pay"], 0,
     err=rf"^paypack: t.pay: ok: .* CRC-32 0x{zlib.crc32(TEXT):08X}; structure only; "
         r"no check record\n$",
     files={"t.pay": File(TEXT_PAY)})
case("test -v with a record", ["test", "-v", "t.pay", "--check", "t.chk"], 0,
     err=rf"^paypack: t.pay: ok: .* CRC-32 0x{zlib.crc32(TEXT):08X}, matches t.chk\n$",
     files={"t.pay": File(TEXT_PAY), "t.chk": File(TEXT_CHK)})

# "-" is standard input and output; "./-" and "--" reach a file of that name.
case("pack from stdin", ["pack", "-", "t.pay"], 0, stdin=TEXT, win=True, after={"t.pay": Packed(TEXT)})
case("pack to stdout", ["pack", "text.txt", "-"], 0, files={"text.txt": File(TEXT)}, win=True,
     out=Packed(TEXT))
case("pack stdin to stdout", ["pack", "-", "-"], 0, stdin=TEXT, out=Packed(TEXT), win=True)
case("record to stdout", ["pack", "text.txt", "t.pay", "--check", "-"], 0, win=True,
     files={"text.txt": File(TEXT)}, after={"t.pay": Packed(TEXT)}, out=Plain(TEXT_CHK))
case("unpack from stdin", ["unpack", "-", "out"], 0, stdin=TEXT_PAY, win=True, after={"out": Plain(TEXT)})
case("unpack to stdout", ["unpack", "t.pay", "-"], 0, files={"t.pay": File(TEXT_PAY)}, win=True,
     out=Plain(TEXT))
case("test from stdin", ["test", "-", "--check", "t.chk"], 0, stdin=TEXT_PAY, win=True,
     files={"t.chk": File(TEXT_CHK)})
case("info from stdin", ["info", "-"], 0, stdin=TEXT_CHK, out=r"check record: *ZQC1", win=True)
case("record from stdin", ["unpack", "t.pay", "out", "--check", "-"], 0, stdin=TEXT_CHK, win=True,
     files={"t.pay": File(TEXT_PAY)}, after={"out": Plain(TEXT)})
case("a file named -", ["pack", "text.txt", "./-"], 0, files={"text.txt": File(TEXT)}, win=True,
     after={"-": Packed(TEXT)})
case("-- ends the options", ["pack", "--", "text.txt", "-odd"], 0, win=True,
     files={"text.txt": File(TEXT)}, after={"-odd": Packed(TEXT)})
case("payload to a terminal", ["pack", "text.txt", "-"], 1, err=r"^paypack: stdout: is a terminal",
     files={"text.txt": File(TEXT)}, stdout="tty")
case("payload to a terminal, -f", ["pack", "-f", "empty", "-"], 0, files={"empty": File(b"")},
     stdout="tty")
case("payload from a terminal", ["unpack", "-", "out"], 1, err=r"^paypack: stdin: is a terminal",
     stdin="tty")
case("reader of stdout gone", ["pack", "text.txt", "-", "--check", "t.chk"], -signal.SIGPIPE,
     files={"text.txt": File(TEXT)}, stdout="closed pipe", after={"t.chk": ABSENT})
case("stdout appends to the input", ["pack", "text.txt", "-"], 1,
     err=r"^paypack: stdout: is the same file as the input text.txt",
     files={"text.txt": File(TEXT)}, stdout=("append", "text.txt"))

# An output that is an input, under any name, is refused, -f or not.
for force in ([], ["-f"]):
    f = " -f" if force else ""
    same = r"is the same file as the input"
    case(f"pack X X{f}", ["pack", *force, "text.txt", "text.txt"], 1, win=True,
         files={"text.txt": File(TEXT)},
         err=rf"^paypack: text.txt: {same} text.txt")
    case(f"unpack X X{f}", ["unpack", *force, "t.pay", "t.pay"], 1, win=True,
         files={"t.pay": File(TEXT_PAY)},
         err=rf"^paypack: t.pay: {same} t.pay")
    case(f"pack X ./X{f}", ["pack", *force, "text.txt", "./text.txt"], 1, win=True,
         files={"text.txt": File(TEXT)}, err=same)
    case(f"pack X d/../X{f}", ["pack", *force, "text.txt", "d/../text.txt"], 1, win=True,
         files={"text.txt": File(TEXT), "d": Dir()}, err=same)
    case(f"pack X hard link{f}", ["pack", *force, "text.txt", "hard"], 1, win=True,
         files={"text.txt": File(TEXT), "hard": HardLink("text.txt")},
         err=rf"^paypack: hard: {same}")
    case(f"pack X symlink to X{f}", ["pack", *force, "text.txt", "sym"], 1,
         files={"text.txt": File(TEXT), "sym": Symlink("text.txt")}, err=rf"^paypack: sym: {same}")
    case(f"unpack X symlink to X{f}", ["unpack", *force, "t.pay", "sym"], 1,
         files={"t.pay": File(TEXT_PAY), "sym": Symlink("t.pay")}, err=same)
    case(f"pack stdin onto itself{f}", ["pack", *force, "-", "text.txt"], 1, win=True,
         files={"text.txt": File(TEXT)}, stdin=("file", "text.txt"), err=same)
    case(f"record onto the input{f}", ["pack", *force, "text.txt", "t.pay", "--check", "text.txt"],
         1, win=True, files={"text.txt": File(TEXT)}, err=same)
    case(f"record onto the payload{f}", ["pack", *force, "text.txt", "t.pay", "--check", "./t.pay"],
         1, win=True, files={"text.txt": File(TEXT)}, err=r"same file as the payload output t.pay")
    case(f"unpack onto the record{f}", ["unpack", *force, "t.pay", "t.chk", "--check", "t.chk"],
         1, win=True, files={"t.pay": File(TEXT_PAY), "t.chk": File(TEXT_CHK)},
         err=r"same file as the check record t.chk")

# An existing output: refused without -f; with it, replaced by a new file of
# the umask's mode, whatever the old one's.
case("existing output", ["pack", "text.txt", "old"], 1, win=True,
     err=r"^paypack: old: already exists; use -f",
     files={"text.txt": File(TEXT), "old": File(OLD)})
case("existing record", ["pack", "text.txt", "new.pay", "--check", "old"], 1, win=True,
     err=r"^paypack: old: already exists", files={"text.txt": File(TEXT), "old": File(OLD)},
     after={"new.pay": ABSENT})
case("existing unpack output", ["unpack", "t.pay", "old"], 1, win=True,
     err=r"^paypack: old: already exists",
     files={"t.pay": File(TEXT_PAY), "old": File(OLD)})
case("existing read-only output", ["pack", "text.txt", "old"], 1, err=r"already exists", win=True,
     files={"text.txt": File(TEXT), "old": File(OLD, 0o444)})
case("existing output, -f", ["pack", "-f", "text.txt", "old", "--check", "old.chk"], 0, win=True,
     files={"text.txt": File(TEXT), "old": File(OLD, 0o600), "old.chk": File(OLD)},
     after={"old": Packed(TEXT, 0o644), "old.chk": Plain(TEXT_CHK, 0o644)})
case("existing read-only output, --force", ["unpack", "--force", "t.pay", "old"], 0, win=True,
     files={"t.pay": File(TEXT_PAY), "old": File(OLD, 0o444)}, after={"old": Plain(TEXT, 0o644)})
case("existing output, -f, umask 077", ["pack", "-f", "text.txt", "old"], 0, umask=0o077,
     files={"text.txt": File(TEXT), "old": File(OLD, 0o644)}, after={"old": Packed(TEXT, 0o600)})
case("output with a second name, -f", ["pack", "-f", "text.txt", "old"], 0, win=True,
     files={"text.txt": File(TEXT), "old": File(OLD), "other": HardLink("old")},
     after={"old": Packed(TEXT)})

# Where a file without a name cannot be linked into place (no /proc to link
# it through; a file system without O_TMPFILE), a hidden temporary beside the
# output stands in, with the same rules. Run in a mount namespace where
# paypack's /proc/PID/fd is empty, which takes root.
for label, args, status, err, files, after in (
        ("pack with a record", ["pack", "in", "t.pay", "--check", "t.chk"], 0, None,
         {"in": File(TEXT)}, {"t.pay": Packed(TEXT, 0o644), "t.chk": Plain(TEXT_CHK, 0o644)}),
        ("existing output", ["unpack", "t.pay", "old"], 1, r"^paypack: old: already exists",
         {"t.pay": File(TEXT_PAY), "old": File(OLD)}, {}),
        ("existing output, -f", ["unpack", "-f", "t.pay", "old"], 0, None,
         {"t.pay": File(TEXT_PAY), "old": File(OLD, 0o444)}, {"old": Plain(TEXT, 0o644)}),
        ("damaged payload, -f", ["unpack", "-f", "bad.pay", "old"], 1, r"damaged payload",
         {"bad.pay": File(BEFORE_START), "old": File(OLD)}, {})):
    case(f"no fd links in /proc: {label}", args, status, err=err, files=files, after=after,
         without_proc=True)

# Only a regular file is ever replaced: never a link (not even with -f, not
# even one to a regular file), a device, a FIFO or a directory. The first two
# stand for "/dev/stdout", a link to a device, without touching the real one.
for force in ([], ["-f"]):
    f = " -f" if force else ""
    for label, made, kind in (("link to /dev/null", Symlink("/dev/null"), "is a symbolic link"),
                              ("link to a file", Symlink("other"), "is a symbolic link"),
                              ("dangling link", Symlink("nowhere"), "is a symbolic link"),
                              ("FIFO", Fifo(), "is a FIFO"),
                              ("directory", Dir(), "is a directory")):
        case(f"pack onto a {label}{f}", ["pack", *force, "text.txt", "node"], 1,
             err=rf"^paypack: node: {kind}; only a regular file is replaced",
             files={"text.txt": File(TEXT), "other": File(OLD), "node": made},
             after={"nowhere": ABSENT}, win=label == "directory")
    case(f"unpack onto a link to /dev/null{f}", ["unpack", *force, "t.pay", "node"], 1,
         err=r"^paypack: node: is a symbolic link",
         files={"t.pay": File(TEXT_PAY), "node": Symlink("/dev/null")})
    case(f"record onto a FIFO{f}", ["pack", *force, "text.txt", "t.pay", "--check", "node"], 1,
         err=r"^paypack: node: is a FIFO", files={"text.txt": File(TEXT), "node": Fifo()},
         after={"t.pay": ABSENT})

# Names outside ASCII reach the system as they are, in messages too: in
# Japanese, and in a script that neither code page 932 nor 1252 can spell, so
# on Windows they only work when the command line is read in UTF-16.
for label, data_name, out_name in (("Japanese", "データ.bin", "更新データ.pay"),
                                   ("Korean and accented", "한국어-ünï.bin", "출력-é.pay")):
    case(f"{label} names, pack with a record", ["pack", data_name, out_name, "--check", "検査.chk"],
         0, files={data_name: File(TEXT)}, win=True,
         after={out_name: Packed(TEXT), "検査.chk": Plain(TEXT_CHK)})
    case(f"{label} names, unpack", ["unpack", out_name, data_name], 0, win=True,
         files={out_name: File(TEXT_PAY)}, after={data_name: Plain(TEXT)})
    case(f"{label} names, pack X ./X", ["pack", data_name, "./" + data_name], 1, win=True,
         files={data_name: File(TEXT)},
         err=rf"^paypack: ./{data_name}: is the same file as the input {data_name}")
    case(f"{label} names, existing output", ["pack", data_name, out_name], 1, win=True,
         files={data_name: File(TEXT), out_name: File(OLD)},
         err=rf"^paypack: {out_name}: already exists")
    case(f"{label} names, missing input", ["pack", "無い" + data_name, "m.pay"], 1,
         err=rf"^paypack: 無い{data_name}: cannot open", win=True, after={"m.pay": ABSENT})

# Windows names ignore case: another spelling is the same file, existing or
# not yet.
case("pack X x", ["pack", "-f", "Text.txt", "TEXT.TXT"], 1, posix=False,
     files={"Text.txt": File(TEXT)}, err=r"^paypack: TEXT.TXT: is the same file as the input")
case("record onto the payload in other case", ["pack", "text.txt", "new.pay", "--check", "NEW.PAY"],
     1, posix=False, files={"text.txt": File(TEXT)},
     err=r"^paypack: NEW.PAY: is the same file as the payload output new.pay",
     after={"new.pay": ABSENT})

# Inputs.
case("missing input", ["pack", "missing.txt", "m.pay"], 1,
     win=r"^paypack: missing.txt: cannot open: "
         r"(The system cannot find the file specified|File not found)$",
     err=r"^paypack: missing.txt: cannot open: No such file", after={"m.pay": ABSENT})
case("directory input", ["pack", "d", "m.pay"], 1, err=r"^paypack: d: is a directory", win=True,
     files={"d": Dir()})
case("FIFO input", ["unpack", "node", "out"], 1, err=r"^paypack: node: is a FIFO",
     files={"node": Fifo()})
case("device input", ["test", "/dev/null"], 1, err=r"^paypack: /dev/null: is a character device")
case("input of 2 GiB", ["pack", "huge.bin", "huge.pay"], 1,
     err=r"^paypack: huge.bin: input of 2147483648 bytes is too large",
     files={"huge.bin": Sparse(2 << 30)}, after={"huge.pay": ABSENT})
case("output in a missing folder", ["pack", "text.txt", "nodir/t.pay"], 1, win=True,
     err=r"^paypack: nodir/t.pay: cannot create", files={"text.txt": File(TEXT)})
case("record in a missing folder", ["pack", "text.txt", "t.pay", "--check", "nodir/c.chk"], 1,
     win=True,
     err=r"^paypack: nodir/c.chk: cannot create", files={"text.txt": File(TEXT)},
     after={"t.pay": ABSENT})

# Damaged payloads and records: nothing written, an old output kept.
for label, bad, why in (("truncated", TEXT_PAY[:1000], "truncated: the header promises"),
                        ("before the start", BEFORE_START, "damaged payload"),
                        ("short", b"ZQP1", "not a payload stream: 4 bytes"),
                        ("negative length", NEGATIVE, "damaged header: negative length"),
                        ("a script", SCRIPT, "not a payload stream: no \"ZQP1\" signature"),
                        ("foreign, negative", FOREIGN_NEGATIVE, "not a payload stream"),
                        ("a check record", TEXT_CHK, "is a check record, not a payload")):
    case(f"unpack {label}", ["unpack", "bad.pay", "new"], 1, err=rf"^paypack: bad.pay: {why}",
         files={"bad.pay": File(bad)}, after={"new": ABSENT})
    case(f"unpack {label}, -f", ["unpack", "-f", "bad.pay", "old"], 1, err=why, win=True,
         files={"bad.pay": File(bad), "old": File(OLD)})
    case(f"test {label}", ["test", "bad.pay"], 1, err=rf"^paypack: bad.pay: {why}",
         files={"bad.pay": File(bad)})
    case(f"unpack {label} to stdout", ["unpack", "bad.pay", "-"], 1, err=why,
         files={"bad.pay": File(bad)})
updater = r"^paypack: update.exe: is an updater, not a payload; see its payload with mkupdater --show$"
for command in (["info", "update.exe"], ["test", "update.exe"], ["unpack", "update.exe", "new"],
                ["unpack", "-f", "update.exe", "old"]):
    case(f"{' '.join(command)}, an updater", command, 1, err=updater, win=True,
         files={"update.exe": File(EXE), "old": File(OLD)}, after={"new": ABSENT})
mismatch = r"^paypack: bad.pay: does not match the check record good.chk: "
for command in (["unpack", "bad.pay", "new"], ["unpack", "bad.pay", "-"], ["test", "bad.pay"]):
    name = " ".join(command)
    case(f"{name}, changed literal, --check", [*command, "--check", "good.chk"], 1,
         err=mismatch + r"decoded 8 bytes with CRC-32 0x[0-9A-F]{8}, the record has 8 with",
         files={"bad.pay": File(EIGHT_BAD), "good.chk": File(record(EIGHT))},
         after={"new": ABSENT})
    case(f"{name}, record of other content", [*command, "--check", "good.chk"], 1,
         err=mismatch + rf"the header says 8 decoded bytes, the record {len(TEXT)}",
         files={"bad.pay": File(EIGHT_PAY), "good.chk": File(TEXT_CHK)}, after={"new": ABSENT})
    case(f"{name}, structural damage, --check", [*command, "--check", "good.chk"], 1,
         err=r"^paypack: bad.pay: damaged payload",
         files={"bad.pay": File(BEFORE_START), "good.chk": File(record(b"xxxxx"))},
         after={"new": ABSENT})
# A regular file on stdout takes one decode, its bytes cut off again when the
# payload proves wrong; what it held before stays.
case("unpack to a regular stdout", ["unpack", "t.pay", "-"], 0, win=True,
     files={"t.pay": File(TEXT_PAY), "old": File(OLD)}, stdout=("append", "old"),
     after={"old": Plain(OLD + TEXT)})
case("unpack to a regular stdout, changed literal, --check",
     ["unpack", "bad.pay", "-", "--check", "good.chk"], 1, win=True,
     err=mismatch + r"decoded 8 bytes with CRC-32 0x[0-9A-F]{8}, the record has 8 with",
     files={"bad.pay": File(EIGHT_BAD), "good.chk": File(record(EIGHT)), "old": File(OLD)},
     stdout=("append", "old"))
case("unpack, changed literal, --check, -f", ["unpack", "-f", "bad.pay", "old", "--check", "c"], 1,
     err=r"does not match the check record c", after={},
     files={"bad.pay": File(EIGHT_BAD), "c": File(record(EIGHT)), "old": File(OLD)})
for label, bad, why in (("a large file", TEXT, f"not a check record: {len(TEXT)} bytes"),
                        ("a small file", b"xyz\n", "not a check record: it does not start"),
                        ("17 bytes", TEXT_CHK + b"\0", "damaged check record: 17 bytes"),
                        ("missing", None, "cannot open")):
    case(f"--check {label}", ["unpack", "t.pay", "out", "--check", "c"], 1,
         err=rf"^paypack: c: {why}", after={"out": ABSENT},
         files={"t.pay": File(TEXT_PAY), **({"c": File(bad)} if bad is not None else {})})
case("info on a damaged record", ["info", "c"], 1, err=r"^paypack: c: damaged check record",
     files={"c": File(TEXT_CHK + b"\0")})
case("info on a short file", ["info", "short"], 1, err=r"^paypack: short: not a payload stream",
     files={"short": File(b"ZQP1")})
case("info on a script", ["info", "s"], 1, err=r"^paypack: s: not a payload stream",
     files={"s": File(SCRIPT)})

# A write that fails part way (the file size limit, as on a full disk).
case("pack, write fails, -f", ["pack", "-f", "random.bin", "old"], 1,
     err=r"^paypack: old: write error: File too large", limit=65536,
     files={"random.bin": File(RANDOM), "old": File(OLD)})
case("unpack, write fails", ["unpack", "r.pay", "new"], 1,
     err=r"^paypack: new: write error: File too large", limit=65536,
     files={"r.pay": File(packed(RANDOM))}, after={"new": ABSENT})


# --- running them ------------------------------------------------------------

def drain(fd, into):
    while select.select([fd], [], [], 0)[0]:
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            return
        if not chunk:
            return
        into.extend(chunk)


def run_case(number, c, root):
    work = os.path.join(root, f"{number:03d}" + re.sub(r"[^A-Za-z0-9]+", "-", c["name"]))
    os.mkdir(work)
    for name, spec in c["files"].items():
        spec.make(os.path.join(work, name))
    before = {n: snapshot(os.path.join(work, n)) for n in os.listdir(work)}

    terminals = {}

    def terminal(role):
        master, slave = pty.openpty()
        terminals[role] = (master, slave)
        return slave

    stdin = c.get("stdin")
    stdin_fd, stdin_data = subprocess.DEVNULL, None
    if stdin == "tty":
        stdin_fd = terminal("stdin")
    elif isinstance(stdin, tuple):
        stdin_fd = open(os.path.join(work, stdin[1]), "rb")
    elif stdin is not None:
        stdin_fd, stdin_data = subprocess.PIPE, stdin
    stdout_fd = subprocess.PIPE
    if c.get("stdout") == "tty":
        stdout_fd = terminal("stdout")
    elif c.get("stdout") == "closed pipe":
        reader, stdout_fd = os.pipe()
        os.close(reader)
    elif isinstance(c.get("stdout"), tuple):
        stdout_fd = open(os.path.join(work, c["stdout"][1]), "ab")
    stderr_fd = terminal("stderr") if c.get("stderr") == "tty" else subprocess.PIPE

    def prepare():
        os.umask(c.get("umask", UMASK))
        if "limit" in c:
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (c["limit"], c["limit"]))

    if WINDOWS:
        # Cases run on threads here, where preexec_fn is unsafe; they set no
        # limit.
        proc = subprocess.Popen([*RUN, *c["args"]], cwd=work, stdin=stdin_fd, stdout=stdout_fd,
                                stderr=stderr_fd, env=ENV, umask=c.get("umask", UMASK))
    else:
        command = [PAYPACK, *c["args"]]
        if c.get("without_proc"):
            command = ["unshare", "--mount", "sh", "-c",
                       'mount -t tmpfs none /proc/$$/fd && exec "$@"', "sh", *command]
        proc = subprocess.Popen(command, cwd=work, stdin=stdin_fd, stdout=stdout_fd,
                                stderr=stderr_fd, preexec_fn=prepare)
    for _, slave in terminals.values():
        os.close(slave)
    if c.get("stdout") == "closed pipe":
        os.close(stdout_fd)
    out, err = proc.communicate(stdin_data, timeout=120)
    for stream in (stdin_fd, stdout_fd):
        if hasattr(stream, "close"):
            stream.close()
    seen = {}
    for role, (master, _) in terminals.items():
        got = bytearray()
        drain(master, got)
        os.close(master)
        seen[role] = bytes(got).replace(b"\r\n", b"\n")
    out = seen.get("stdout", out) or b""
    err = seen.get("stderr", err) or b""

    problems = []
    if proc.returncode != c["status"]:
        problems.append(f"exit {proc.returncode}, wanted {c['status']}")
    text = err.decode(errors="replace")
    want_err = c["win"] if WINDOWS and isinstance(c.get("win"), str) else c["err"]
    if want_err is None and text:
        problems.append(f"unexpected stderr: {text!r}")
    if want_err is not None and not re.search(want_err, text, re.M):
        problems.append(f"stderr {text!r} does not match {want_err!r}")
    want_out = c.get("out")
    text_out = out.decode(errors="replace")
    if isinstance(want_out, Plain):
        why = want_out.problem(out, None)
        if why:
            problems.append(f"stdout {why}")
    elif isinstance(want_out, str) and not re.search(want_out, text_out, re.M):
        problems.append(f"stdout {out[:200]!r} does not match {want_out!r}")
    elif want_out is None and c.get("stdout") is None and out:
        problems.append(f"unexpected stdout: {out[:200]!r}")
    if "lacks" in c and c["lacks"] in text_out:
        problems.append(f"stdout mentions {c['lacks']!r}")

    expected = dict(c["after"])
    for name in os.listdir(work):
        path = os.path.join(work, name)
        want = expected.pop(name, None)
        if want is None:
            if name not in before:
                problems.append(f"{name}: left behind")
            elif snapshot(path) != before[name]:
                problems.append(f"{name}: changed")
        elif want is ABSENT:
            problems.append(f"{name}: exists, should not")
        else:
            st = os.lstat(path)
            if not stat.S_ISREG(st.st_mode):
                problems.append(f"{name}: not a regular file")
                continue
            with open(path, "rb") as f:
                why = want.problem(f.read(), stat.S_IMODE(st.st_mode))
            if why:
                problems.append(f"{name}: {why}")
    for name, want in expected.items():
        if want is not ABSENT:
            problems.append(f"{name}: missing")
    return problems


# --- runs a signal or a rival process interrupts -----------------------------
# paypack creates its outputs' temporaries before it reads its input, so a run
# reading a pipe waits with them in place; the test acts while it waits.

def temporaries(proc, work):
    """The outputs' temporaries of the run `proc` in `work`: on Linux the
    files it has open there (without names, they show in no listing), under
    Wine the hidden names."""
    if WINDOWS:
        return [n for n in os.listdir(work) if ".paypack-" in n]
    return cli_runner.files_open_in(proc.pid, work)


def default_signals():
    cli_runner.default_signals()
    os.umask(UMASK)


def waiting_run(work, args, count):
    proc = subprocess.Popen([*RUN, *args], cwd=work, stdin=subprocess.PIPE,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=ENV,
                            preexec_fn=default_signals)
    deadline = time.monotonic() + 60
    while len(temporaries(proc, work)) < count and proc.poll() is None:
        if time.monotonic() > deadline:
            proc.kill()
            break
        time.sleep(0.01)
    return proc


def only_old_kept(work, label, status, wanted):
    """After an interrupted run over the old output `old` in `work`: the
    wanted exit status, nothing left beside `old`, and `old` unchanged."""
    problems = []
    if status != wanted:
        problems.append(f"{label}: exit {status}, wanted {wanted}")
    if sorted(os.listdir(work)) != ["old"]:
        problems.append(f"{label}: left {sorted(os.listdir(work))}")
    if snapshot(os.path.join(work, "old"))[-1] != OLD:
        problems.append(f"{label}: old output changed")
    return problems


def interrupted(root):
    problems = []
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGKILL):
        work = os.path.join(root, f"killed-{sig.name}")
        os.mkdir(work)
        File(OLD).make(os.path.join(work, "old"))
        proc = waiting_run(work, ["pack", "-f", "-", "old", "--check", "new.chk"], 2)
        if len(temporaries(proc, work)) != 2:
            problems.append(f"{sig.name}: no temporaries while waiting ({proc.poll()})")
        proc.send_signal(sig)
        proc.communicate(timeout=60)
        problems += only_old_kept(work, sig.name, proc.returncode, -sig)
    return problems


def killed_mid_write(root):
    """SIGKILL, which no handler sees, while unpack writes a large output
    over an old one, and while pack writes a new one: nothing is left but
    the files that were there, the old output as it was."""
    problems = []
    big = os.path.join(root, "zeros.bin")
    with open(big, "wb") as f:
        f.truncate(192 << 20)
    subprocess.run([*RUN, "pack", "zeros.bin", "zeros.pay"], cwd=root, env=ENV, check=True)
    for label, args, files in (
            ("unpack -f over an old output", ["unpack", "-f", "zeros.pay", "old"],
             ["old", "zeros.pay"]),
            ("pack a new output", ["pack", "zeros.bin", "new.pay"], ["old", "zeros.bin"])):
        work = os.path.join(root, "mid-write-" + label.split()[0])
        os.mkdir(work)
        File(OLD).make(os.path.join(work, "old"))
        for name in files:
            if name != "old":
                os.link(os.path.join(root, name), os.path.join(work, name))
        proc = subprocess.Popen([*RUN, *args], cwd=work, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, env=ENV)
        seen = cli_runner.kill_mid_write(proc, work, files, program=PAYPACK if WINDOWS else None)
        proc.wait(timeout=120)
        if seen is None or proc.returncode != (128 + signal.SIGKILL if WINDOWS else -signal.SIGKILL):
            problems.append(f"{label}: not killed while writing (exit {proc.returncode})")
        if sorted(os.listdir(work)) != files:
            problems.append(f"{label}: left {sorted(os.listdir(work))} (writing {seen})")
        if snapshot(os.path.join(work, "old"))[-1] != OLD:
            problems.append(f"{label}: old output changed")
    return problems


def shortened_input(root):
    """Another program shortens the input while pack reads it through its
    mapping: a read error naming the input, exit 1, and no output."""
    problems = []
    work = os.path.join(root, "shortened")
    os.mkdir(work)
    big = os.path.join(work, "big.bin")
    with open(big, "wb") as f:
        f.write(random.Random(3).randbytes(96 << 20))
    proc = subprocess.Popen([*RUN, "pack", "big.bin", "t.pay"], cwd=work,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=ENV)
    mapped = False
    while proc.poll() is None and not mapped:
        try:
            with open(f"/proc/{proc.pid}/maps") as f:
                mapped = os.path.realpath(big) in f.read()
        except OSError:
            break
    if mapped:
        os.truncate(big, 4096)
    _, err = proc.communicate(timeout=120)
    want = "paypack: big.bin: read error: the file became shorter or unreadable while it was read\n"
    if not mapped or proc.returncode != 1 or err.decode(errors="replace") != want:
        problems.append(f"mapped {mapped}, exit {proc.returncode}, {err!r}")
    if sorted(os.listdir(work)) != ["big.bin"]:
        problems.append(f"left {sorted(os.listdir(work))}")
    return problems


def large_pipe(root):
    """`test -` and `unpack - OUT` of a payload larger than memory should
    ever hold, through a pipe: they decode as they read, their peak resident
    set a few MB whatever the size; a cut one is told truncated, and unpack
    leaves no output."""
    problems = []
    # Groups of eight 40-byte literal runs: the coded data as large as the
    # decoded, so that holding either would show.
    group = bytes([0xFF]) + (bytes([0x7F]) + random.Random(5).randbytes(40)) * 8
    groups = (384 << 20) // len(group)
    decoded = groups * 8 * 40
    coded = groups * len(group)
    header = b"ZQP1" + struct.pack("<iiI", coded, decoded, 0)
    chunk = group * 4096
    for label, cut, args in (("whole", 0, ["test", "-"]), ("cut", 1000, ["test", "-"]),
                             ("unpack, cut", 1000, ["unpack", "-", "pipe-out"])):
        proc = subprocess.Popen([*RUN, *args], cwd=root, stdin=subprocess.PIPE,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=ENV)

        def feed():
            try:
                proc.stdin.write(header)
                left = coded - cut
                while left > 0:
                    piece = chunk[:left]
                    proc.stdin.write(piece)
                    left -= len(piece)
                proc.stdin.close()
            except BrokenPipeError:
                pass

        # VmHWM of the program itself, sampled while it runs (the rusage of
        # a child would count this script's pages from before its exec).
        peak = [0]

        def sample():
            while proc.poll() is None:
                try:
                    with open(f"/proc/{proc.pid}/status") as f:
                        for line in f:
                            if line.startswith("VmHWM:"):
                                peak[0] = max(peak[0], int(line.split()[1]))
                except OSError:
                    break
                time.sleep(0.002)

        threads = [threading.Thread(target=feed), threading.Thread(target=sample)]
        for t in threads:
            t.start()
        err = proc.stderr.read().decode(errors="replace")
        proc.wait(timeout=120)
        for t in threads:
            t.join()
        if peak[0] == 0 or peak[0] > 32 << 10:
            problems.append(f"{label}: peak resident {peak[0] >> 10} MB for {coded >> 20} MiB")
        want = (0, "") if not cut else (
            1, f"paypack: stdin: truncated: the header promises {coded} coded bytes, the input "
               f"ends after {coded - cut}\n")
        if (proc.returncode, err) != want:
            problems.append(f"{label}: exit {proc.returncode}, {err!r}")
        if os.path.exists(os.path.join(root, "pipe-out")):
            problems.append(f"{label}: left its output")
    return problems


def interrupted_on_windows(root):
    """Ctrl-C (Wine turns SIGINT into the console's Ctrl-C event) and a kill
    that gives the program no say, while it waits for its input with both
    temporaries made."""
    problems = []
    # 0x3A: the low byte of STATUS_CONTROL_C_EXIT, which is all a POSIX exit
    # status carries; 137: wine-run's status for a program killed by SIGKILL.
    for label, sig, status in (("Ctrl-C", signal.SIGINT, 0x3A), ("killed", signal.SIGKILL, 137)):
        work = os.path.join(root, f"windows-{label}")
        os.mkdir(work)
        File(OLD).make(os.path.join(work, "old"))
        proc = waiting_run(work, ["pack", "-f", "-", "old", "--check", "new.chk"], 2)
        program = cli_runner.windows_process(proc.pid, PAYPACK)
        if len(temporaries(proc, work)) != 2 or program is None:
            problems.append(f"{label}: no temporaries or no program while waiting ({proc.poll()})")
            proc.kill()
        else:
            os.kill(program, sig)
        proc.communicate(timeout=120)
        problems += only_old_kept(work, label, proc.returncode, status)
    return problems


def raced(root):
    """What appears under the output's name while paypack writes."""
    problems = []
    rivals = (("a file, no -f", [], lambda p: File(OLD).make(p), "already exists"),
              ("a link, -f", ["-f"], lambda p: os.symlink("/dev/null", p), "is a symbolic link"))
    # Wine shows a link as the file it points to.
    for label, force, plant, why in rivals[:1] if WINDOWS else rivals:
        work = os.path.join(root, "raced-" + label.replace(" ", "").replace(",", "-"))
        os.mkdir(work)
        proc = waiting_run(work, ["pack", *force, "-", "new"], 1)
        path = os.path.join(work, "new")
        plant(path)
        planted = snapshot(path)
        _, err = proc.communicate(TEXT, timeout=120)
        if proc.returncode != 1 or why not in err.decode():
            problems.append(f"{label}: exit {proc.returncode}, {err!r}")
        if sorted(os.listdir(work)) != ["new"] or snapshot(path) != planted:
            problems.append(f"{label}: the rival's file was touched: {sorted(os.listdir(work))}")
    return problems


def main():
    root = tempfile.mkdtemp(prefix="paypack-cli-")
    failures = 0
    cases = [c for c in CASES if (c.get("win") if WINDOWS else c.get("posix", True))]
    if not WINDOWS and (os.geteuid() != 0 or shutil.which("unshare") is None):
        print("SKIP  the cases with no fd links in /proc: they need root and unshare")
        cases = [c for c in cases if not c.get("without_proc")]
    try:
        if WINDOWS:
            # Each run takes a second or two there, mostly Wine starting.
            with concurrent.futures.ThreadPoolExecutor(4) as pool:
                results = list(pool.map(lambda n: run_case(n, cases[n], root), range(len(cases))))
        else:
            results = [run_case(n, c, root) for n, c in enumerate(cases)]
        for c, problems in zip(cases, results):
            if problems:
                failures += 1
                print(f"FAIL  {c['name']}: paypack {' '.join(c['args'])}")
                for p in problems:
                    print(f"        {p}")
        interruptions = interrupted_on_windows if WINDOWS else interrupted
        checks = [("interrupted by a signal", interruptions), ("a rival file appears", raced)]
        checks.append(("killed while writing", killed_mid_write))
        if not WINDOWS:
            # Windows lets no one shorten a mapped file.
            checks.append(("the input shortened while read", shortened_input))
            # Wine's own memory would hide the program's.
            checks.append(("test - of a large payload through a pipe", large_pipe))
        for label, check in checks:
            problems = check(root)
            if problems:
                failures += 1
                print(f"FAIL  {label}")
                for p in problems:
                    print(f"        {p}")
    finally:
        shutil.rmtree(root, ignore_errors=True)
    total = len(cases) + len(checks)
    where = f" under Wine in {OPTIONS.locale}" if WINDOWS else ""
    print(f"{total - failures} of {total} paypack command cases passed{where}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
