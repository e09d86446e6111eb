#!/usr/bin/env python3
"""The whole update under Wine: update.exe against an NSIS installer of the
same content, run with /S.

    update_bench.py --mkupdater PATH --stub PATH --drive PATH --wine-run PATH
                    [--makensis PATH] [--rounds N] [--sizes MB,MB,...] [--file PATH]...

For each size (default 1, 30 and 200 MB) random content is made, on which
NSIS stores the data and neither side decodes anything; each --file is real
content (the benchmark's game data), which both compress. For each, an
updater by mkupdater and an installer by makensis from bench/update.nsi (zlib, NSIS's default). Each round runs the
updater through its window (drive demo: start, confirm the completion box)
and the installer with /S into a directory, in one Wine prefix kept for the
benchmark. Both are watched from outside through /proc, every 5 ms: the
time is the Windows process's life, from its appearance to its end, and the
memory is its peak resident set (VmHWM, the file pages of its mapped image
included) and the peak of its private memory (RssAnon, sampled). Wine hands
no window to a window manager in that prefix (X11 Driver, Managed=N). The
updater's time includes the driver's reactions (finding the window and the
box, about 20 ms each). The table gives medians. Exit 0 after the table, 1
when a run fails, 2 for bad usage.
"""
import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))


# The product's own names, given as every maker gives them: none comes from the stub.
sys.path.insert(0, os.path.join(HERE, "..", "tests", "support"))
from product_names import ARGUMENTS as NAMES  # noqa: E402


def status_fields(pid):
    """VmHWM and RssAnon of a Unix process, in kB; None once it is gone."""
    fields = {}
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                key, _, value = line.partition(":")
                if key in ("VmHWM", "RssAnon"):
                    fields[key] = int(value.split()[0])
    except (FileNotFoundError, ProcessLookupError):
        return None
    return fields


def processes_running(name):
    """Unix pids whose command line names the Windows program `name`."""
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                cmdline = f.read()
        except OSError:
            continue
        # The program's own process, not wine-run or the driver naming it.
        first = cmdline.split(b"\0", 1)[0]
        if first.lower().endswith(name.lower().encode()):
            pids.append(int(entry))
    return pids


class Watch:
    """Samples the Windows program `name` until stopped: its life and peaks."""

    def __init__(self, name):
        self.name = name
        self.first = None
        self.last = None
        self.hwm = 0
        self.anon = 0
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._stop.set()
        self._thread.join()

    def _run(self):
        while not self._stop.is_set():
            now = time.perf_counter()
            seen = False
            for pid in processes_running(self.name):
                fields = status_fields(pid)
                if not fields:
                    continue
                seen = True
                self.hwm = max(self.hwm, fields.get("VmHWM", 0))
                self.anon = max(self.anon, fields.get("RssAnon", 0))
            if seen:
                self.first = self.first if self.first is not None else now
                self.last = now
            time.sleep(0.005)

    def life(self):
        if self.first is None:
            return None
        return self.last - self.first


def make_content(path, megabytes):
    generator = random.Random(megabytes)
    with open(path, "wb") as f:
        for _ in range(megabytes):
            f.write(generator.randbytes(1 << 20))


def run(command, env):
    result = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if result.returncode != 0:
        sys.stderr.write(result.stdout.decode(errors="replace"))
        raise RuntimeError(f"{' '.join(command)}: exit {result.returncode}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--mkupdater", required=True)
    parser.add_argument("--stub", required=True)
    parser.add_argument("--drive", required=True)
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--makensis", default=shutil.which("makensis"))
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--sizes", default="1,30,200")
    parser.add_argument("--file", action="append", default=[],
                        help="real content, beside the random sizes (repeatable)")
    args = parser.parse_args()
    if not args.makensis:
        print("update_bench: makensis is not installed (scripts/install-deps)", file=sys.stderr)
        return 1
    sizes = [int(s) for s in args.sizes.split(",")]

    rows = []
    with tempfile.TemporaryDirectory(prefix="update_bench.") as work:
        env = dict(os.environ, WINE_RUN_PREFIX=os.path.join(work, "prefix"),
                   WINE_RUN_DISPLAY="1")
        game = "C:\\bench-game"
        nsis_dir = "C:\\bench-nsis"
        run([args.wine_run, args.drive, "set-gamedir", game + "\\"], env)
        # No window is handed to a window manager: without one (Xvfb), Wine's
        # X11 driver would wait up to 2 s for its answer at each hide of a
        # framed window, the completion box's and the window's, which would
        # be most of the updater's time and none of the silent installer's.
        run([args.wine_run, "reg", "add", "HKCU\\Software\\Wine\\X11 Driver", "/v", "Managed",
             "/t", "REG_SZ", "/d", "N", "/f"], env)
        drive_c = os.path.join(work, "prefix", "drive_c")
        contents = [(f"{megabytes} MB random", megabytes, None) for megabytes in sizes]
        contents += [(f"{os.path.basename(path)} ({os.path.getsize(path) / 1e6:.0f} MB)", None,
                      os.path.abspath(path)) for path in args.file]
        for index, (what, megabytes, given) in enumerate(contents):
            content = given or os.path.join(work, f"content-{index}.bin")
            updater = os.path.join(work, f"bench-update-{index}.exe")
            installer = os.path.join(work, f"bench-nsis-{index}.exe")
            if given is None:
                make_content(content, megabytes)
            size = os.path.getsize(content)
            run([args.mkupdater, "--stub", args.stub, "-q", "-f", *NAMES, content, updater], env)
            run([args.makensis, "-V1", f"-DCONTENT={content}", f"-DOUT={installer}",
                 os.path.join(HERE, "update.nsi")], env)
            commands = [
                ("update.exe", os.path.basename(updater), [args.wine_run, args.drive, "demo", updater],
                 os.path.join(drive_c, "bench-game", "zq_scr2.mbl")),
                ("NSIS /S", os.path.basename(installer), [args.wine_run, installer, "/S",
                                                          "/D=" + nsis_dir],
                 os.path.join(drive_c, "bench-nsis", "content.bin")),
            ]
            figures = {label: [] for label, *_ in commands}
            for _ in range(args.rounds):
                for label, name, command, written in commands:
                    os.makedirs(os.path.join(drive_c, "bench-game"), exist_ok=True)
                    if os.path.exists(written):
                        os.remove(written)
                    with Watch(name) as watch:
                        run(command, env)
                    if not os.path.exists(written) or os.path.getsize(written) != size:
                        raise RuntimeError(f"{label} did not write {written}")
                    figures[label].append((watch.life(), watch.hwm, watch.anon))
            for label, *_ in commands:
                lives = [f[0] for f in figures[label] if f[0] is not None]
                rows.append((what, label,
                             statistics.median(lives) if lives else float("nan"),
                             statistics.median(f[1] for f in figures[label]) / 1024,
                             statistics.median(f[2] for f in figures[label]) / 1024))
            for path in (updater, installer) if given else (content, updater, installer):
                os.remove(path)

    print("| content | program | time s | peak resident MB | peak private MB |")
    print("|--:|--|--:|--:|--:|")
    for what, label, life, hwm, anon in rows:
        print(f"| {what} | {label} | {life:.2f} | {hwm:.0f} | {anon:.0f} |")
    print()
    print("Random content and real game data; the whole run under Wine (windows unmanaged), "
          "the process's life from outside (update.exe: through its window, with the driver's reactions; NSIS: /S). "
          "Peak resident: VmHWM, the mapped image's pages included; peak private: "
          "RssAnon, sampled every 5 ms.")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except RuntimeError as error:
        print(f"update_bench: {error}", file=sys.stderr)
        sys.exit(1)
