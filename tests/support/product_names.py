#!/usr/bin/env python3
"""The default product's names, as every make of a test gives them: none
comes from the stub, and the installations the tests make look for these.
Read from their one home, identity/IdentityFields.def (every row whose kind
is not Text), with the version of identity/IdentityDefaults.h.

    from product_names import ARGUMENTS   # ["--product-version", "1.0.0.0", "--product-title", ...]

Run as a program, it prints ARGUMENTS one a line, for a shell script.
"""
import os
import re

_IDENTITY = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__)))), "identity")


def _read(name):
    with open(os.path.join(_IDENTITY, name), encoding="utf-8") as f:
        return f.read()


def _names():
    names = {"--product-version": re.search(r'DefaultVersion = u8"([0-9.]+)"',
                                            _read("IdentityDefaults.h")).group(1)}
    for kind, key, value in re.findall(r'^IDENTITY_FIELD\(\w+, (\w+), "([a-z-]+)", u8"([^"]*)"',
                                       _read("IdentityFields.def"), re.M):
        if kind != "Text":
            names["--" + key] = value
    assert len(names) == 6, f"identity/ gives {sorted(names)}"
    return names


# {"--product-version": "1.0.0.0", "--product-title": "クォルリス", ...}
NAMES = _names()
ARGUMENTS = [x for option, value in NAMES.items() for x in (option, value)]

if __name__ == "__main__":
    print("\n".join(ARGUMENTS))
