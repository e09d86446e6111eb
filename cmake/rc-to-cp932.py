#!/usr/bin/env python3
"""Converts a UTF-8 resource script to code page 932 for windres.

usage: rc-to-cp932.py IN.rc OUT.rc

The conversion itself is glibc's iconv, the same one -fexec-charset=CP932
uses, so the resources and the program's literals agree byte for byte.

Many Shift-JIS characters end in 0x5C, the backslash (ソ is 83 5C). In a
resource script that byte would escape what follows: inside a string it eats
the next character or the closing quote, at the end of a comment line it
joins the next line to the comment. So after the conversion every such
trailing byte inside a string is written as the escape "\\" (windres turns it
back into the one byte 0x5C), and double-byte characters in comments are
replaced by '?'; nothing else is touched.
"""
import os
import subprocess
import sys


def is_lead(b):
    return 0x81 <= b <= 0x9F or 0xE0 <= b <= 0xFC


def escape(data):
    out = bytearray()
    i, n = 0, len(data)
    in_string = line_comment = block_comment = False
    while i < n:
        b = data[i]
        if is_lead(b) and i + 1 < n:
            pair = data[i:i + 2]
            i += 2
            if line_comment or block_comment:
                out += b'?'
            elif in_string and pair[1] == 0x5C:
                out += pair[:1] + b'\\\\'
            else:
                out += pair
            continue
        i += 1
        if line_comment:
            line_comment = b != 0x0A
        elif block_comment:
            if b == ord('*') and i < n and data[i] == ord('/'):
                out += b'*/'
                i += 1
                block_comment = False
                continue
        elif in_string:
            if b == ord('\\') and i < n and not is_lead(data[i]):
                out += data[i - 1:i + 1]
                i += 1
                continue
            in_string = b != ord('"')
        elif b == ord('"'):
            in_string = True
        elif b == ord('/') and i < n and data[i] == ord('/'):
            line_comment = True
        elif b == ord('/') and i < n and data[i] == ord('*'):
            out += b'/*'
            i += 1
            block_comment = True
            continue
        out.append(b)
    return bytes(out)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    source, target = sys.argv[1], sys.argv[2]
    converted = subprocess.run(['iconv', '-f', 'UTF-8', '-t', 'CP932', source],
                               check=True, stdout=subprocess.PIPE).stdout
    os.makedirs(os.path.dirname(os.path.abspath(target)), exist_ok=True)
    with open(target, 'wb') as f:
        f.write(escape(converted))


if __name__ == '__main__':
    main()
