#!/usr/bin/env python3
"""An independent model of the payload format, written from the format's rules
(docs/payload-format.md), not from the C++ decoder or packer:

  decode  a plain decoder that follows the rules step by step;
  encode  a simple greedy encoder that uses every token kind: literals, literal
          runs, short, near and far matches (the far lengths 256, 1024 and 4096
          included), overlapping matches, and on request a last token that runs
          past the decoded length.

    payload_reference.py decode IN OUT
    payload_reference.py encode IN OUT [--overrun]
    payload_reference.py selftest --paypack PAYPACK --content FILE --work DIR

selftest checks both directions against paypack: streams that `paypack pack`
writes decode here to the original bytes, and streams encoded here decode with
`paypack unpack` to what this decoder says they hold. Exit status 0 when all
agree.
"""
import os
import random
import struct
import subprocess
import sys
import zlib

HEADER = struct.Struct("<4siiI")
SLACK = 256
FLUSH_AT = 0x200000
FLUSH_PIECE = 0x100000


class Damaged(Exception):
    pass


def far_length(b2):
    return {0xFF: 4096, 0xFE: 1024, 0xFD: 256}.get(b2, b2 + 3)


def decode(stream, pieces=None):
    """Bytes the stream decodes to (every produced byte, as the decoder writes
    them). `pieces`, when a list, receives the size of each write."""
    if len(stream) < HEADER.size:
        raise Damaged("short header")
    _, coded, decoded, _ = HEADER.unpack_from(stream)
    if coded < 0 or len(stream) < HEADER.size + coded:
        raise Damaged("bad coded length")
    data = stream[HEADER.size:HEADER.size + coded] + bytes(SLACK)

    def byte(at):
        if at >= len(data):
            raise Damaged("token past the slack")
        return data[at]

    out = bytearray()
    written = 0  # bytes of `out` already flushed
    flags, pos, used = data[0], 1, 0
    while len(out) < decoded:
        if flags & 0x80 == 0:
            out.append(byte(pos))
            pos += 1
        else:
            b0 = byte(pos)
            pos += 1
            if b0 & 0x80:
                b1 = byte(pos)
                pos += 1
                if b0 & 0x40:
                    distance = (((b0 << 8) + b1) & 0x3FFF) + 1
                    length = far_length(byte(pos))
                    pos += 1
                else:
                    distance = ((b0 & 0x3F) << 4) + (b1 >> 4) + 1
                    length = (b1 & 0x0F) + 3
            elif b0 & 3 == 3:
                distance, length = 0, (b0 >> 2) + 9
                for i in range(length):
                    out.append(byte(pos + i))
                pos += length
            else:
                distance, length = (b0 >> 2) + 1, (b0 & 3) + 2
            if distance:
                if distance > len(out):
                    raise Damaged("match before the first byte")
                start = len(out) - distance
                if distance >= length:
                    out += out[start:start + length]
                else:
                    for k in range(length):  # one byte at a time: overlaps repeat
                        out.append(out[start + k])
        flags = (flags << 1) & 0xFF
        used += 1
        if used == 8:
            used = 0
            if pos < len(data):
                flags = data[pos]
                pos += 1
        if len(out) - written >= FLUSH_AT:
            if pieces is not None:
                pieces.append(FLUSH_PIECE)
            written += FLUSH_PIECE
    if pieces is not None and len(out) > written:
        pieces.append(len(out) - written)
    return bytes(out)


class Writer:
    """Tokens into coded data; a group's flag byte is opened by its first
    token, so a stream of exactly 8k tokens has no flag byte after the last."""

    def __init__(self):
        self.coded = bytearray()
        self.tokens = 0
        self.flag_at = 0

    def _open(self, coded):
        if self.tokens % 8 == 0:
            self.flag_at = len(self.coded)
            self.coded.append(0)
        if coded:
            self.coded[self.flag_at] |= 0x80 >> (self.tokens % 8)
        self.tokens += 1

    def literal(self, b):
        self._open(False)
        self.coded.append(b)

    def run(self, chunk):
        assert 9 <= len(chunk) <= 40
        self._open(True)
        self.coded.append(((len(chunk) - 9) << 2) | 3)
        self.coded += chunk

    def match(self, distance, length):
        """Encodes a match of exactly `length` (a length the format can say)."""
        self._open(True)
        d = distance - 1
        if distance <= 32 and 2 <= length <= 4:
            self.coded.append((d << 2) | (length - 2))
        elif distance <= 1024 and 3 <= length <= 18:
            self.coded += bytes([0x80 | (d >> 4), ((d & 0x0F) << 4) | (length - 3)])
        else:
            b2 = {4096: 0xFF, 1024: 0xFE, 256: 0xFD}.get(length)
            if b2 is None:
                assert 3 <= length <= 255
                b2 = length - 3
            self.coded += bytes([0xC0 | (d >> 8), d & 0xFF, b2])


def sayable(distance, length):
    """The longest length up to `length` that one token at this distance can
    say, or 0."""
    for fixed in (4096, 1024, 256):
        if length >= fixed:
            return fixed
    if length >= 3:
        return min(length, 255)
    return 2 if length == 2 and distance <= 32 else 0


def match_length(data, i, d, limit):
    """How far data[i:] repeats data[i - d:], up to `limit`. Comparing the
    input with itself is exact for overlapping matches too."""
    k = 0
    for step in (256, 16, 1):
        while k + step <= limit and data[i + k:i + k + step] == data[i + k - d:i + k - d + step]:
            k += step
    return k


def encode(data):
    """Two payload streams for `data` and the first one's token count. In the
    second, one more token follows: a far match of 4096 bytes that runs past
    the decoded length (which stays len(data)), so it decodes to more."""
    w = Writer()
    heads = {}
    pending = bytearray()

    def flush_literals():
        while len(pending) >= 9:
            n = min(40, len(pending))
            if len(pending) - n in range(1, 9) and n > 9:
                n = max(9, len(pending) - 9)  # leave a full run, not a few literals
            w.run(bytes(pending[:n]))
            del pending[:n]
        for b in pending:
            w.literal(b)
        pending.clear()

    i, n = 0, len(data)
    while i < n:
        best_len, best_dist = 0, 0
        if i + 2 <= n:
            for j in reversed(heads.get(data[i:i + 2], ())):
                d = i - j
                if d > 16384:
                    break
                k = match_length(data, i, d, min(4096, n - i))
                if k > best_len:
                    best_len, best_dist = k, d
                    if k == 4096:
                        break
        length = sayable(best_dist, best_len) if best_len else 0
        if length >= 3 or (length == 2 and best_dist <= 32):
            flush_literals()
            w.match(best_dist, length)
            step = length
        else:
            pending.append(data[i])
            step = 1
        # Inside a long match only its tail is worth remembering.
        for p in range(max(i, i + step - 16), min(i + step, n - 1)):
            lst = heads.setdefault(data[p:p + 2], [])
            lst.append(p)
            if len(lst) > 12:
                del lst[:4]
        i += step
    flush_literals()
    plain = HEADER.pack(b"ZQP1", len(w.coded), n, 0) + bytes(w.coded)
    tokens = w.tokens
    if n == 0:
        w.literal(0)  # a zero decoded length takes no token at all
    w.match(1, 4096)
    overrun = HEADER.pack(b"ZQP1", len(w.coded), n, 0) + bytes(w.coded)
    return plain, overrun, tokens


# --- self test against paypack -------------------------------------------

def sample_files(work):
    """A few generated files that reach every token kind, long matches, the
    flush, an empty file and a group of exactly eight tokens at the end."""
    rng = random.Random(20240601)
    words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9)))
             for _ in range(300)]
    text = b" ".join(rng.choice(words) for _ in range(40000))
    files = {
        "empty": b"",
        "one": b"x",
        "text": text,
        "random": bytes(rng.getrandbits(8) for _ in range(20000)),
        "zeros": bytes(70000),
        "periods": b"".join(bytes([k % 256]) * rng.randint(1, 40) + b"ab" * rng.randint(1, 300)
                            for k in range(400)),
        # Past the 2 MiB flush threshold: long repeats of a varied block.
        "large": b"".join(text[k * 997:k * 997 + 60000] + bytes([k]) for k in range(37)),
    }
    # Grow a file until its greedy encoding has a multiple of eight tokens.
    full = bytearray(b"group-end:")
    while encode(bytes(full))[2] % 8:
        full.append(rng.choice(b"0123456789"))
    files["group-end"] = bytes(full)
    paths = []
    for name, content in files.items():
        path = os.path.join(work, name + ".bin")
        with open(path, "wb") as f:
            f.write(content)
        paths.append(path)
    return paths


def read(path):
    with open(path, "rb") as f:
        return f.read()


def selftest(paypack, content, work):
    os.makedirs(work, exist_ok=True)
    failures = []

    def check(ok, what):
        print(("ok      " if ok else "FAILED  ") + what)
        if not ok:
            failures.append(what)

    inputs = [content] + sample_files(work)
    for path in inputs:
        name = os.path.basename(path)
        data = read(path)
        # Outputs go to the work folder, never beside an input in the source tree.
        out = os.path.join(work, name)
        packed, check_file = out + ".zq", out + ".chk"
        subprocess.run([paypack, "pack", "-f", path, packed, "--check", check_file], check=True,
                       stdout=subprocess.DEVNULL)
        stream = read(packed)
        signature, coded, decoded, reserved = HEADER.unpack_from(stream)
        check(signature == b"ZQP1" and reserved == 0 and coded == len(stream) - HEADER.size
              and decoded == len(data), f"{name}: paypack header")
        try:
            check(decode(stream) == data, f"{name}: paypack pack -> reference decode")
        except Damaged as e:
            check(False, f"{name}: paypack pack -> reference decode ({e})")
        record = read(check_file)
        check(record == b"ZQC1" + struct.pack("<III", len(data), zlib.crc32(data), 0),
              f"{name}: verification record")

        for overrun, mine in enumerate(encode(data)[:2]):
            expected = decode(mine)
            check(expected[:len(data)] == data and (overrun or len(expected) == len(data)),
                  f"{name}: reference encode -> reference decode (overrun={overrun})")
            ours, unpacked = out + ".ref", out + ".out"
            with open(ours, "wb") as f:
                f.write(mine)
            subprocess.run([paypack, "unpack", "-f", ours, unpacked], check=True,
                           stdout=subprocess.DEVNULL)
            check(read(unpacked) == expected,
                  f"{name}: reference encode -> paypack unpack (overrun={overrun})")
    if failures:
        print(f"{len(failures)} check(s) failed", file=sys.stderr)
        return 1
    return 0


def main(argv):
    if len(argv) >= 3 and argv[0] in ("decode", "encode"):
        data = read(argv[1])
        result = decode(data) if argv[0] == "decode" else encode(data)["--overrun" in argv]
        with open(argv[2], "wb") as f:
            f.write(result)
        return 0
    if argv and argv[0] == "selftest":
        opts = dict(zip(argv[1::2], argv[2::2]))
        return selftest(opts["--paypack"], opts["--content"], opts["--work"])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
