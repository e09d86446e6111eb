#!/usr/bin/env python3
"""Copies a form description with its comment lines left empty.

usage: blank-form-comments.py IN OUT

The comments are for whoever edits the form; in the resource they would be
bytes of every download. The lines stay, empty, so that a syntax error is
still reported at the line of the source file.
"""
import sys


def main(source, target):
    with open(source, "rb") as f:
        lines = f.read().split(b"\n")
    kept = [b"" if line.lstrip(b" \t").startswith(b"#") else line for line in lines]
    with open(target, "wb") as f:
        f.write(b"\n".join(kept))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip().splitlines()[2])
    main(sys.argv[1], sys.argv[2])
