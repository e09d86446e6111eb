#!/usr/bin/env python3
"""Writes an identity record (IdentityRecord.h) for the stub's IDENTITY
resource: the five names from NAMES, every text of the window from the
defaults in IdentityDefaults.h, all encoded in code page 932.

    identity-record.py IdentityDefaults.h NAMES OUT

NAMES holds UTF-8 lines `Field=value` for ProductTitle, MakerKeyName,
InstallDirValueName, PayloadFileName and InstanceMutexName (the build's
settings, already checked by cmake/UpdaterIdentity.cmake); a field left out
keeps its default. OUT is replaced only once it is complete.
"""
import os
import re
import struct
import sys

NAMES = ["ProductTitle", "MakerKeyName", "InstallDirValueName", "PayloadFileName",
         "InstanceMutexName"]
FIELD_COUNT = 16
BANNER_1 = 8  # IdentityField::Banner1
TITLE = "{title}"


def defaults(header):
    """The u8"" literals of IdentityDefaults, in the order of IdentityField."""
    with open(header, encoding="utf-8") as f:
        text = f.read()
    body = re.search(r"IdentityDefaults\s*=\s*\{(.*?)\};", text, re.S).group(1)
    values = [re.sub(r"\\(.)", r"\1", v) for v in re.findall(r'u8"((?:[^"\\]|\\.)*)"', body)]
    if len(values) != FIELD_COUNT:
        sys.exit(f"{header}: {len(values)} defaults, not {FIELD_COUNT}")
    return values


def names(path):
    given = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line:
                continue
            field, sep, value = line.partition("=")
            if not sep or field not in NAMES:
                sys.exit(f"{path}:{number}: not a name of the identity: {line}")
            given[field] = value
    return given


def record(fields):
    out = b"UPID" + struct.pack("<HH", 1, FIELD_COUNT)
    for i, text in enumerate(fields):
        data = text.encode("cp932")
        if (i < len(NAMES) and not data) or b"\0" in data or len(data) > 0xFFFF:
            sys.exit(f"field {i}: {text!r} cannot be stored")
        out += struct.pack("<H", len(data)) + data
    return out


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    header, names_file, out = sys.argv[1:]
    fields = defaults(header)
    for field, value in names(names_file).items():
        fields[NAMES.index(field)] = value
    fields[BANNER_1] = fields[BANNER_1].replace(TITLE, fields[NAMES.index("ProductTitle")])
    temporary = out + ".tmp"
    with open(temporary, "wb") as f:
        f.write(record(fields))
    os.replace(temporary, out)


if __name__ == "__main__":
    main()
