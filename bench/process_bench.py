#!/usr/bin/env python3
"""The whole-process figure: `paypack test` against `lz4 -t` on the same content.

    process_bench.py --paypack PATH [--rounds N] FILE...

Each file is packed once by each tool (paypack pack, with its check record;
lz4 at its default level), then each command runs N times, the commands'
runs interleaved so that load elsewhere hits them alike. The table gives the
median wall time of a whole run (start, read, decode, verify, exit) and the
rate of the original bytes through it. Exit 0 after the table, 1 when a tool
fails, 2 for bad usage.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def timed(command):
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--paypack", required=True)
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    lz4 = shutil.which("lz4")
    if lz4 is None:
        print("process_bench: lz4 is not installed (scripts/install-deps)", file=sys.stderr)
        return 1

    rows = []
    with tempfile.TemporaryDirectory(prefix="process_bench.") as work:
        for path in args.files:
            name = os.path.basename(path)
            size = os.path.getsize(path)
            pay = os.path.join(work, name + ".pay")
            chk = os.path.join(work, name + ".chk")
            packed_lz4 = os.path.join(work, name + ".lz4")
            subprocess.run([args.paypack, "pack", "-q", path, pay, "--check", chk], check=True)
            subprocess.run([lz4, "-q", "-f", path, packed_lz4], check=True)
            commands = [
                ("paypack test", [args.paypack, "test", "-q", pay]),
                ("paypack test --check", [args.paypack, "test", "-q", pay, "--check", chk]),
                ("lz4 -t", [lz4, "-t", "-q", packed_lz4]),
            ]
            times = {label: [] for label, _ in commands}
            for _ in range(args.rounds):
                for label, command in commands:
                    times[label].append(timed(command))
            reference = statistics.median(times["lz4 -t"])
            for label, _ in commands:
                median = statistics.median(times[label])
                rows.append((name, size, label, median, size / median / 1e6, reference / median))

    print(f"\nwhole process, {args.rounds} runs each, median wall time; MB/s of the original "
          "bytes; lz4 at its default level, paypack's stream made by paypack pack.\n")
    print("| file | size | command | time ms | MB/s | vs lz4 -t |")
    print("|------|-----:|---------|--------:|-----:|----------:|")
    last = None
    for name, size, label, median, rate, ratio in rows:
        first = name != last
        last = name
        print(f"| {name if first else ''} | {size if first else ''} | {label} | "
              f"{median * 1e3:.2f} | {rate:.0f} | {ratio:.2f} |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
