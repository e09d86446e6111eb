#!/usr/bin/env bash
# The paypack command: exit codes, messages naming the file, and outputs that
# are only ever replaced whole.
#   cli_test.sh PAYPACK
set -uo pipefail
paypack=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# expect STATUS STDERR-PATTERN -- ARGS...: run paypack, check its exit status
# and that stderr matches the pattern (empty pattern: stderr must be empty).
expect() {
    local status=$1 pattern=$2
    shift 3
    "$paypack" "$@" >out.txt 2>err.txt
    local got=$?
    [[ $got == "$status" ]] || fail "paypack $*: exit $got, wanted $status ($(cat err.txt))"
    if [[ -z $pattern ]]; then
        [[ ! -s err.txt ]] || fail "paypack $*: unexpected stderr: $(cat err.txt)"
    else
        grep -q -- "$pattern" err.txt || fail "paypack $*: stderr '$(cat err.txt)' lacks '$pattern'"
    fi
}

head -c 300000 /dev/urandom >random.bin
{ for i in $(seq 1 3000); do echo "line $i of the update data, line $((i % 17))"; done; } >text.txt

# Usage.
expect 0 "" -- --help
grep -q "paypack pack IN OUT" out.txt || fail "--help lacks the usage"
expect 2 "no command" --
expect 2 "unknown command" -- frobnicate x
expect 2 "wrong number" -- pack text.txt
expect 2 "wrong number" -- unpack a b c
expect 2 "needs a file name" -- pack text.txt t.pay --check
expect 2 "belong to pack" -- info t.pay --check c.chk
expect 2 "belong to pack" -- unpack t.pay x --exact
expect 2 "needs a number" -- pack text.txt t.pay --threads 0
expect 2 "unknown option" -- pack --fast text.txt t.pay

# Round trips, info and the check record.
for f in text.txt random.bin; do
    expect 0 "" -- pack "$f" "$f.pay" --check "$f.chk"
    expect 0 "" -- unpack "$f.pay" "$f.out"
    cmp -s "$f" "$f.out" || fail "$f: unpack differs from the input"
    expect 0 "" -- info "$f.pay"
    grep -q "^decoded length: *$(stat -c %s "$f")$" out.txt || fail "$f: info: $(cat out.txt)"
    grep -q "^signature: *ZQP1" out.txt || fail "$f: info lacks the signature"
    # gzip's trailer holds the CRC-32 and the length, both little-endian.
    { printf 'ZQC1'; gzip -c "$f" | tail -c 4; gzip -c "$f" | tail -c 8 | head -c 4
      printf '\0\0\0\0'; } >expected.chk
    cmp -s expected.chk "$f.chk" || fail "$f: check record $(xxd -p "$f.chk")"
done
: >empty
expect 0 "" -- pack empty empty.pay
[[ $(stat -c %s empty.pay) == 16 ]] || fail "empty input: $(stat -c %s empty.pay) bytes"
expect 0 "" -- unpack empty.pay empty.out
[[ -f empty.out && ! -s empty.out ]] || fail "empty payload: output not an empty file"

# Failures name the file and leave no partial output behind.
expect 1 "paypack: missing.txt: " -- pack missing.txt m.pay
[[ ! -e m.pay ]] || fail "failed pack created its output"
expect 1 "paypack: nodir/t.pay: " -- pack text.txt nodir/t.pay
expect 1 "paypack: nodir/c.chk: " -- pack text.txt t2.pay --check nodir/c.chk
[[ ! -e t2.pay ]] || fail "pack with a failed check file still wrote its payload"

head -c 1000 text.txt.pay >truncated.pay
expect 1 "paypack: truncated.pay: truncated" -- unpack truncated.pay new.out
[[ ! -e new.out ]] || fail "failed unpack created its output"
echo "precious" >kept.out
expect 1 "paypack: truncated.pay: " -- unpack truncated.pay kept.out
[[ $(cat kept.out) == precious ]] || fail "failed unpack replaced an existing output"
# A match at the very start reaches before the first byte.
printf 'ZQP1\002\0\0\0\005\0\0\0\0\0\0\0\200\002' >damaged.pay
expect 1 "paypack: damaged.pay: damaged payload" -- unpack damaged.pay kept.out
[[ $(cat kept.out) == precious ]] || fail "damaged unpack replaced an existing output"
printf 'ZQP1' >short.pay
expect 1 "paypack: short.pay: not a payload" -- info short.pay
expect 1 "paypack: short.pay: not a payload" -- unpack short.pay kept.out

# 2 GiB is refused from the size alone; the sparse file is never read.
truncate -s 2G huge.bin
expect 1 "paypack: huge.bin: input of 2147483648 bytes is too large" -- pack huge.bin huge.pay
[[ ! -e huge.pay ]] || fail "refused input left an output"

leftovers=$(find . -name '*.tmp')
[[ -z $leftovers ]] || fail "temporary files left behind: $leftovers"

((failures == 0)) && echo "all paypack command tests passed"
exit $((failures > 0))
