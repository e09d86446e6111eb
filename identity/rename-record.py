#!/usr/bin/env python3
"""Gives an identity record (IdentityRecord.h) other names: the five names
from NAMES replace those of RECORD, and in banner line 1 the product title
replaces the old one. The result goes to OUT, replaced only once complete.

    rename-record.py RECORD NAMES OUT

NAMES holds UTF-8 lines `Field=value` for ProductTitle, MakerKeyName,
InstallDirValueName, PayloadFileName and InstanceMutexName (the build's
settings, checked by cmake/UpdaterIdentity.cmake); a field left out keeps the
record's. Every name is encoded in code page 932.
"""
import os
import struct
import sys

NAMES = ["ProductTitle", "MakerKeyName", "InstallDirValueName", "PayloadFileName",
         "InstanceMutexName"]
HEADER = b"UPID" + struct.pack("<HH", 1, 16)
BANNER_1 = 8  # IdentityField::Banner1


def parse(record):
    if record[:8] != HEADER:
        sys.exit("rename-record.py: not an identity record")
    fields, at = [], 8
    while at < len(record):
        (length,) = struct.unpack_from("<H", record, at)
        fields.append(record[at + 2:at + 2 + length])
        at += 2 + length
    if len(fields) != 16 or at != len(record):
        sys.exit("rename-record.py: a damaged identity record")
    return fields


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    record_path, names_path, out = sys.argv[1:]
    with open(record_path, "rb") as f:
        fields = parse(f.read())
    old_title = fields[0]
    with open(names_path, encoding="utf-8") as f:
        for line in f.read().splitlines():
            if line:
                field, _, value = line.partition("=")
                fields[NAMES.index(field)] = value.encode("cp932")
    fields[BANNER_1] = fields[BANNER_1].replace(old_title, fields[0], 1)
    temporary = out + ".tmp"
    with open(temporary, "wb") as f:
        f.write(HEADER + b"".join(struct.pack("<H", len(v)) + v for v in fields))
    os.replace(temporary, out)


if __name__ == "__main__":
    main()
