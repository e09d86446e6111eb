#!/usr/bin/env python3
"""Makes the long decode's updater: MEGABYTES of random content (the worst
case for the payload, which then stores it nearly as it is) made into an
updater by the build's mkupdater.

    make-long-decode-updater.py MKUPDATER STUB DIR MEGABYTES

Writes DIR/content.bin and DIR/long.exe. The content is the same on every
run (a seeded generator), so a failure can be replayed.
"""
import os
import random
import subprocess
import sys


# The product's own names, given as every maker gives them: none comes from the stub.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from product_names import ARGUMENTS as NAMES  # noqa: E402


def main():
    mkupdater, stub, out, megabytes = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    os.makedirs(out, exist_ok=True)
    content = os.path.join(out, "content.bin")
    generator = random.Random(19)
    with open(content, "wb") as f:
        for _ in range(megabytes):
            f.write(generator.randbytes(1 << 20))
    subprocess.run([mkupdater, "--stub", stub, "-f", "-q", *NAMES, content, os.path.join(out, "long.exe")],
                   check=True)


if __name__ == "__main__":
    main()
