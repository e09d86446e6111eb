#!/usr/bin/env python3
"""mkidentity writes the default identity record.

usage: mkidentity_test.py MKIDENTITY IdentityFields.def

The expected fields are read from the table's u8"..." literals with Python's
own cp932 codec, so the tool's table and {title} handling are checked by an
independent path. Also: the file replaces an existing one, no temporary is
left, and bad usage exits 2 writing nothing.
"""
import os
import re
import subprocess
import sys
import tempfile

def parse(record, count):
    assert record[:4] == b"UPID", record[:8]
    assert int.from_bytes(record[4:6], "little") == 1
    assert int.from_bytes(record[6:8], "little") == count
    fields, at = [], 8
    for _ in range(count):
        n = int.from_bytes(record[at:at + 2], "little")
        fields.append(record[at + 2:at + 2 + n])
        at += 2 + n
    assert at == len(record), "bytes after the last field"
    return fields


ROW = re.compile(r'IDENTITY_FIELD\((\w+),\s*(\w+),\s*"[^"]*",\s*u8"((?:[^"\\\\]|\\\\.)*)"')


def expected(table):
    """Each row's default as the record holds it: {title} in the texts
    replaced by the first row's, the product title."""
    with open(table, encoding="utf-8") as f:
        rows = ROW.findall(f.read())
    assert rows and rows[0][0] == "ProductTitle", rows[:1]
    title = rows[0][2]
    return [value.replace("{title}", title) if kind == "Text" else value for _, kind, value in rows]


def main():
    tool, header = sys.argv[1:3]
    want = [v.encode("cp932") for v in expected(header)]
    problems = []
    with tempfile.TemporaryDirectory() as work:
        out = os.path.join(work, "identity.bin")
        with open(out, "wb") as f:
            f.write(b"old")
        run = subprocess.run([tool, out], capture_output=True)
        if run.returncode != 0:
            problems.append(f"exit {run.returncode}: {run.stderr!r}")
        else:
            got = parse(open(out, "rb").read(), len(want))
            for i, (g, w) in enumerate(zip(got, want)):
                if g != w:
                    problems.append(f"field {i}: {g!r}, expected {w!r}")
        if os.listdir(work) != ["identity.bin"]:
            problems.append(f"left behind: {os.listdir(work)}")
        # The stub's version block: the default product's, for Japanese.
        block_file = os.path.join(work, "version.block")
        run = subprocess.run([tool, "--version-block", block_file], capture_output=True)
        block = open(block_file, "rb").read() if run.returncode == 0 else b""
        if run.returncode != 0 or int.from_bytes(block[:2], "little") != len(block):
            problems.append(f"--version-block: exit {run.returncode}, {len(block)} bytes")
        # The version block's texts follow from the default product's names,
        # as a maker's do from theirs: the maker key, the title, and the title
        # with the word of identity/IdentityDefaults.h.
        with open(header, encoding="utf-8") as f:
            names = {field: value for field, _, value in ROW.findall(f.read())}
        defaults = open(os.path.join(os.path.dirname(header), "IdentityDefaults.h"),
                        encoding="utf-8").read()
        word = re.search(r'DescriptionWord = u8"([^"]*)"', defaults).group(1)
        title = names["ProductTitle"]
        for text in ("VS_VERSION_INFO", "041103a4", "1.0.0.0", "update.exe",
                     names["MakerKeyName"], title, title + " " + word):
            if text.encode("utf-16-le") + b"\0\0" not in block:
                problems.append(f"--version-block: no {text!r} in the block")
        for args in ([], [out, out], ["--help"], ["--version-block"],
                     ["--version-block", out, out]):
            run = subprocess.run([tool, *args], capture_output=True)
            if run.returncode != 2 or b"usage: mkidentity" not in run.stderr:
                problems.append(f"{args}: exit {run.returncode}, {run.stderr!r}")
    for p in problems:
        print("FAIL:", p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
