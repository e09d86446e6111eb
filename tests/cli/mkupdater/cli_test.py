#!/usr/bin/env python3
"""The mkupdater command line, run for real on stubs made by pe_fixture.

    cli_test.py [--wine WINE_RUN [--locale LOCALE]] MKUPDATER PAYPACK MAKE_ICON WORKDIR

(the form of tests/cli/cli_runner.py, which every tool's test shares).

With --wine, the Windows build runs through WINE_RUN (cmake/wine-run) in the
glibc locale LOCALE, and only the checks that have a meaning on Windows run;
PAYPACK, which decodes what was written, is still the host's.

What is checked: the option checks as a table (refused: exit 2 and a message
naming the option); the texts file; every resource of the written exe read
back with pefile (the payload decoded by paypack against its check record,
the identity as mkupdater --show reads it); outputs that are never lost (an existing OUT without -f, OUT
that is an input under another name, runs ended by SIGTERM and SIGKILL);
byte-identical output for the same inputs; stubs refused; signing with a
throwaway certificate and PATH holding only osslsigncode.
"""
import hashlib
import os
import re
import resource
import shutil
import signal
import socket
import stat
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, ".."))
import cli_runner  # noqa: E402
import pe_fixture as pe  # noqa: E402
sys.path.insert(0, os.path.join(HERE, "..", "..", "support"))
import product_names  # noqa: E402

RUNNER, _OPTIONS = cli_runner.parse("mkupdater's command line", [
    ("mkupdater", "the mkupdater (with --wine, mkupdater.exe) to test"),
    ("paypack", "the host's paypack, which decodes what was written"),
    ("make_icon", "app/icon/make-icon.py"),
    ("work", "a directory for the runs, emptied first")])
MKUPDATER, PAYPACK, MAKE_ICON, WORK = (os.path.abspath(a) for a in (
    _OPTIONS.mkupdater, _OPTIONS.paypack, _OPTIONS.make_icon, _OPTIONS.work))
WINE = RUNNER.windows
# The command line that starts a mkupdater, less the program, and its
# environment.
RUN = RUNNER.command(MKUPDATER)[:-1]
WINE_ENV = RUNNER.env
shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)
FAILURES = []


def fail(message):
    FAILURES.append(message)


def path(*names):
    return os.path.join(WORK, *names)


def write(name, data):
    with open(path(name), "wb") as f:
        f.write(data)
    return path(name)


def read(p):
    with open(p, "rb") as f:
        return f.read()


MANIFEST = b'<?xml version="1.0"?><assembly manifestVersion="1.0"/>'
FORM = "object Form1: TForm1\n  Caption = 'x'\nend\n".encode("cp932")
STUB_ICON = b"stub's own icon image"
# A group of one 16x16 image, icon 1: the stub's own icon, as a sound
# updater's group lists what it carries.
STUB_GROUP = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHIH", 16, 16, 0, 0, 1, 32,
                                                       len(STUB_ICON), 1)


def stub_resources(identity=True, extra=()):
    resources = [(pe.RT_MANIFEST, 1, pe.JAPANESE, MANIFEST),
                 (pe.RT_RCDATA, "TFORM1", pe.JAPANESE, FORM),
                 (pe.RT_ICON, 1, pe.JAPANESE, STUB_ICON),
                 (pe.RT_GROUP_ICON, 1, pe.JAPANESE, STUB_GROUP),
                 (pe.RT_VERSION, 1, pe.JAPANESE, b"old version block")]
    if identity:
        resources.append((pe.RT_RCDATA, "IDENTITY", pe.JAPANESE, b"UPID old record"))
    return resources + list(extra)


STUB = write("stub.exe", pe.make_stub(stub_resources()))
CONTENT = write("content.bin", bytes(range(256)) * 40 + "アップデート".encode("cp932") * 50)
subprocess.run([sys.executable, MAKE_ICON, path("good.ico")], check=True)
GOOD_ICO = read(path("good.ico"))
# The default icon, drawn as the stub's is, holds a 256-pixel image (its
# entry's width byte 0), as a maker's icon for today's screens does.
assert any(GOOD_ICO[6 + 16 * i] == 0 for i in range(int.from_bytes(GOOD_ICO[4:6], "little"))), \
    "make-icon.py drew no 256-pixel image"

DEFAULTS = ["クォルリス", "Talvane", "GameDir", "zq_scr2.mbl", "QRV_SETUP", "アップデーター",
            "アップデート開始", "終了", "『{title}』をお買い求めいただき、まことにありがとうございます。",
            "このたびは、製品の不具合により、お客様各位に多大なご迷惑を",
            "おかけしましたこと、深くお詫び申し上げます。",
            "本プログラムは製品の不具合を修正するものです。",
            "[アップデート開始] ボタンで自動的にアップデートを開始します。",
            "ゲーム本体が正常にインストールされていません。", "中止", "アップデート完了しました"]


# The names every make must give (none comes from the stub), here the stub's
# product's own, with the version: what a run of the tests leaves out.
NAMES = product_names.NAMES
# Runs that make nothing, or take their names from a project.
NO_NAMES = ("-p", "--project", "--print-project", "--show", "--print-texts", "--help", "-h",
            "-V", "--version")


def with_names(args):
    """`args` with each name of NAMES it does not give itself."""
    args = [str(a) for a in args]
    if any(a in NO_NAMES for a in args):
        return args
    given = {a.split("=")[0] for a in args}
    return [x for option, value in NAMES.items() if option not in given
            for x in (option, value)] + args


def mkupdater(*args, cwd=WORK, env=None, stdin=subprocess.DEVNULL, stub=STUB, tool=MKUPDATER,
              names=True, timeout=None):
    args = with_names(args) if names else [str(a) for a in args]
    command = RUN + [tool] + (["--stub", stub] if stub else []) + args
    env = RUNNER.environment(env)
    return subprocess.run(command, cwd=cwd, env=env, stdin=stdin, capture_output=True,
                          timeout=timeout)


def every_file():
    return sorted(os.path.join(dp, f) for dp, ds, fs in os.walk(WORK) for f in fs + ds)


def refused_alike(label, run, *args, stdin_file=None, **options):
    """`mkupdater --check ARGS` ends as `run`, the make of ARGS, did: the same
    exit code and message. It creates no file, whatever the make did."""
    before = every_file()
    if stdin_file:
        with open(stdin_file, "rb") as f:
            checked = mkupdater("--check", *args, stdin=f, **options)
    else:
        checked = mkupdater("--check", *args, **options)
    if (checked.returncode, checked.stderr) != (run.returncode, run.stderr):
        fail(f"{label}: --check: exit {checked.returncode} with {checked.stderr!r}; "
             f"the make: exit {run.returncode} with {run.stderr!r}")
    created = sorted(set(every_file()) - set(before))
    if created:
        fail(f"{label}: --check created {created}")


def shown(p):
    """How mkupdater names the file `p` in its summary: Wine sees the POSIX
    root as drive Z:."""
    return "Z:" + p.replace("/", "\\") if WINE else p


def listing(directory):
    return sorted(os.listdir(directory))


# --- the written exe, read back ---------------------------------------------

def decoded_payload(image, where):
    """The payload of `image` decoded by paypack against its check record."""
    _, _, _, payload = image.resource(pe.RT_RCDATA, "SCR2")
    _, _, _, check = image.resource(pe.RT_RCDATA, "SCR2_CHK")
    os.makedirs(where, exist_ok=True)
    p, c, out = (os.path.join(where, n) for n in ("p", "c", "out"))
    for name, data in ((p, payload), (c, check)):
        with open(name, "wb") as f:
            f.write(data)
    run = subprocess.run([PAYPACK, "unpack", p, out, "--check", c, "-f", "-q"], capture_output=True)
    if run.returncode != 0:
        return None
    return read(out)


def check_exe(label, exe, content, fields=None, version=(1, 0, 0, 0), strings=None, icon=None):
    """Every resource of `exe` as mkupdater must have written it."""
    try:
        image = pe.Image(read(exe))
    except Exception as e:  # noqa: BLE001 - any fault of the file is the finding
        fail(f"{label}: the exe does not parse: {e}")
        return
    if not image.checksum_ok():
        fail(f"{label}: wrong PE checksum")
    last = max(s[2] + s[1] for s in image.sections)
    if image.size_of_image != pe.align(last, pe.SECTION_ALIGN):
        fail(f"{label}: SizeOfImage {image.size_of_image:#x}, sections end at {last:#x}")
    if image.sections[-1][0] != ".rsrc" or image.directories[2][0] != image.sections[-1][2]:
        fail(f"{label}: the resources are not the last section")
    for type_, name, lang, _ in image.resources:
        if lang != pe.JAPANESE:
            fail(f"{label}: {type_}/{name} tagged {lang:#x}")
    if decoded_payload(image, exe + ".decoded") != content:
        fail(f"{label}: the payload does not decode to the content")
    want = [t if i < 5 else t.replace("{title}", (fields or DEFAULTS)[0])
            for i, t in enumerate(fields or DEFAULTS)]
    show = mkupdater("--show", exe, stub=None)
    got = list(pe.shown_identity(show.stdout.decode("utf-8", "replace")).values())
    if show.returncode != 0 or len(got) != len(want):
        fail(f"{label}: mkupdater --show: exit {show.returncode}: {show.stderr!r}")
    for i, (g, w) in enumerate(zip(got, want)):
        if g != w:
            fail(f"{label}: identity field {i}: {g!r}, expected {w!r}")
    numbers, table = image.version()
    if numbers != tuple(version):
        fail(f"{label}: version {numbers}, expected {version}")
    # The version block's texts not given: the maker's own names.
    names = fields or DEFAULTS
    expected = {"CompanyName": names[1], "ProductName": names[0],
                "FileDescription": names[0] + " アップデーター",
                "FileVersion": ".".join(map(str, version)),
                "ProductVersion": ".".join(map(str, version)),
                "InternalName": "update", "OriginalFilename": "update.exe"}
    expected.update(strings or {})
    for key, value in expected.items():
        if value is None:
            if key in table:
                fail(f"{label}: version block holds {key}={table[key]!r}")
        elif table.get(key) != value:
            fail(f"{label}: version block {key}={table.get(key)!r}, expected {value!r}")
    if image.resource(pe.RT_MANIFEST, 1)[3] != MANIFEST or \
            image.resource(pe.RT_RCDATA, "TFORM1")[3] != FORM:
        fail(f"{label}: the manifest or the form description changed")
    icons = [r for r in image.resources if r[0] == pe.RT_ICON]
    groups = [r for r in image.resources if r[0] == pe.RT_GROUP_ICON]
    if icon is None:
        if [r[3] for r in icons] != [STUB_ICON] or [r[3] for r in groups] != [STUB_GROUP]:
            fail(f"{label}: the stub's icon did not stay")
    else:
        check_icon(label, icon, icons, groups)
        check_shown_icons(label, icon, show.stdout.decode("utf-8", "replace"))


def check_shown_icons(label, ico, shown_text):
    """--show lists each image of the maker's icon by its size, a 256-pixel
    one (stored with 0 for its width and height) too."""
    sizes = []
    for i in range(int.from_bytes(ico[4:6], "little")):
        entry = ico[6 + 16 * i:22 + 16 * i]
        width, height = entry[0] or 256, entry[1] or 256
        sizes.append(f"{width}x{height} {int.from_bytes(entry[6:8], 'little')}-bit")
    want = "icons: " + ", ".join(sizes)
    if want not in shown_text.splitlines():
        fail(f"{label}: mkupdater --show does not list the icon as {want!r}:\n{shown_text}")


def check_icon(label, ico, icons, groups):
    count = int.from_bytes(ico[4:6], "little")
    images = []
    for i in range(count):
        entry = ico[6 + 16 * i:22 + 16 * i]
        size, offset = int.from_bytes(entry[8:12], "little"), int.from_bytes(entry[12:16], "little")
        images.append((entry[:12], ico[offset:offset + size]))
    if len(groups) != 1 or [r[3] for r in icons] != [data for _, data in images]:
        fail(f"{label}: {len(icons)} icon images and {len(groups)} groups for {count} images")
        return
    group = groups[0][3]
    if group[:6] != ico[:6] or len(group) != 6 + 14 * count:
        fail(f"{label}: the icon group's header")
        return
    by_id = {r[1]: r[3] for r in icons}
    for i, (fields, data) in enumerate(images):
        entry = group[6 + 14 * i:20 + 14 * i]
        if entry[:12] != fields or by_id.get(int.from_bytes(entry[12:14], "little")) != data:
            fail(f"{label}: icon group entry {i}")


# --- the option checks, as a table ------------------------------------------

def option_table():
    fixtures = {
        "text.ico": b"not an icon at all, just some text\n",
        "truncated.ico": GOOD_ICO[:40],
        "cursor.ico": b"\0\0\2\0" + GOOD_ICO[4:],
        "no-images.ico": b"\0\0\1\0\0\0" + b"\0" * 16,
        "png-renamed.ico": b"\x89PNG\r\n\x1a\n" + b"\0" * 64,
        "bad-image.ico": GOOD_ICO[:6 + 16 * 3] + b"\xff" * (len(GOOD_ICO) - 6 - 16 * 3),
        "cert.pfx": bytes.fromhex("3082") + b"\0" * 30,
        "cert.pem": b"-----BEGIN CERTIFICATE-----\n",
    }
    for name, data in fixtures.items():
        write(name, data)
    os.makedirs(path("a-directory"), exist_ok=True)
    OK = None
    cases = [
        ("--product-version", "2.3.4.5", OK),
        ("--product-version", "0.0.0.0", OK),
        ("--product-version", "65535.65535.65535.65535", OK),
        ("--product-version", "1.2.3", "not four numbers"),
        ("--product-version", "1.2.3.4.5", "not four numbers"),
        ("--product-version", "1.2.3.x", "not four numbers"),
        ("--product-version", "1.2.-3.4", "not four numbers"),
        ("--product-version", " 1.2.3.4", "not four numbers"),
        ("--product-version", "1..3.4", "not four numbers"),
        ("--product-version", "1.2.3.65536", "outside 0 to 65535"),
        ("--product-version", "1.2.3.0000065536", "outside 0 to 65535"),
        ("--product-version", "99999999999999999999.0.0.0", "outside 0 to 65535"),
        ("--company", "ソフト工房", OK),
        ("--company", "", "is empty"),
        ("--product", "", "is empty"),
        ("--description", "", "is empty"),
        ("--copyright", "", OK),
        ("--copyright", '(C) 2026 "Maker" \\ ソ', OK),
        ("--product-title", "", "is empty"),
        ("--maker-key", "", "is empty"),
        ("--dir-value", "", "is empty"),
        ("--file-name", "", "is empty"),
        ("--mutex", "", "is empty"),
        ("--product", "a♥b", "code page 932"),
        ("--description", "Ünïcödé", "code page 932"),
        ("--product-title", "游戏", "code page 932"),
        ("--file-name", "data😀.bin", "code page 932"),
        ("--mutex", "ﬁ", "code page 932"),
        ("--copyright", "© 2026", "code page 932"),
        ("--product", "波〜線", "U+301C; write ～ (U+FF5E)"),
        ("--company", "a\tb", "control character"),
        ("--dir-value", "Game\nDir", "control character"),
        ("--company", "a\x7fb", "control character"),
        ("--company", "a" * 4096, OK),
        ("--company", "a" * 4097, "longer than 4096 bytes"),
        # The limit counts code page 932 bytes, as the record holds a text:
        # 2,048 あ are 6,144 bytes of UTF-8 and 4,096 there.
        ("--company", "あ" * 2048, OK),
        ("--company", "あ" * 2048 + "a", "longer than 4096 bytes in code page 932"),
        # A name has its own limit, in characters, not a text's: the
        # updater's reader takes a value name of 16,383.
        ("--dir-value", "v" * 16383, OK),
        ("--dir-value", "ソ" * 16383, OK),
        ("--dir-value", "v" * 16384, "longer than the 16383 characters a registry value name"),
        ("--company", b"\xff\xfe".decode("latin-1"), OK),  # ÿþ: both in code page 932? no
        ("--file-name", "ソフト.mbl", OK),
        ("--file-name", "data;v2.bin", OK),
        ("--file-name", "sub/file.bin", "path separator"),
        ("--file-name", "sub\\file.bin", "path separator"),
        ("--file-name", "..\\file.bin", "path separator"),
        ("--file-name", "C:file.bin", "forbids"),
        ("--file-name", "a?b", "forbids"),
        ("--file-name", "a*b", "forbids"),
        ("--file-name", "a<b>", "forbids"),
        ("--file-name", "a|b", "forbids"),
        ("--file-name", 'a"b', "forbids"),
        ("--file-name", "file.", "dot or a space"),
        ("--file-name", "file ", "dot or a space"),
        ("--file-name", "..", "dot or a space"),
        ("--file-name", "CON", "reserves"),
        ("--file-name", "nul.txt", "reserves"),
        ("--file-name", "Com1.bin", "reserves"),
        ("--file-name", "lpt9", "reserves"),
        ("--file-name", "CONSOLE.bin", OK),
        ("--file-name", "COM0", "reserves"),
        ("--file-name", "CON .txt", "reserves"),
        ("--file-name", "CONIN$", "reserves"),
        ("--file-name", "conout$.log", "reserves"),
        ("--file-name", "CLOCK$", "reserves"),
        ("--file-name", "COM\u00b9", "code page 932"),
        ("--file-name", "COM10", OK),
        ("--file-name", "~upd1", "temporary"),
        ("--file-name", "data.bin.~upd2", "temporary"),
        ("--file-name", "~update.bin", OK),
        ("--file-name", "n" * 255, OK),
        ("--file-name", "n" * 300, "longer than the 255 characters"),
        ("--file-name", "ソ" * 256, "longer than the 255 characters"),
        ("--product-title", "t" * 255, OK),
        ("--product-title", "t" * 300, "longer than the 255 characters"),
        ("--maker-key", "Kobo\\" + "k" * 256, "longer than the 255 characters"),
        ("--mutex", "m" * 261, "longer than the 260 characters"),
        ("--maker-key", "Soft\\Kobo", OK),
        ("--maker-key", "\\Kobo", "empty key name"),
        ("--maker-key", "Kobo\\", "empty key name"),
        ("--maker-key", "Soft\\\\Kobo", "empty key name"),
        ("--product-title", "a\\b", "backslash"),
        ("--dir-value", "Install\\Dir", OK),
        ("--dir-value", "-x", OK),
        ("--mutex", "Global\\MAKER_SETUP", OK),
        ("--mutex", "Local\\MAKER_SETUP", OK),
        ("--mutex", "MAKER\\SETUP", "backslash"),
        ("--mutex", "Global\\", "only a namespace"),
        ("--icon", path("good.ico"), OK),
        ("--icon", path("missing.ico"), "No such file"),
        ("--icon", path("a-directory"), "is a directory"),
        ("--icon", path("text.ico"), "not an ICO file"),
        ("--icon", path("truncated.ico"), "not an ICO file"),
        ("--icon", path("cursor.ico"), "not an ICO file"),
        ("--icon", path("no-images.ico"), "not an ICO file"),
        ("--icon", path("png-renamed.ico"), "not an ICO file"),
        ("--icon", path("bad-image.ico"), "not an ICO file"),
        ("--sign", path("cert.pem"), "not a PKCS#12"),
        ("--sign", path("missing.pfx"), "No such file"),
        ("--timestamp", "ftp://time.example", "not an http"),
        ("--timestamp", "http://time.example", "--sign is not"),
        ("--texts", path("missing.txt"), "No such file"),
        ("--stub", path("missing.exe"), "No such file"),
    ]
    # A file that cannot be read, or is not what it is given as, is a failed
    # run, as in paypack; the other refusals are bad usage.
    UNUSABLE = ("No such file", "is a directory", "not an ICO file", "not a PKCS#12")
    # ÿ and þ have no code in code page 932.
    cases = [c if c[1] != b"\xff\xfe".decode("latin-1") else (c[0], c[1], "code page 932")
             for c in cases]
    env = dict(os.environ, UPDATER_SIGN_PASSWORD="x")
    for option, value, phrase in cases:
        label = f"{option} {value!r}"
        out = path("table.exe")
        if os.path.exists(out):
            os.remove(out)
        stub = value if option == "--stub" else STUB
        args = [] if option == "--stub" else [f"{option}={value}" if value.startswith("-") else option, value]
        if value.startswith("-"):
            args = [f"{option}={value}"]
        run = mkupdater(*args, CONTENT, out, env=env, stub=stub)
        err = run.stderr.decode("utf-8", "replace")
        if phrase is not OK:
            refused_alike(label, run, *args, CONTENT, out, env=env, stub=stub)
        if phrase is OK:
            if run.returncode != 0:
                fail(f"{label}: refused, expected accepted: {err}")
        elif run.returncode != (1 if phrase in UNUSABLE else 2) or f"{option}:" not in err \
                or phrase not in err:
            fail(f"{label}: exit {run.returncode}, expected {1 if phrase in UNUSABLE else 2} "
                 f"naming {option} and {phrase!r}: {err}")
        elif os.path.exists(out):
            fail(f"{label}: refused, but wrote {out}")
    # The content operand, as the options' files.
    if not os.path.exists(path("a-fifo")):
        os.mkfifo(path("a-fifo"))
    for content, phrase in ((path("missing.bin"), "No such file"), (path("a-directory"), "is a directory"),
                            (path("a-fifo"), "is a FIFO"), ("/dev/null", "is a character device")):
        run = mkupdater(content, path("table.exe"))
        if run.returncode != 1 or b"CONTENT: " not in run.stderr or phrase.encode() not in run.stderr:
            fail(f"CONTENT {content}: exit {run.returncode}: {run.stderr!r}")
        refused_alike(f"CONTENT {content}", run, content, path("table.exe"))
    # Every refusal is reported, not only the first.
    run = mkupdater("--product-version", "1", "--file-name", "a/b", CONTENT, path("two.exe"))
    refused_alike("two bad options", run, "--product-version", "1", "--file-name", "a/b", CONTENT,
                  path("two.exe"))
    err = run.stderr.decode()
    if run.returncode != 2 or "--product-version:" not in err or "--file-name:" not in err:
        fail(f"two bad options: not both reported: {err}")
    # A timestamp server goes with a certificate; the password must be set.
    write("real-looking.pfx", bytes.fromhex("3082") + b"\0" * 30)
    env = {k: v for k, v in os.environ.items() if k != "UPDATER_SIGN_PASSWORD"}
    run = mkupdater("--sign", path("real-looking.pfx"), CONTENT, path("nopass.exe"), env=env)
    refused_alike("--sign without a password", run, "--sign", path("real-looking.pfx"), CONTENT,
                  path("nopass.exe"), env=env)
    if run.returncode != 2 or b"UPDATER_SIGN_PASSWORD is not set" not in run.stderr:
        fail(f"--sign without a password: exit {run.returncode}: {run.stderr!r}")


def usage():
    for args, code, phrase in [
        (["--help"], 0, "--product-version A.B.C.D"),
        (["--help"], 0, "--maker-key NAME"),
        (["--help"], 0, "the file written there (required)"),
        (["--help"], 0, "  1  an input or the system failed"),
        (["--help"], 0, "  2  the invocation or the project is wrong"),
        (["--help"], 0, "    not-installed-caption    that box's caption"),
        (["-V"], 0, "mkupdater "),
        (["--version"], 0, "mkupdater "),
        ([], 2, "no CONTENT given"),
        (["a", "b", "c"], 2, "too many operands"),
        (["--bogus", "a"], 2, "unknown option '--bogus'"),
        (["-x", "a"], 2, "unknown option '-x'"),
        (["--company", "A", "--company", "B", "a"], 2, "--company given twice"),
        (["--mutex"], 2, "--mutex needs a value"),
        # A forgotten value never takes the next option as the value.
        (["--dir-value", "--mutex", "c.bin", "out.exe"], 2,
         "--dir-value needs a value (write --dir-value=-x for a value that starts with -)"),
        (["--mutex", "--file-name", "x.bin", "c.bin", "out.exe"], 2,
         "--mutex needs a value (write --mutex=-x for a value that starts with -)"),
        (["c.bin", "--icon", "-q"], 2, "--icon needs a value (write --icon=-x"),
        (["-p"], 2, "-p needs a value"),
        (["--force=yes", "a"], 2, "--force takes no value"),
        (["--from", "x.exe", "a"], 2, "--from belongs to --print-project"),
        (["--icon=", "a"], 2, "--icon needs a file name"),
    ]:
        run = mkupdater(*args, stub=None)
        text = (run.stdout + run.stderr).decode()
        if run.returncode != code or phrase not in text:
            fail(f"{args}: exit {run.returncode}, expected {code} with {phrase!r}: {text}")


# --- the texts file -----------------------------------------------------------

def texts():
    run = mkupdater("--print-texts", stub=None)
    printed = run.stdout.decode()
    if run.returncode != 0 or "banner-1 = 『{title}』" not in printed:
        fail(f"--print-texts: {run.returncode} {printed!r}")
    # The printed defaults change nothing: the same exe as without --texts.
    write("defaults.txt", run.stdout)
    a = mkupdater(CONTENT, path("plain.exe"))
    b = mkupdater("--texts", path("defaults.txt"), CONTENT, path("with-defaults.exe"))
    if a.returncode or b.returncode or read(path("plain.exe")) != read(path("with-defaults.exe")):
        fail(f"the printed defaults give another exe: {a.stderr!r} {b.stderr!r}")

    fields = list(DEFAULTS)
    fields[0] = "星の記録"
    fields[5] = "星の記録 更新"
    fields[7] = "閉じる"
    fields[9] = "= 等号も値のうち ="
    fields[12] = ""
    fields[15] = "{title} を更新しました"
    content = ("\ufeff# a maker's texts\r\n\r\ncaption = {title} 更新\r\n"
               "  exit-button   =   閉じる  \r\nbanner-2 = = 等号も値のうち =\r\nbanner-5 =\r\n"
               "completed={title} を更新しました\r\n")
    fields[5] = "{title} 更新"
    write("texts.txt", content.encode("utf-8"))
    out = path("texts.exe")
    run = mkupdater("--texts", path("texts.txt"), "--product-title", "星の記録", CONTENT, out)
    if run.returncode != 0:
        fail(f"a good texts file refused: {run.stderr.decode()}")
    else:
        check_exe("texts", out, read(CONTENT), fields=fields)

    long_line = "あ" * 40
    cases = [
        ("unknown key", "caption = a\nbanner-6 = b\n", 2, "line 2: unknown key \"banner-6\""),
        ("given twice", "caption = a\n\ncaption = b\n", 2, "line 3: caption is given twice, first on line 1"),
        ("no equals sign", "# c\ncaption a\n", 2, "line 2: is not \"key = value\""),
        ("wave dash", "banner-3 = 波〜\n", 2, "line 1: banner-3: \"波〜\" holds a character code page 932"),
        ("control character", "caption = a\tb\n", 2, "line 1: caption: holds a control character"),
        ("invalid UTF-8", b"exit-button = \x82\xa0\xff\n", 2, "line 1: exit-button: is not valid UTF-8"),
        ("Shift-JIS", "caption = 更新\r\n".encode("cp932"), 2, "case.txt looks like Shift-JIS; save it as UTF-8"),
        ("UTF-16", "\ufeffcaption = 更新\r\n".encode("utf-16-le"), 2, "case.txt is UTF-16; save it as UTF-8"),
        ("UTF-16 big-endian", "\ufeffcaption = 更新\n".encode("utf-16-be"), 2, "case.txt is UTF-16; save it as UTF-8"),
        ("unknown placeholder", "caption = a\nbanner-1 = 『{titel}』\n", 2,
         "line 2: banner-1: holds the placeholder {titel}, which is none; the one a text may hold is {title}"),
        ("a name's key", "product-title = a\n", 2, "line 1: unknown key \"product-title\""),
        ("too long", f"caption = x\nbanner-4 = {long_line}\n", 0, "line 2: banner-4 is about 640 pixels wide"),
        ("longer than a text", "caption = " + "x" * 4097 + "\n", 2, "line 1: caption: is longer than 4096 bytes"),
        ("a text at the limit", "completed = " + "完" * 2048 + "\n", 0, ""),
        ("one byte past the limit", "completed = " + "完" * 2048 + "x\n", 2,
         "line 1: completed: is longer than 4096 bytes in code page 932"),
    ]
    for label, text, code, phrase in cases:
        data = text if isinstance(text, bytes) else text.encode("utf-8")
        write("case.txt", data)
        out = path("case.exe")
        if os.path.exists(out):
            os.remove(out)
        run = mkupdater("--texts", path("case.txt"), CONTENT, out)
        err = run.stderr.decode("utf-8", "replace")
        if run.returncode != code or phrase not in err or "--texts" not in err and code:
            fail(f"texts, {label}: exit {run.returncode}, expected {code} with {phrase!r}: {err}")
        if code and os.path.exists(out):
            fail(f"texts, {label}: refused but written")
    # {title} many times over a long title: past what the record holds.
    write("case.txt", ("caption = " + "{title}" * 500 + "\n").encode())
    run = mkupdater("--texts", path("case.txt"), "--product-title", "t" * 200, CONTENT, path("huge.exe"))
    if run.returncode != 2 or b"caption: is longer than 4096 bytes in code page 932 with the title" \
            not in run.stderr or os.path.exists(path("huge.exe")):
        fail(f"texts past the record's field size: exit {run.returncode}: {run.stderr!r}")
    # A title that pushes banner line 1 past the banner: warned, named as banner-1.
    run = mkupdater("--product-title", "長" * 12, CONTENT, path("long-title.exe"))
    if run.returncode != 0 or b"warning: banner-1 is about" not in run.stderr:
        fail(f"a long title: no warning for banner-1: {run.stderr!r}")


# --- a release in one file ------------------------------------------------------

CUSTOM_ARGS = ["--product-version", "2.03.4.005", "--company", "ソフト工房", "--product", "テスト製品",
               "--description", "テスト アップデーター", "--copyright", "(C) 2026 ソフト工房",
               "--product-title", "ソルティア", "--maker-key", "Kobo\\Soft",
               "--dir-value", "InstallPath", "--file-name", "データ.bin", "--mutex", "MAKER_TEST_SETUP"]
CUSTOM_FIELDS = ["ソルティア", "Kobo\\Soft", "InstallPath", "データ.bin", "MAKER_TEST_SETUP"] + DEFAULTS[5:]


def project_lines(**keys):
    """A project's lines: the custom identity, the stub, the content and the
    icon by names relative to the project's folder; a key given None is left out."""
    lines = {"product-version": "2.3.4.5", "company": "ソフト工房", "product": "テスト製品",
             "description": "テスト アップデーター", "copyright": "(C) 2026 ソフト工房",
             "product-title": "ソルティア", "maker-key": "Kobo\\Soft", "dir-value": "InstallPath",
             "file-name": "データ.bin", "mutex": "MAKER_TEST_SETUP", "icon": "art/good.ico",
             "stub": "../stub.exe", "content": "data/content.bin", "out": "made/update.exe",
             "caption": "{title} 更新"}
    lines.update(keys)
    return "".join(f"{k} = {v}\n" for k, v in lines.items() if v is not None)


def project():
    d = path("project")
    for sub in ("art", "data", "made"):
        os.makedirs(os.path.join(d, sub))
    shutil.copy(path("good.ico"), os.path.join(d, "art", "good.ico"))
    shutil.copy(CONTENT, os.path.join(d, "data", "content.bin"))
    release = os.path.join(d, "release.txt")
    fields = list(CUSTOM_FIELDS)
    fields[5] = "{title} 更新"
    strings = {"CompanyName": "ソフト工房", "ProductName": "テスト製品",
               "FileDescription": "テスト アップデーター", "LegalCopyright": "(C) 2026 ソフト工房"}

    # Every file by a name relative to the project, run from another folder.
    with open(release, "w", encoding="utf-8") as f:
        f.write("# release 2.3\r\n" + project_lines())
    run = mkupdater("-p", release, stub=None)
    made = os.path.join(d, "made", "update.exe")
    if run.returncode != 0:
        fail(f"project: exit {run.returncode}: {run.stderr.decode()}")
    else:
        check_exe("project", made, read(CONTENT), fields=fields, version=(2, 3, 4, 5),
                  strings=strings, icon=GOOD_ICO)
        if f"exe:       {shown(made)}" not in run.stdout.decode():
            fail(f"project: the summary names another exe: {run.stdout.decode()}")
    # The options given override the file, CONTENT and OUT among them.
    other = write("other-content.bin", b"other content " * 100)
    run = mkupdater("--project", release, "--mutex", "OVERRIDE", other, path("override.exe"), stub=None)
    if run.returncode != 0:
        fail(f"project overridden: exit {run.returncode}: {run.stderr.decode()}")
    else:
        check_exe("project overridden", path("override.exe"), read(other),
                  fields=fields[:4] + ["OVERRIDE"] + fields[5:], version=(2, 3, 4, 5),
                  strings=strings, icon=GOOD_ICO)

    # --print-project writes what the options give, every key after its
    # comment; the project it wrote makes the same exe as the options did.
    run = mkupdater("--print-project", *CUSTOM_ARGS, "--icon", path("good.ico"), CONTENT,
                    path("printed.exe"), stub=STUB)
    printed = run.stdout.decode()
    lines = printed.splitlines()
    keys = [line.split(" = ")[0] for line in lines if " = " in line and not line.startswith("#")]
    commented = all(lines[i - 1].startswith("# ") for i, line in enumerate(lines)
                    if " = " in line and not line.startswith("#"))
    if run.returncode != 0 or "product-version = 2.03.4.005" not in lines or \
            "maker-key = Kobo\\Soft" not in lines or "banner-1 = 『{title}』をお買い求めいただき、まことにありがとうございます。" \
            not in lines or not commented or len(keys) != len(set(keys)) or "password" in keys:
        fail(f"--print-project: exit {run.returncode}: {printed}")
    write("printed.txt", run.stdout)
    a = mkupdater(*CUSTOM_ARGS, "--icon", path("good.ico"), CONTENT, path("by-options.exe"))
    b = mkupdater("-p", path("printed.txt"), stub=None)
    if a.returncode or b.returncode or read(path("by-options.exe")) != read(path("printed.exe")):
        fail(f"the printed project makes another exe: {a.stderr!r} {b.stderr!r}")
    # The texts of a texts file given are among the printed ones; every key
    # printed but content and out is an option of the help.
    write("print-texts.txt", "caption = 印刷の窓\n".encode())
    run = mkupdater("--print-project", "--texts", path("print-texts.txt"), stub=None)
    helped = mkupdater("--help", stub=None).stdout.decode()
    def keys_of(text):
        return [l.split(" =")[0] for l in text.splitlines() if " =" in l and not l.startswith("#")]
    keys = keys_of(run.stdout.decode())
    text_keys = keys_of(mkupdater("--print-texts", stub=None).stdout.decode())
    if run.returncode != 0 or "caption = 印刷の窓" not in run.stdout.decode().splitlines():
        fail(f"--print-project --texts: the texts file's caption is not printed: {run.stdout!r}")
    for key in keys:
        if key not in ("content", "out") and key not in text_keys and f"--{key} " not in helped:
            fail(f"--print-project writes {key}, which --help does not list")
    # A made updater as the start: its names, texts and version block, with
    # {title} where the texts show the title; content and out to fill in.
    # The project then makes the same exe again.
    write("from-texts.txt", "caption = {title} の更新\nbanner-2 = 新しい{title}\n".encode())
    v1 = path("update-v1.exe")
    run = mkupdater(*CUSTOM_ARGS, "--texts", path("from-texts.txt"), CONTENT, v1)
    made_from = mkupdater("--print-project", "--from", v1, stub=None)
    lines = made_from.stdout.decode().splitlines()
    want = ["product-version = 2.3.4.5", "company = ソフト工房", "copyright = (C) 2026 ソフト工房",
            "maker-key = Kobo\\Soft", "mutex = MAKER_TEST_SETUP", "caption = {title} の更新",
            "banner-1 = 『{title}』をお買い求めいただき、まことにありがとうございます。",
            "banner-2 = 新しい{title}", "content =", "out ="]
    if run.returncode or made_from.returncode or any(w not in lines for w in want) or \
            b"its icon is not in the project" not in made_from.stderr:
        fail(f"--print-project --from: exit {made_from.returncode}: {made_from.stdout.decode()} "
             f"{made_from.stderr!r}")
    write("from.txt", made_from.stdout)
    run = mkupdater("-p", path("from.txt"), CONTENT, path("update-v2.exe"))
    if run.returncode != 0 or read(path("update-v2.exe")) != read(v1):
        fail(f"the project from update-v1.exe makes another exe: {run.stderr!r}")
    for args, code, phrase in (
            (["--from", STUB], 1, "carries no identity, version block and payload"),
            (["--from", CONTENT], 1, "not an updater"),
            (["--from", v1, "-p", path("from.txt")], 2, "--from and --project both give a project")):
        run = mkupdater("--print-project", *args, stub=None)
        if run.returncode != code or phrase.encode() not in run.stderr or run.stdout:
            fail(f"--print-project {args}: exit {run.returncode}, expected {code} with {phrase!r}: "
                 f"{run.stderr!r}")
    # Without names it leaves them to fill in, and a project that does not
    # fill them in is refused.
    run = mkupdater("--print-project", stub=None)
    empty = run.stdout.decode().splitlines()
    if run.returncode != 0 or "maker-key =" not in empty or "content =" not in empty:
        fail(f"--print-project without options: {run.stdout!r}")
    write("unfilled.txt", run.stdout)
    run = mkupdater("-p", path("unfilled.txt"), CONTENT, path("unfilled.exe"))
    refused_alike("a project with its names unfilled", run, "-p", path("unfilled.txt"), CONTENT,
                  path("unfilled.exe"))
    if run.returncode != 2 or f"{path('unfilled.txt')} line " not in run.stderr.decode() or \
            "maker-key: is empty" not in run.stderr.decode() or os.path.exists(path("unfilled.exe")):
        fail(f"a project with its names unfilled: exit {run.returncode}: {run.stderr.decode()}")

    # Refusals, each naming the file (and the line where there is one).
    at = os.path.join(d, "case.txt")
    cases = [
        ("unknown key", project_lines(colour="red"), "line 16: unknown key \"colour\""),
        ("a key twice", project_lines() + "mutex = B\n", "line 16: mutex is given twice, first on line 10"),
        ("a text twice", project_lines() + "caption = B\n", "line 16: caption is given twice, first on line 15"),
        ("a password", project_lines(password="secret"),
         "line 16: a project never holds the certificate's password: set UPDATER_SIGN_PASSWORD"),

        ("no mutex", project_lines(mutex=None), ": mutex is missing"),
        ("no product-version", project_lines(**{"product-version": None}), ": product-version is missing"),
        ("an empty name", project_lines(**{"dir-value": ""}), "line 8: dir-value: is empty"),
        ("a bad version", project_lines(**{"product-version": "1.2"}),
         "line 1: product-version: \"1.2\" is not four numbers"),
        ("a bad text", project_lines(caption="波〜"), "line 15: caption: \"波〜\" holds a character code page 932"),
        ("no equals sign", project_lines() + "mutex\n", "line 16: is not \"key = value\""),
        ("no content", project_lines(content=None), "no CONTENT given, on the command line or as content in"),
    ]
    for label, text, phrase in cases:
        with open(at, "w", encoding="utf-8") as f:
            f.write(text)
        if os.path.exists(made):
            os.remove(made)
        run = mkupdater("-p", at, stub=None)
        refused_alike(f"project, {label}", run, "-p", at, stub=None)
        err = run.stderr.decode("utf-8", "replace")
        if run.returncode != 2 or at not in err and label != "no content" or phrase not in err \
                or os.path.exists(made):
            fail(f"project, {label}: exit {run.returncode}, expected 2 with {phrase!r}: {err}")
    # The texts file's checks hold for a project: its encoding, the placeholders.
    for label, data, phrase in (
            ("UTF-16", ("\ufeff" + project_lines()).encode("utf-16-le"), f"{at} is UTF-16; save it as UTF-8"),
            ("Shift-JIS", project_lines().replace("Kobo\\Soft", "Kobo").encode("cp932"),
             f"{at} looks like Shift-JIS; save it as UTF-8"),
            ("a placeholder typo", project_lines(caption="{titel}").encode(),
             f"{at} line 15: caption: holds the placeholder {{titel}}")):
        with open(at, "wb") as f:
            f.write(data)
        run = mkupdater("-p", at, stub=None)
        refused_alike(f"project, {label}", run, "-p", at, stub=None)
        if run.returncode != 2 or phrase not in run.stderr.decode(errors="replace"):
            fail(f"project, {label}: exit {run.returncode}, expected 2 with {phrase!r}: {run.stderr!r}")
    # A banner line too wide is warned of at its line.
    with open(at, "w", encoding="utf-8") as f:
        f.write(project_lines(**{"banner-4": "あ" * 40}))
    run = mkupdater("-p", at, stub=None)
    if run.returncode != 0 or f"warning: {at} line 16: banner-4 is about 640 pixels wide" \
            not in run.stderr.decode():
        fail(f"project, a wide banner line: exit {run.returncode}: {run.stderr.decode()}")
    # A file it names that is not there is a file the run cannot use: exit 1,
    # as on the command line.
    for label, text, phrase in (
            ("a missing icon", project_lines(icon="art/none.ico"),
             'line 11: icon: "art/none.ico" names nothing'),
            ("a missing content", project_lines(content="data/none.bin"),
             'line 13: content: "data/none.bin" names nothing'),
            ("OUT's folder missing", project_lines(out="none/update.exe"),
             'line 14: out: "none/update.exe": its directory')):
        with open(at, "w", encoding="utf-8") as f:
            f.write(text)
        if os.path.exists(made):
            os.remove(made)
        run = mkupdater("-p", at, stub=None)
        refused_alike(f"project, {label}", run, "-p", at, stub=None)
        if run.returncode != 1 or f"{at} {phrase}" not in run.stderr.decode() or os.path.exists(made):
            fail(f"project, {label}: exit {run.returncode}, expected 1 with {phrase!r}: {run.stderr!r}")
    run = mkupdater("-p", os.path.join(d, "none.txt"), stub=None)
    refused_alike("no project file", run, "-p", os.path.join(d, "none.txt"), stub=None)
    if run.returncode != 1 or b"none.txt: cannot open: " not in run.stderr:
        fail(f"no project file: exit {run.returncode}: {run.stderr!r}")


# --- what the kit's trial found --------------------------------------------------

def identity_of(exe):
    """The identity mkupdater --show reads from `exe`, as {field: value}."""
    run = mkupdater("--show", exe, stub=None)
    return pe.shown_identity(run.stdout.decode("utf-8", "replace"))


def version_strings(exe):
    return pe.Image(read(exe)).version()[1]


def project_file(name, text):
    """A project in the folder "trial", its content beside it; its path."""
    d = path("trial")
    os.makedirs(d, exist_ok=True)
    shutil.copy(CONTENT, os.path.join(d, "c.bin"))
    p = os.path.join(d, name)
    with open(p, "wb") as f:
        f.write(text if isinstance(text, bytes) else text.encode("utf-8"))
    return p


def trial_lines(**keys):
    """A project of the trial: every name and the version, the stub and the
    content; a key given None is left out."""
    lines = {"product-version": "1.2.0.0", "product-title": "迷宮", "maker-key": "Kobo",
             "dir-value": "InstallDir", "file-name": "meikyu01.dat", "mutex": "MEIKYU_UPDATE",
             "stub": STUB, "content": "c.bin", "out": "made.exe"}
    lines.update(keys)
    return "".join(f"{k} = {v}\n" for k, v in lines.items() if v is not None)


def comments_and_quotes():
    """A # after white space starts a comment; a value that needs " #" or
    spaces at its ends is quoted; what --print-project writes, -p reads back."""
    release = project_file("comments.txt", trial_lines(
        **{"file-name": "meikyu01.dat # 本体データ", "product-title": "迷宮\t# タイトル",
           "copyright": '"  (C) 2026 \\"Kobo\\" #1 " # quoted'}))
    made = os.path.join(os.path.dirname(release), "made.exe")
    run = mkupdater("-f", "-p", release, stub=None)
    if run.returncode != 0:
        fail(f"a project with comments: exit {run.returncode}: {run.stderr.decode()}")
        return
    shown = identity_of(made)
    if shown.get("PayloadFileName") != "meikyu01.dat" or shown.get("ProductTitle") != "迷宮":
        fail(f"a project with comments: the comment is in the names: {shown}")
    if version_strings(made).get("LegalCopyright") != '  (C) 2026 "Kobo" #1 ':
        fail(f"a quoted value: {version_strings(made).get('LegalCopyright')!r}")
    if "installs:  meikyu01.dat (into the game's directory)" not in run.stdout.decode():
        fail(f"a project with comments: the summary: {run.stdout.decode()}")
    # --print-project quotes what needs it: its project makes the same exe as
    # the options it was written from.
    tricky = ["--company", " Soft #1", "--product", '"迷宮" 改', "--description", "# 更新 ",
              "--copyright", "a\\b \\\" c"]
    printed = mkupdater("--print-project", *NAMES_OF_TRIAL, *tricky, CONTENT,
                        path("printed-trial.exe"))
    if printed.returncode != 0:
        fail(f"--print-project of values that need quotes: {printed.stderr.decode()}")
        return
    write("printed-trial.txt", printed.stdout)
    a = mkupdater("-q", *NAMES_OF_TRIAL, *tricky, CONTENT, path("by-options-trial.exe"))
    b = mkupdater("-q", "-p", path("printed-trial.txt"), "--stub", STUB, stub=None)
    if a.returncode or b.returncode or \
            read(path("by-options-trial.exe")) != read(path("printed-trial.exe")):
        fail(f"the project printed with quoted values makes another exe: {a.stderr!r} {b.stderr!r}")
    elif version_strings(path("printed-trial.exe")).get("CompanyName") != " Soft #1":
        fail(f"a value with spaces and # read back as {version_strings(path('printed-trial.exe'))}")


NAMES_OF_TRIAL = ["--product-version", "1.2.0.0", "--product-title", "迷宮", "--maker-key", "Kobo",
                  "--dir-value", "InstallDir", "--file-name", "meikyu01.dat",
                  "--mutex", "MEIKYU_UPDATE"]


def names_required():
    """Each name and the product-version left out on the command line: exit
    2 naming it, nothing written; the stub's own names come back only from
    --print-project --from the stub."""
    for i in range(0, len(NAMES_OF_TRIAL), 2):
        option = NAMES_OF_TRIAL[i]
        args = NAMES_OF_TRIAL[:i] + NAMES_OF_TRIAL[i + 2:]
        out = path("missing-name.exe")
        run = mkupdater("-f", *args, CONTENT, out, names=False)
        err = run.stderr.decode("utf-8", "replace")
        if run.returncode != 2 or f"mkupdater: {option} is missing" not in err or \
                os.path.exists(out) or err.count(" is missing") != 1:
            fail(f"{option} left out: exit {run.returncode}, expected 2 naming it alone: {err}")
    run = mkupdater("-f", CONTENT, path("missing-name.exe"), names=False)
    if run.returncode != 2 or run.stderr.decode().count(" is missing") != 6:
        fail(f"every name left out: exit {run.returncode}: {run.stderr.decode()}")
    # In a project as well.
    release = project_file("no-file-name.txt", trial_lines(**{"file-name": None}))
    run = mkupdater("-p", release, stub=None)
    if run.returncode != 2 or f"{release}: file-name is missing" not in run.stderr.decode():
        fail(f"a project without file-name: exit {run.returncode}: {run.stderr.decode()}")

    # A stub that carries a real identity, as the kit's does.
    record = pe.Image(read(path("default.exe"))).resource(pe.RT_RCDATA, "IDENTITY")[3]
    stub = write("named-stub.exe", pe.make_stub(stub_resources(identity=False, extra=[
        (pe.RT_RCDATA, "IDENTITY", pe.JAPANESE, record)])))
    run = mkupdater("--print-project", "--from", stub, stub=None)
    lines = run.stdout.decode().splitlines()
    if run.returncode != 0 or "maker-key = Talvane" not in lines or "file-name = zq_scr2.mbl" \
            not in lines or "product-version =" not in lines or "# company =" not in lines or \
            b"a stub: its names are the stub's own" not in run.stderr:
        fail(f"--print-project --from the stub: exit {run.returncode}: {run.stdout!r} {run.stderr!r}")
    else:
        write("from-stub.txt", run.stdout)
        out = path("from-stub.exe")
        run = mkupdater("-q", "-p", path("from-stub.txt"), "--product-version", "1.0.0.0",
                        "--stub", stub, CONTENT, out, stub=None)
        if run.returncode != 0 or identity_of(out).get("MakerKeyName") != "Talvane":
            fail(f"a project from the stub's names: exit {run.returncode}: {run.stderr!r}")


def version_block_from_names():
    """company, product and description left out are the maker's names,
    never the stub's; the summary shows all three."""
    out = path("own-block.exe")
    run = mkupdater(*NAMES_OF_TRIAL, CONTENT, out, names=False)
    strings = version_strings(out) if run.returncode == 0 else {}
    want = {"CompanyName": "Kobo", "ProductName": "迷宮", "FileDescription": "迷宮 アップデーター"}
    if run.returncode != 0 or any(strings.get(k) != v for k, v in want.items()):
        fail(f"the version block of the maker's names: exit {run.returncode}: {strings} "
             f"{run.stderr!r}")
    summary = run.stdout.decode().splitlines()
    for line in ("company:   Kobo", "product:   迷宮", "description: 迷宮 アップデーター"):
        if line not in summary:
            fail(f"the summary lacks {line!r}: {summary}")
    release = project_file("own-block.txt", trial_lines())
    run = mkupdater("-f", "-p", release, stub=None)
    made = os.path.join(os.path.dirname(release), "made.exe")
    strings = version_strings(made) if run.returncode == 0 else {}
    if run.returncode != 0 or any(strings.get(k) != v for k, v in want.items()):
        fail(f"a project's version block of its names: exit {run.returncode}: {strings}")


def out_never_the_project():
    """OUT is never the project file: named so, as out = in itself, or
    through a link; the project stays as it was."""
    release = project_file("self.txt", trial_lines(out=None))
    before = read(release)
    d = os.path.dirname(release)
    os.symlink(release, os.path.join(d, "link.exe"))
    for label, args in (("OUT the project", ["-f", "-p", release, CONTENT, release]),
                        ("OUT the project under another name",
                         ["-f", "-p", release, CONTENT, os.path.join(d, ".", "self.txt")]),
                        ("OUT a link to the project",
                         ["-f", "-p", release, CONTENT, os.path.join(d, "link.exe")])):
        run = mkupdater(*args, stub=None)
        if run.returncode != 1 or b"the same file as the project" not in run.stderr or \
                read(release) != before:
            fail(f"{label}: exit {run.returncode}: {run.stderr!r}")
    inside = project_file("inside.txt", trial_lines(out="inside.txt"))
    before = read(inside)
    run = mkupdater("-f", "-p", inside, stub=None)
    if run.returncode != 1 or b"the same file as the project" not in run.stderr or \
            read(inside) != before:
        fail(f"out = the project in itself: exit {run.returncode}: {run.stderr!r}")


def nul_and_encodings():
    """A NUL byte anywhere in a project is refused at its line; UTF-16
    without a byte-order mark is named as UTF-16, in a project and in a
    texts file."""
    for key in ("content", "out", "stub"):
        release = project_file("zero-byte.txt", trial_lines().replace(f"{key} = ", f"{key} = x\0junk") if key != "content"
                               else trial_lines(content="c.bin\0junk"))
        run = mkupdater("-f", "-p", release, stub=None)
        line = trial_lines().split("\n").index(next(l for l in trial_lines().split("\n")
                                                    if l.startswith(key + " "))) + 1
        if run.returncode != 2 or f"{release} line {line}: holds a NUL byte".encode() not in \
                run.stderr.replace(b"\\", b"/"):
            fail(f"a NUL byte in {key}: exit {run.returncode}: {run.stderr!r}")
    for encoding in ("utf-16-le", "utf-16-be"):
        release = project_file("utf16.txt", trial_lines().encode(encoding))
        run = mkupdater("-p", release, stub=None)
        if run.returncode != 2 or b"is UTF-16; save it as UTF-8" not in run.stderr:
            fail(f"a project in {encoding} without a byte-order mark: {run.stderr!r}")
        texts = write("utf16-texts.txt", "caption = 更新\nexit-button = 閉じる\n".encode(encoding))
        run = mkupdater("--texts", texts, CONTENT, path("utf16.exe"))
        if run.returncode != 2 or b"is UTF-16; save it as UTF-8" not in run.stderr:
            fail(f"texts in {encoding} without a byte-order mark: {run.stderr!r}")


def print_project_refuses():
    """--print-project writes nothing -p would refuse: the same message as
    a make, exit 2, nothing on standard output."""
    cases = [
        (["--company", "Tal\nout = x.exe"], "--company: holds a control character"),
        (["--product-version", "1.2"], '--product-version: "1.2" is not four numbers'),
        (["--file-name", "CON.txt"], "--file-name: \"CON.txt\" "),
        (["--file-name", "a\\b"], "--file-name: \"a\\b\" "),
        (["--product", "波〜線"], "--product: \"波〜線\" holds a character code page 932"),
    ]
    for args, phrase in cases:
        run = mkupdater("--print-project", *args)
        made = mkupdater(*args, CONTENT, path("print-refused.exe"))
        err = run.stderr.decode("utf-8", "replace")
        if run.returncode != 2 or phrase not in err or run.stdout:
            fail(f"--print-project {args}: exit {run.returncode}, expected 2 with {phrase!r}: {err}")
        if made.returncode != 2 or phrase not in made.stderr.decode("utf-8", "replace"):
            fail(f"a make with {args}: another message: {made.stderr!r}")
    # An updater whose texts hold a line break (its record edited after it was made).
    marker = "改行前後"
    source = path("texts-break.exe")
    write("break-texts.txt", f"caption = {marker}\n".encode())
    made = mkupdater("-q", "--texts", path("break-texts.txt"), CONTENT, source)
    data = read(source)
    encoded = marker.encode("cp932")
    if made.returncode != 0 or data.count(encoded) != 1:
        fail(f"making the updater to edit: {made.stderr!r}")
        return
    broken = write("broken-texts.exe", data.replace(encoded, encoded[:4] + b"\n\n" + encoded[6:]))
    run = mkupdater("--print-project", "--from", broken, stub=None)
    if run.returncode != 2 or b"caption: holds a control character" not in run.stderr or run.stdout:
        fail(f"--print-project --from an updater with a line break: exit {run.returncode}: "
             f"{run.stdout!r} {run.stderr!r}")


def exit_codes_and_hint():
    """One rule: 1 for an input or the system, 2 for the invocation or the
    project; the --help hint only after a refused option."""
    write("empty-trial.bin", b"")
    write("not-an-icon.ico", b"not an icon")
    release = project_file("bad-key.txt", trial_lines(colour="red"))
    cases = [
        ("a missing content", [path("no-such.bin"), path("x.exe")], 1, False),
        ("an empty content", [path("empty-trial.bin"), path("x.exe")], 1, False),
        ("an icon that is none", ["--icon", path("not-an-icon.ico"), CONTENT, path("x.exe")], 1, False),
        ("OUT's directory missing", [CONTENT, path("none", "x.exe")], 1, False),
        ("an empty company", ["--company=", CONTENT, path("x.exe")], 2, True),
        ("a project's unknown key", ["-p", release], 2, False),
        ("a missing name", ["--mutex=", CONTENT, path("x.exe")], 2, True),
    ]
    for label, args, code, hint in cases:
        run = mkupdater(*args)
        err = run.stderr.decode("utf-8", "replace")
        if run.returncode != code or ("(mkupdater --help lists the options)" in err) != hint:
            fail(f"{label}: exit {run.returncode}, expected {code} "
                 f"{'with' if hint else 'without'} the --help hint: {err}")
    made = pe.make_stub(stub_resources(extra=[(pe.RT_RCDATA, "SCR2", pe.JAPANESE, b"old")]))
    run = mkupdater(CONTENT, path("x.exe"), stub=write("made-as-stub.exe", made))
    if run.returncode != 1 or b"--help" in run.stderr:
        fail(f"a made updater as the stub: exit {run.returncode}: {run.stderr!r}")
    helped = subprocess.run([PAYPACK, "--help"], capture_output=True).stdout.decode()
    ours = mkupdater("--help", stub=None).stdout.decode()
    rule = ours[ours.find("Exit status, the same in mkupdater and paypack:"):]
    if "Exit status, the same" not in rule or not helped.endswith(rule):
        fail(f"paypack --help gives another exit-status rule: {helped[-600:]!r}")


def documented_examples():
    """The project file examples of docs/maker.md and the kit's README.txt,
    a comment and a quoted value in each, make what they say."""
    root = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
    for doc in ("docs/maker.md", "kit/README.txt"):
        with open(os.path.join(root, doc), encoding="utf-8") as f:
            text = f.read()
        start = text.index("    # Release 1.2 of 星の記録\n")
        example = text[start:text.index("\n\n", start)]
        d = path("documented", os.path.basename(doc))
        os.makedirs(os.path.join(d, "new"), exist_ok=True)
        os.makedirs(os.path.join(d, "dist"), exist_ok=True)
        shutil.copy(CONTENT, os.path.join(d, "new", "data01.pak"))
        release = os.path.join(d, "release.txt")
        with open(release, "w", encoding="utf-8") as f:
            f.write("".join(line[4:] + "\n" for line in example.splitlines()))
        run = mkupdater("-f", "-p", release, "--stub", STUB, stub=None)
        out = re.search(r"^out = (\S+)", example.replace("    ", ""), re.M).group(1)
        made = os.path.join(d, out)
        if run.returncode != 0:
            fail(f"the example of {doc}: exit {run.returncode}: {run.stderr.decode()}")
            continue
        shown = identity_of(made)
        if shown.get("PayloadFileName") != "data01.pak" or \
                version_strings(made).get("LegalCopyright") != "(C) 2026 ソフト工房 #1":
            fail(f"the example of {doc}: {shown} {version_strings(made)}")


def trial():
    comments_and_quotes()
    names_required()
    version_block_from_names()
    out_never_the_project()
    nul_and_encodings()
    print_project_refuses()
    exit_codes_and_hint()
    documented_examples()


# --- what is written ------------------------------------------------------------

def resources():
    args = CUSTOM_ARGS + ["--icon", path("good.ico")]
    out = path("custom.exe")
    run = mkupdater(*args, CONTENT, out)
    if run.returncode != 0:
        fail(f"custom identity: exit {run.returncode}: {run.stderr.decode()}")
        return
    fields = CUSTOM_FIELDS
    check_exe("custom", out, read(CONTENT), fields=fields, version=(2, 3, 4, 5),
              strings={"CompanyName": "ソフト工房", "ProductName": "テスト製品",
                       "FileDescription": "テスト アップデーター",
                       "LegalCopyright": "(C) 2026 ソフト工房"}, icon=GOOD_ICO)
    summary = run.stdout.decode().splitlines()
    want = [f"content:   {shown(CONTENT)} ({len(read(CONTENT))} bytes)",
            f"exe:       {shown(out)} ({len(read(out))} bytes)",
            "version:   2.3.4.5",
            "looks in:  HKEY_CURRENT_USER\\Software\\Kobo\\Soft\\ソルティア, value InstallPath",
            "installs:  データ.bin (into the game's directory)", "mutex:     MAKER_TEST_SETUP",
            "signed:    no"]
    for line in want:
        if line not in summary:
            fail(f"summary lacks {line!r}: {summary}")
    if not any(line.startswith("packed:    ") and "(ratio " in line for line in summary):
        fail(f"summary lacks the packed line: {summary}")
    if b"warning" in run.stderr:
        fail(f"custom identity: a warning: {run.stderr!r}")

    # The product's own names given, the stub's own icon, no copyright.
    run = mkupdater(CONTENT, path("default.exe"))
    if run.returncode != 0:
        fail(f"defaults: {run.stderr.decode()}")
    else:
        check_exe("defaults", path("default.exe"), read(CONTENT), strings={"LegalCopyright": None})
        if "looks in:  HKEY_CURRENT_USER\\Software\\Talvane\\クォルリス, value GameDir" \
                not in run.stdout.decode():
            fail(f"defaults: the names not in the summary: {run.stdout!r}")
    run = mkupdater("-q", "--mutex", "OWN_SETUP", CONTENT, path("one-name.exe"))
    if run.returncode != 0 or run.stderr or run.stdout:
        fail(f"one name of its own: a warning or a summary: {run.stdout!r} {run.stderr!r}")
    write("empty.bin", b"")
    run = mkupdater(path("empty.bin"), path("empty.exe"))
    refused_alike("empty content", run, path("empty.bin"), path("empty.exe"))
    if run.returncode != 1 or os.path.exists(path("empty.exe")) or \
            f"{path('empty.bin')}: CONTENT is empty: the updater would empty the player's file" \
            not in run.stderr.decode():
        fail(f"empty content: exit {run.returncode}, expected 1 refusing it: {run.stderr!r}")
    with open(path("empty.bin"), "rb") as f:
        run = mkupdater("-", path("empty.exe"), stdin=f)
    refused_alike("empty content from stdin", run, "-", path("empty.exe"), stdin_file=path("empty.bin"))
    if run.returncode != 1 or b"stdin: CONTENT is empty" not in run.stderr:
        fail(f"empty content from stdin: exit {run.returncode}: {run.stderr!r}")
    run = mkupdater("--allow-empty", path("empty.bin"), path("empty.exe"))
    if run.returncode != 0:
        fail(f"empty content with --allow-empty: {run.stderr.decode()}")
    else:
        check_exe("empty content", path("empty.exe"), b"")
    with open(CONTENT, "rb") as f:
        run = mkupdater("-", path("stdin.exe"), stdin=f)
    if run.returncode != 0 or read(path("stdin.exe")) != read(path("default.exe")):
        fail(f"content from stdin: exit {run.returncode}, or another exe: {run.stderr.decode()}")
    # The default OUT: ./update.exe.
    cwd = path("cwd")
    os.makedirs(cwd)
    run = mkupdater("-q", CONTENT, cwd=cwd)
    if run.returncode != 0 or listing(cwd) != ["update.exe"] or run.stdout:
        fail(f"default OUT: {run.returncode} {listing(cwd)} {run.stdout!r}")


def determinism():
    a, b = path("same-a"), path("same-b")
    os.makedirs(a)
    os.makedirs(b)
    args = ["--icon", path("good.ico"), "--product-title", "星", CONTENT]
    runs = [mkupdater(*args, os.path.join(d, "u.exe")) for d in (a, b)]
    # Later, with a new modification time on every input: the same bytes.
    for p in (CONTENT, STUB, path("good.ico")):
        os.utime(p, (time.time() + 3600, time.time() + 3600))
    runs.append(mkupdater(*args, os.path.join(b, "later.exe")))
    outs = [read(os.path.join(a, "u.exe")), read(os.path.join(b, "u.exe")),
            read(os.path.join(b, "later.exe"))]
    if any(r.returncode for r in runs) or len(set(outs)) != 1:
        fail("the same inputs give different bytes")


def outputs_never_lost():
    d = path("outputs")
    os.makedirs(d)
    old = write("outputs/old.exe", b"the old exe")
    run = mkupdater(CONTENT, old)
    refused_alike("existing OUT without -f", run, CONTENT, old)
    if run.returncode != 1 or b"already exists; use -f" not in run.stderr or read(old) != b"the old exe":
        fail(f"existing OUT without -f: {run.returncode} {run.stderr!r}")
    run = mkupdater("-f", CONTENT, old)
    if run.returncode != 0 or read(old)[:2] != b"MZ":
        fail(f"existing OUT with -f: {run.returncode} {run.stderr!r}")
    # Inputs under other names: a hard link to CONTENT, a symbolic link to
    # the stub, the icon itself; with -f too.
    content = write("outputs/content.bin", read(CONTENT))
    os.link(content, os.path.join(d, "hard-link.exe"))
    os.symlink(STUB, os.path.join(d, "stub-link.exe"))
    shutil.copy(path("good.ico"), os.path.join(d, "icon.ico"))
    before = {n: read(os.path.join(d, n)) for n in listing(d)}
    for out, phrase in [("hard-link.exe", "the same file as the content"),
                        ("stub-link.exe", "the same file as the stub"),
                        ("icon.ico", "the same file as the icon"),
                        ("./content.bin", "the same file as the content")]:
        run = mkupdater("-f", "--icon", os.path.join(d, "icon.ico"), content, out, cwd=d)
        refused_alike(f"OUT {out}", run, "-f", "--icon", os.path.join(d, "icon.ico"), content, out,
                      cwd=d)
        if run.returncode != 1 or phrase.encode() not in run.stderr:
            fail(f"OUT {out}: exit {run.returncode}, expected 1 with {phrase!r}: {run.stderr!r}")
    after = {n: read(os.path.join(d, n)) for n in listing(d)}
    if after != before or read(STUB) != pe.make_stub(stub_resources()):
        fail(f"an input was written over: {sorted(set(after) ^ set(before))}")
    run = mkupdater(CONTENT, path("no-such-dir", "u.exe"))
    refused_alike("OUT in a missing directory", run, CONTENT, path("no-such-dir", "u.exe"))
    if run.returncode != 1 or b"its directory does not exist" not in run.stderr:
        fail(f"OUT in a missing directory: {run.returncode} {run.stderr!r}")


default_signals = cli_runner.default_signals


def killed():
    """Runs ended by a signal while they read the content from a pipe: the old
    OUT stays and nothing else is left. mkupdater makes the exe in memory and
    names no file before it is complete, so even SIGKILL leaves nothing.
    Under Wine, SIGINT is the console's Ctrl-C (STATUS_CONTROL_C_EXIT, of
    which a POSIX status keeps 0x3A) and wine-run reports SIGKILL as 137."""
    endings = ((signal.SIGINT, 0x3A), (signal.SIGKILL, 128 + signal.SIGKILL)) if WINE else \
        ((signal.SIGTERM, -signal.SIGTERM), (signal.SIGINT, -signal.SIGINT),
         (signal.SIGKILL, -signal.SIGKILL))
    for sig, status in endings:
        d = path(f"killed-{sig.name}")
        os.makedirs(d)
        write(f"killed-{sig.name}/update.exe", b"old")
        proc = subprocess.Popen(RUN + [MKUPDATER, "--stub", STUB, *with_names(["-f", "-", "update.exe"])], cwd=d,
                                stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, env=WINE_ENV, preexec_fn=default_signals)
        proc.stdin.write(read(CONTENT)[:1000])
        proc.stdin.flush()
        program = proc.pid
        if WINE:
            deadline = time.monotonic() + 60
            while (program := cli_runner.windows_process(proc.pid, MKUPDATER)) is None and time.monotonic() < deadline:
                time.sleep(0.05)
        time.sleep(0.3 if not WINE else 1.0)
        if proc.poll() is not None or program is None:
            fail(f"{sig.name}: ended before the signal: {proc.stderr.read()!r}")
            proc.kill()
        else:
            os.kill(program, sig)
        proc.wait(timeout=60)
        proc.stdin.close()
        proc.stderr.close()
        if proc.returncode != status:
            fail(f"{sig.name}: exit {proc.returncode}")
        if listing(d) != ["update.exe"] or read(os.path.join(d, "update.exe")) != b"old":
            fail(f"{sig.name}: left {listing(d)}")


def killed_mid_write():
    """SIGKILL, which no handler sees, while mkupdater writes a large exe over
    an old one: nothing is left but the files that were there, the old OUT as
    it was. wine-run reports a Windows program killed so as 137."""
    d = path("killed-mid-write")
    os.makedirs(d)
    write("killed-mid-write/update.exe", b"old")
    with open(os.path.join(d, "content.bin"), "wb") as f:
        f.write(os.urandom(48 << 20))
    proc = subprocess.Popen(RUN + [MKUPDATER, "--stub", STUB, *with_names(["-f", "content.bin", "update.exe"])],
                            cwd=d, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            env=WINE_ENV)
    seen = cli_runner.kill_mid_write(proc, d, {"content.bin", "update.exe"},
                                     program=MKUPDATER if WINE else None)
    proc.wait(timeout=120)
    if seen is None or proc.returncode != (128 + signal.SIGKILL if WINE else -signal.SIGKILL):
        fail(f"killed mid-write: not killed while writing (exit {proc.returncode})")
    if listing(d) != ["content.bin", "update.exe"] or read(os.path.join(d, "update.exe")) != b"old":
        fail(f"killed mid-write: left {listing(d)} (writing {seen})")


def hostile_stubs():
    """A good stub damaged three ways a hostile or broken file can be: its
    sections out of order, its resource tree looping back to its root, and a
    section whose bytes lie past the end of the file."""
    good = pe.make_stub(stub_resources())
    header = struct.unpack_from("<I", good, 0x3C)[0]
    count = struct.unpack_from("<H", good, header + 6)[0]
    table = header + 24 + struct.unpack_from("<H", good, header + 20)[0]
    assert count >= 2

    swapped = bytearray(good)
    first, second = swapped[table:table + 40], swapped[table + 40:table + 80]
    swapped[table:table + 80] = second + first

    looping = bytearray(good)
    image = pe.Image(good)
    root = image.offset(image.directories[2][0])
    # The first entry of the root (a type) points at the root itself.
    struct.pack_into("<I", looping, root + 16 + 4, 0x80000000)

    past_end = bytearray(good)
    struct.pack_into("<I", past_end, table + 20, len(good) + 0x1000)  # PointerToRawData
    return [("sections out of order", bytes(swapped)),
            ("a resource tree with a loop", bytes(looping)),
            ("a section past the end of the file", bytes(past_end))]


def stubs_refused():
    made = pe.make_stub(stub_resources(extra=[
        (pe.RT_RCDATA, "SCR2", pe.JAPANESE, b"old payload"),
        (pe.RT_RCDATA, "SCR2_CHK", pe.JAPANESE, b"old check")]))
    cases = [
        ("no IDENTITY", pe.make_stub(stub_resources(identity=False)), "has no IDENTITY resource"),
        ("a made updater", made, "is an updater, not the stub; use --print-project --from"),
        ("a signed made updater", pe.make_stub(stub_resources(extra=[
            (pe.RT_RCDATA, "SCR2", pe.JAPANESE, b"old payload")]), signed=True),
         "is an updater, not the stub; use --print-project --from"),
        ("signed", pe.make_stub(stub_resources(), signed=True), "sign after making"),
        ("truncated", pe.make_stub(stub_resources())[:700], "not a stub mkupdater can use"),
        ("not a PE file", b"MZ" + b"\0" * 100, "not a stub mkupdater can use"),
        ("empty", b"", "not a stub mkupdater can use"),
    ] + [(label, data, "not a stub mkupdater can use") for label, data in hostile_stubs()]
    for label, data, phrase in cases:
        stub = write("refused-stub.exe", data)
        out = path("refused.exe")
        run = mkupdater(CONTENT, out, stub=stub)
        refused_alike(f"stub {label}", run, CONTENT, out, stub=stub)
        if run.returncode != 1 or phrase.encode() not in run.stderr or os.path.exists(out):
            fail(f"stub {label}: exit {run.returncode}, expected 1 with {phrase!r}: {run.stderr!r}")


def show():
    """mkupdater --show: a sound updater is read back whole, exit 0; every way
    of being damaged or unreadable is named, exit 1; bad usage exits 2."""
    good_exe = path("show.exe")
    run = mkupdater("-q", "--product-version", "2.3.4.5", CONTENT, good_exe)
    if run.returncode != 0:
        fail(f"--show: making the updater: {run.stderr!r}")
        return
    good = read(good_exe)
    image = pe.Image(good)
    payload = image.resource(pe.RT_RCDATA, "SCR2")[3]
    check = image.resource(pe.RT_RCDATA, "SCR2_CHK")[3]
    assert good.count(payload) == 1 and good.count(check) == 1

    def changed(data, at, value):
        out = bytearray(good)
        out[good.index(data) + at] ^= value
        return bytes(out)

    content = read(CONTENT)
    out = mkupdater("--show", good_exe, stub=None)
    text = out.stdout.decode("utf-8", "replace")
    crc = f"CRC-32 {zlib.crc32(content):#010x}"
    for line in ("verdict: a sound updater", f"check record: ZQC1, {len(content)} bytes, {crc}",
                 f"decodes: yes, to {len(content)} bytes with {crc}", f"payload: {len(payload)} bytes",
                 "version: 2.3.4.5 (product 2.3.4.5), language 0x0411, code page 932",
                 "  ProductVersion: 2.3.4.5", "icons: 16x16 32-bit", "signed: no",
                 "  ProductTitle: クォルリス"):
        if line not in text.splitlines() and not any(l.startswith(line) for l in text.splitlines()):
            fail(f"--show of a sound updater: no line {line!r} in:\n{text}")
    if out.returncode != 0 or out.stderr:
        fail(f"--show of a sound updater: exit {out.returncode}: {out.stderr!r}")

    without = [r for r in image.resources if r[1] != "SCR2"]
    cases = [
        ("a check record without its payload", pe.make_stub(without), "no payload (SCR2), though a check record"),
        ("a payload byte flipped", changed(payload, len(payload) // 2, 0x40), "it would fail for every player"),
        ("the check record's CRC changed", changed(check, 8, 1), "it would fail for every player"),
        ("the check record's signature changed", changed(check, 0, 1), "SCR2_CHK is not a check record"),
        ("the payload's header promising more", changed(payload, 7, 0x10), "does not fit the resource"),
        ("cut short", good[:len(good) // 2], "not a Windows program"),
        ("not a PE file", content, "not a Windows program"),
    ]
    for label, data, phrase in cases:
        exe = write("shown.exe", data)
        out = mkupdater("--show", exe, stub=None)
        if out.returncode != 1 or phrase.encode() not in out.stderr:
            fail(f"--show of {label}: exit {out.returncode}, expected 1 with {phrase!r}: {out.stderr!r}")
    # A gigabyte of zeros, sparse on the disk: refused from its first bytes,
    # where reading it whole runs a 32-bit tool out of memory.
    zeros = path("zeros.exe")
    with open(zeros, "wb") as f:
        f.truncate(1 << 30)
    out = mkupdater("--show", zeros, stub=None)
    if out.returncode != 1 or b"not a Windows program: not an executable (no MZ signature)" not in out.stderr:
        fail(f"--show of 1 GiB of zeros: exit {out.returncode}: {out.stderr!r}")
    os.remove(zeros)
    # The kit's stub: what an updater carries but the payload and its record.
    stub = write("kit-stub.exe", pe.make_stub([r for r in image.resources if r[1] not in ("SCR2", "SCR2_CHK")]))
    out = mkupdater("--show", stub, stub=None)
    if out.returncode != 0 or b"DAMAGED" in out.stdout + out.stderr or \
            b"\nverdict: a stub: it carries no payload" not in out.stdout:
        fail(f"--show of the stub: exit {out.returncode}: {out.stdout[-300:]!r} {out.stderr!r}")
    show_records()
    out = mkupdater("--show", path("no such.exe"), stub=None)
    if out.returncode != 1 or b"no such.exe" not in out.stderr:
        fail(f"--show of a missing file: exit {out.returncode}: {out.stderr!r}")
    for args in (["--show"], ["--show", good_exe, good_exe], ["--show", good_exe, "-q"]):
        out = mkupdater(*args, stub=None)
        if out.returncode != 2 or b"usage: mkupdater" not in out.stderr:
            fail(f"{' '.join(args)}: exit {out.returncode}, expected 2: {out.stderr!r}")


def sha256sum(p):
    return subprocess.run(["sha256sum", p], check=True, capture_output=True).stdout.split()[0].decode()


def machine_readable():
    """--json: the summary and --show write one JSON object on standard
    output, messages stay on standard error; its SHA-256s are sha256sum's."""
    import json
    out = path("json.exe")
    icon = write("json.ico", GOOD_ICO)
    run = mkupdater("-f", "--json", "--product-version", "3.1.4.1", "--icon", icon, CONTENT, out)
    try:
        made = json.loads(run.stdout)
    except ValueError:
        fail(f"--json summary: exit {run.returncode}, not one JSON object: {run.stdout!r} {run.stderr!r}")
        return
    image = pe.Image(read(out))
    payload = image.resource(pe.RT_RCDATA, "SCR2")[3]
    content = read(CONTENT)
    want = {
        ("schema",): 1, ("report",): "made", ("verdict",): "sound", ("damage",): [],
        ("exe", "name"): shown(out), ("exe", "size"): len(read(out)), ("exe", "sha256"): sha256sum(out),
        ("content", "name"): shown(CONTENT), ("content", "size"): len(content),
        ("content", "sha256"): sha256sum(CONTENT), ("content", "crc32"): f"{zlib.crc32(content):08x}",
        ("payload", "size"): len(payload), ("payload", "decodedLength"): len(content),
        ("checkRecord", "crc32"): f"{zlib.crc32(content):08x}", ("decodes",): "yes",
        ("identity", "ProductTitle"): "クォルリス", ("identity", "Banner1"): DEFAULTS[8].format(title="クォルリス"),
        ("versionBlock", "fileVersion"): "3.1.4.1", ("versionBlock", "codePage"): 932,
        ("versionBlock", "strings", "ProductVersion"): "3.1.4.1", ("signature", "signed"): False,
        ("icons",): [{"width": w, "height": w, "bitCount": 32} for w in (16, 32, 48, 256)],
    }

    def compare(label, got, want):
        for keys, value in want.items():
            at = got
            for key in keys:
                at = at.get(key) if isinstance(at, dict) else None
            if at != value:
                fail(f"{label}: {'.'.join(keys)} is {at!r}, expected {value!r}")

    if run.returncode != 0 or b"{" in run.stderr:
        fail(f"--json summary: exit {run.returncode}: {run.stderr!r}")
    compare("--json summary", made, want)
    # The text summary names the same digests.
    run = mkupdater("-f", CONTENT, out)
    for line in (f"  SHA-256: {sha256sum(CONTENT)}", f"  SHA-256: {sha256sum(out)}"):
        if line not in run.stdout.decode().splitlines():
            fail(f"the summary has no line {line!r}: {run.stdout.decode()}")

    want.update({("report",): "show", ("exe", "name"): out, ("exe", "size"): len(read(out)),
                 ("exe", "sha256"): sha256sum(out), ("versionBlock", "fileVersion"): "1.0.0.0",
                 ("versionBlock", "strings", "ProductVersion"): "1.0.0.0",
                 ("icons",): [{"width": 16, "height": 16, "bitCount": 32}]})
    del want[("content", "name")]
    for args in (["--show", "--json", out], ["--json", "--show", out], ["--show", out, "--json"]):
        run = mkupdater(*args, stub=None)
        try:
            compare(" ".join(args[:2]), json.loads(run.stdout), want)
        except ValueError:
            fail(f"{' '.join(args)}: not one JSON object: {run.stdout!r}")
        if run.returncode != 0 or run.stderr:
            fail(f"{' '.join(args)}: exit {run.returncode}: {run.stderr!r}")
    # The stub and a damaged updater: their verdicts; the reasons on stderr too.
    kit_stub = write("json-stub.exe", pe.make_stub([r for r in image.resources if r[1] not in ("SCR2", "SCR2_CHK")]))
    flipped = bytearray(read(out))
    flipped[bytes(flipped).index(payload) + len(payload) // 2] ^= 0x40
    for exe, code, verdict in ((kit_stub, 0, "stub"), (write("json-damaged.exe", bytes(flipped)), 1, "damaged")):
        run = mkupdater("--show", "--json", exe, stub=None)
        try:
            got = json.loads(run.stdout)
        except ValueError:
            fail(f"--show --json of the {verdict}: not one JSON object: {run.stdout!r}")
            continue
        if run.returncode != code or got.get("verdict") != verdict or bool(got.get("damage")) != (code == 1) \
                or (code == 1) != (b"it would fail for every player" in run.stderr):
            fail(f"--show --json of the {verdict}: exit {run.returncode}: {got.get('verdict')!r} {run.stderr!r}")


def limited(megabytes):
    """For a run with at most `megabytes` MiB of address space."""
    limit = megabytes << 20
    return lambda: resource.setrlimit(resource.RLIMIT_AS, (limit, limit))


def show_within_memory():
    """--show reads the exe through a mapping and decodes the payload where it
    lies: it needs the exe's size and a few MiB, and refuses what is no PE
    from its first bytes. Memory running short is never a verdict: each run
    under a tighter limit ends sound or with "out of memory", exit 1, never
    "DAMAGED"; one of them runs out while decoding."""
    if os.environ.get("MKUPDATER_SANITIZED"):
        print("show_within_memory: left out for a sanitized mkupdater, which needs more addresses than any limit")
        return
    small = path("memory-small.exe")
    run = mkupdater("-q", CONTENT, small)
    if run.returncode != 0:
        fail(f"--show within memory: making the updater: {run.stderr!r}")
        return
    runs = []
    for megabytes in range(4, 80, 2):
        out = subprocess.run(RUN + [MKUPDATER, "--show", small], capture_output=True,
                             preexec_fn=limited(megabytes))
        runs.append((megabytes, out))
        sound = out.returncode == 0 and b"\nverdict: a sound updater\n" in out.stdout
        if b"DAMAGED" in out.stdout or not (sound or out.returncode != 0 and b"out of memory" in out.stderr
                                            or out.returncode == 127):
            fail(f"--show under {megabytes} MiB: exit {out.returncode}: {out.stdout[-200:]!r} {out.stderr!r}")
    if not any(b"out of memory while checking the payload" in out.stderr and out.returncode == 1
               for _, out in runs):
        fail("--show under a memory limit never ran out while decoding")
    enough = [m for m, out in runs if out.returncode == 0]
    if not enough:
        fail("--show under 78 MiB is never sound")
        return
    # What the tool takes beside the exe, and a few MiB of slack: the rest
    # is the exe's size, once.
    margin = enough[0] + 4
    big = path("memory-big.exe")
    content = write("memory-big.bin", os.urandom(24 << 20))
    run = mkupdater("-q", content, big)
    if run.returncode != 0:
        fail(f"--show within memory: making the large updater: {run.stderr!r}")
        return
    size = os.path.getsize(big) >> 20
    out = subprocess.run(RUN + [MKUPDATER, "--show", big], capture_output=True,
                         preexec_fn=limited(size + margin))
    if out.returncode != 0 or b"\nverdict: a sound updater\n" not in out.stdout:
        fail(f"--show of a {size} MiB updater within {size + margin} MiB: exit {out.returncode}: {out.stderr!r}")
    for name in (content, big):
        os.remove(name)
    # A gigabyte of zeros, sparse on the disk: refused without being read.
    zeros = path("zeros.exe")
    with open(zeros, "wb") as f:
        f.truncate(1 << 30)
    out = subprocess.run(RUN + [MKUPDATER, "--show", zeros], capture_output=True,
                         preexec_fn=limited(1024 + margin))
    if out.returncode != 1 or b"not a Windows program: not an executable (no MZ signature)" not in out.stderr:
        fail(f"--show of 1 GiB of zeros within {1024 + margin} MiB: exit {out.returncode}: {out.stderr!r}")
    os.remove(zeros)


def record_fields(record):
    """The fields of an identity record, as bytes."""
    count = int.from_bytes(record[6:8], "little")
    fields, at = [], 8
    for _ in range(count):
        n = int.from_bytes(record[at:at + 2], "little")
        fields.append(record[at + 2:at + 2 + n])
        at += 2 + n
    return fields


def make_record(head, fields):
    return head + b"".join(len(f).to_bytes(2, "little") + f for f in fields)


def show_records():
    """--show of hand-written identity records: it takes what the updater's
    reader takes and calls damaged what it refuses, so that the two agree on
    every record. A completion text at the limit is shown whole; one byte
    more, and names that are not code page 932, are damage."""
    write("text-limit.txt", ("caption = xx\ncompleted = " + "d" * 4096 + "\n").encode())
    good_exe = path("text-limit.exe")
    run = mkupdater("-q", "--texts", path("text-limit.txt"), "--file-name", "CONX", CONTENT, good_exe)
    if run.returncode != 0:
        fail(f"--show records: making the updater: {run.stderr!r}")
        return
    good = read(good_exe)
    record = pe.Image(good).resource(pe.RT_RCDATA, "IDENTITY")[3]
    fields = record_fields(record)
    shown = mkupdater("--show", good_exe, stub=None)
    got = pe.shown_identity(shown.stdout.decode("utf-8", "replace"))
    if shown.returncode != 0 or got.get("CompletionMessage") != "d" * 4096:
        fail(f"--show of a completion text at the limit: exit {shown.returncode}: {shown.stderr!r}")

    def with_fields(**changed):
        """The exe with its record's fields changed, in place: the record
        keeps its size, so the image's layout stays as it is."""
        new = list(fields)
        for index, value in changed.items():
            new[int(index[1:])] = value
        replaced = make_record(record[:8], new)
        assert len(replaced) == len(record), (len(replaced), len(record))
        at = good.index(record)
        return good[:at] + replaced + good[at + len(record):]

    caption, completed, file_name = 5, 15, 3
    assert fields[caption] == b"xx" and fields[file_name] == b"CONX"
    cases = [
        ("a completion text one byte past the limit",
         {f"f{caption}": b"x", f"f{completed}": fields[completed] + b"x"}),
        ("a file name ending in a lead byte", {f"f{file_name}": b"CON\x81"}),
        ("a lead byte hiding a slash", {f"f{file_name}": b"\x81/ab"}),
        ("a code that is no character", {f"f{file_name}": b"\x85\x40ab"}),
        ("a text ending in a lead byte", {f"f{caption}": b"x\x81"}),
    ]
    for label, changed in cases:
        exe = write("record.exe", with_fields(**changed))
        out = mkupdater("--show", exe, stub=None)
        if out.returncode != 1 or b"IDENTITY resource is not an identity record" not in out.stderr \
                or b"verdict: a sound updater" in out.stdout:
            fail(f"--show of {label}: exit {out.returncode}, expected 1, its IDENTITY damaged: "
                 f"{out.stderr!r}")


def payload_limit():
    """A stub whose image is all but the largest an updater may have: a
    payload past what it can carry is refused, exit 1, the limit and the
    payload's size named, nothing written; one inside it is made."""
    shown = mkupdater("--show", STUB, stub=None).stdout.decode()
    limit = int(re.search(r"^payload limit: (\d+) bytes \(the image: (\d+)", shown, re.M).group(1))
    image = int(re.search(r"\(the image: (\d+) bytes", shown).group(1))
    largest_image = limit + image
    room = 10 * pe.SECTION_ALIGN
    reserve = largest_image - image - room
    big = write("big-stub.exe", pe.make_stub(stub_resources(), text_reserve=reserve))
    shown = mkupdater("--show", big, stub=None).stdout.decode()
    small_limit = int(re.search(r"^payload limit: (\d+) bytes", shown, re.M).group(1))
    if not 0 < small_limit <= room + pe.SECTION_ALIGN:
        fail(f"payload limit of a stub of {largest_image - room} bytes: {small_limit}")
    out = path("limit.exe")
    before = listing(WORK)
    too_large = write("too-large.bin", os.urandom(small_limit))
    run = mkupdater(too_large, out, stub=big)
    listed = listing(WORK)
    match = re.search(rb"the payload is (\d+) bytes, more than the (\d+) bytes", run.stderr)
    if run.returncode != 1 or not match or int(match.group(2)) != small_limit or \
            int(match.group(1)) <= small_limit or b"nothing was written" not in run.stderr:
        fail(f"a payload past the limit: exit {run.returncode}: {run.stderr!r}")
    if listed != sorted(before + ["too-large.bin"]):
        fail(f"a payload past the limit left {sorted(set(listed) - set(before))}")
    fits = write("fits.bin", os.urandom(small_limit // 2))
    run = mkupdater(fits, out, stub=big)
    if run.returncode != 0:
        fail(f"a payload inside the limit: exit {run.returncode}: {run.stderr!r}")
    else:
        check_exe("payload inside the limit", out, read(fits))
    check_payload_limit(big, small_limit)


def check_payload_limit(big, limit):
    """--check decides the payload's size without packing where the content
    fits whatever it holds: random content of that size, the worst case, is
    made. Above it, --check says that only the make can tell, exit 0: the
    make refuses random content of the limit's size and makes zeros of twice
    that size."""
    out = path("limit-check.exe")
    run = mkupdater("--check", CONTENT, out, stub=big)
    match = re.search(rb"content up to (\d+) bytes fits this stub whatever it holds", run.stdout)
    if run.returncode != 0 or not match:
        fail(f"--check with a small limit: exit {run.returncode}: {run.stdout!r} {run.stderr!r}")
        return
    safe = int(match.group(1))
    undecided = b"which only the make can tell"
    for label, data, made in (("the largest content that fits whatever it holds", os.urandom(safe), 0),
                              ("random content one byte larger", os.urandom(safe + 1), None),
                              ("random content of the limit's size", os.urandom(limit), 1),
                              ("zeros of twice the limit's size", bytes(2 * limit), 0)):
        content = write("limit-content.bin", data)
        checked = mkupdater("--check", content, out, stub=big)
        decided = b"verdict:   a make would succeed\n" in checked.stdout
        if checked.returncode != 0 or decided != (len(data) <= safe) or \
                (undecided in checked.stderr) == decided or os.path.exists(out):
            fail(f"--check of {label}: exit {checked.returncode}, decided {decided}: "
                 f"{checked.stdout!r} {checked.stderr!r}")
        if made is not None:
            run = mkupdater(content, out, stub=big)
            if run.returncode != made:
                fail(f"the make of {label}: exit {run.returncode}, expected {made}: {run.stderr!r}")
            elif made == 0:
                os.remove(out)


def check_mode():
    """--check of a sound make: its report on stdout, exit 0, nothing written
    or left; with -q no word; the content from stdin read for its size; with
    --print-project or --json, bad usage."""
    out = path("checked.exe")
    before = every_file()
    run = mkupdater("--check", *CUSTOM_ARGS, CONTENT, out)
    want = [f"content:   {shown(CONTENT)} ({len(read(CONTENT))} bytes)",
            f"exe:       {shown(out)} (not written)", "signed:    no",
            "verdict:   a make would succeed"]
    lines = run.stdout.decode().splitlines()
    if run.returncode != 0 or run.stderr or any(w not in lines for w in want):
        fail(f"--check: exit {run.returncode}: {run.stdout.decode()} {run.stderr!r}")
    run = mkupdater("--check", "-q", *CUSTOM_ARGS, CONTENT, out)
    if run.returncode != 0 or run.stdout or run.stderr:
        fail(f"--check -q: exit {run.returncode}: {run.stdout!r} {run.stderr!r}")
    with open(CONTENT, "rb") as f:
        run = mkupdater("--check", *CUSTOM_ARGS, "-", out, stdin=f)
    if run.returncode != 0 or f"content:   stdin ({len(read(CONTENT))} bytes)" not in run.stdout.decode():
        fail(f"--check of stdin: exit {run.returncode}: {run.stdout!r} {run.stderr!r}")
    for args, phrase in ((["--print-project"], b"--print-project makes none"),
                         (["--json", CONTENT, out], b"--check reports in text")):
        run = mkupdater("--check", *args, stub=None)
        if run.returncode != 2 or phrase not in run.stderr:
            fail(f"--check {args}: exit {run.returncode}, expected 2: {run.stderr!r}")
    created = sorted(set(every_file()) - set(before))
    if created:
        fail(f"--check created {created}")


# --- signing ----------------------------------------------------------------------

def make_certificate(d, password):
    key, cert, pfx = (os.path.join(d, n) for n in ("key.pem", "cert.pem", "cert.pfx"))
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                    "-out", cert, "-days", "2", "-subj", "/CN=Maker Test Signing"],
                   check=True, capture_output=True)
    subprocess.run(["openssl", "pkcs12", "-export", "-inkey", key, "-in", cert, "-out", pfx,
                    "-passout", "env:PFX_PASSWORD"], check=True, capture_output=True,
                   env=dict(os.environ, PFX_PASSWORD=password))
    return cert, pfx


def signing():
    osslsigncode = shutil.which("osslsigncode")
    if not osslsigncode or not shutil.which("openssl"):
        fail("signing needs osslsigncode and openssl for the test")
        return
    d = path("signing")
    os.makedirs(d)
    password = "correct horse ソ"
    cert, pfx = make_certificate(d, password)
    # PATH holds osslsigncode alone, behind a wrapper (run by its absolute
    # interpreter) that records each command line and the mode of the private
    # directory its files are in. The password reaches it on its standard
    # input, never in a file or on the command line.
    bin_dir = os.path.join(d, "bin")
    os.makedirs(bin_dir)
    log = os.path.join(d, "log")
    with open(os.path.join(bin_dir, "osslsigncode"), "w") as f:
        f.write(f"""#!/bin/sh
echo "$@" >> {log}
for a in "$@"; do
  case "$a" in */unsigned.exe) /usr/bin/stat -c '%a' "${{a%/*}}" >> {log};; esac
done
exec {osslsigncode} "$@"
""")
    os.chmod(os.path.join(bin_dir, "osslsigncode"), 0o755)
    tmp = os.path.join(d, "tmp")
    os.makedirs(tmp)
    env = {"PATH": bin_dir, "UPDATER_SIGN_PASSWORD": password, "TMPDIR": tmp, "LANG": "C.UTF-8"}

    out = os.path.join(d, "signed.exe")
    run = mkupdater("--sign", pfx, CONTENT, out, env=env)
    if run.returncode != 0 or "signed:    yes, with " + pfx + " (verified)" not in run.stdout.decode():
        fail(f"signing: exit {run.returncode}: {run.stdout!r} {run.stderr!r}")
    else:
        verify = subprocess.run([osslsigncode, "verify", "-CAfile", cert, "-in", out],
                                capture_output=True)
        if verify.returncode != 0:
            fail(f"the signed exe does not verify: {verify.stdout[-300:]!r}")
        image = pe.Image(read(out))
        if image.directories[4][1] == 0 or decoded_payload(image, out + ".decoded") != read(CONTENT):
            fail("the signed exe has no certificate table, or lost its payload")
        shown_signed = mkupdater("--show", out, stub=None)
        if shown_signed.returncode != 0 or b"\nsigned: yes\n" not in shown_signed.stdout:
            fail(f"--show of the signed exe: exit {shown_signed.returncode}: {shown_signed.stdout!r}")
    logged = read(log).decode() if os.path.exists(log) else ""
    if password in logged or "700" not in logged.split() or "-readpass /dev/stdin" not in logged:
        fail(f"the password on a command line, not on standard input, or the directory not private: {logged}")
    if listing(tmp):
        fail(f"signing left {listing(tmp)} in TMPDIR")
    # --check opens the certificate with the password and signs as the make
    # does, into nothing kept; the timestamp server is left to the make.
    refusing = socket.socket()
    refusing.bind(("127.0.0.1", 0))
    checked_out = os.path.join(d, "checked.exe")
    run = mkupdater("--check", "--sign", pfx, "--timestamp",
                    f"http://127.0.0.1:{refusing.getsockname()[1]}/", CONTENT, checked_out, env=env)
    refusing.close()
    if run.returncode != 0 or f"signed:    {pfx} opens with the password and signs" not in \
            run.stdout.decode() or os.path.exists(checked_out) or listing(tmp):
        fail(f"--check with a certificate: exit {run.returncode}: {run.stdout!r} {run.stderr!r}")

    # A wrong password: exit 1, no OUT, the old OUT kept.
    write("signing/old.exe", b"old")
    for target, before in ((os.path.join(d, "wrong.exe"), None), (os.path.join(d, "old.exe"), b"old")):
        run = mkupdater("-f", "--sign", pfx, CONTENT, target,
                        env=dict(env, UPDATER_SIGN_PASSWORD="wrong"))
        refused_alike("wrong password", run, "-f", "--sign", pfx, CONTENT, target,
                      env=dict(env, UPDATER_SIGN_PASSWORD="wrong"))
        now = read(target) if os.path.exists(target) else None
        if run.returncode != 1 or b"the password is wrong" not in run.stderr or now != before:
            fail(f"wrong password: exit {run.returncode}, {target} {now!r}: {run.stderr!r}")
    if listing(tmp):
        fail(f"a wrong password left {listing(tmp)} in TMPDIR")
    # No osslsigncode on PATH.
    run = mkupdater("--sign", pfx, CONTENT, os.path.join(d, "none.exe"),
                    env=dict(env, PATH=os.path.join(d, "empty-path")))
    refused_alike("no osslsigncode", run, "--sign", pfx, CONTENT, os.path.join(d, "none.exe"),
                  env=dict(env, PATH=os.path.join(d, "empty-path")))
    if run.returncode != 1 or b"osslsigncode" not in run.stderr or os.path.exists(os.path.join(d, "none.exe")) \
            or b"signtool sign /fd SHA256 /n SUBJECT /tr TIMESTAMP-URL /td SHA256 OUT.exe" not in run.stderr:
        fail(f"no osslsigncode: exit {run.returncode}: {run.stderr!r}")
    certificates_of_every_kind(d, env)
    timestamp_server_faults(d, pfx, env)
    signal_while_signing(d, pfx, env)


def openssl(*args, cwd):
    subprocess.run(["openssl", *args], check=True, capture_output=True, cwd=cwd)


def certificates_of_every_kind(d, env):
    """A certificate without a password (an empty one, or no encryption at
    all) signs with UPDATER_SIGN_PASSWORD set empty; one that cannot sign code
    and one whose file lacks its issuer fail with osslsigncode's reason."""
    d = os.path.join(d, "kinds")
    os.makedirs(d)
    req = ["req", "-newkey", "rsa:2048", "-nodes", "-days", "2"]
    openssl(*req, "-x509", "-keyout", "key.pem", "-out", "cert.pem", "-subj", "/CN=No Password",
            "-addext", "extendedKeyUsage=codeSigning", cwd=d)
    openssl(*req, "-x509", "-keyout", "server-key.pem", "-out", "server.pem", "-subj", "/CN=Server",
            "-addext", "extendedKeyUsage=serverAuth", cwd=d)
    openssl(*req, "-x509", "-keyout", "ca-key.pem", "-out", "ca.pem", "-subj", "/CN=Maker CA",
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign",
            cwd=d)
    openssl(*req, "-keyout", "leaf-key.pem", "-out", "leaf.csr", "-subj", "/CN=Maker Signing", cwd=d)
    with open(os.path.join(d, "leaf.ext"), "w") as f:
        f.write("extendedKeyUsage=codeSigning\nkeyUsage=critical,digitalSignature\n")
    openssl("x509", "-req", "-in", "leaf.csr", "-CA", "ca.pem", "-CAkey", "ca-key.pem",
            "-CAcreateserial", "-out", "leaf.pem", "-days", "2", "-extfile", "leaf.ext", cwd=d)
    export = ["pkcs12", "-export", "-passout", "pass:"]
    openssl(*export, "-inkey", "key.pem", "-in", "cert.pem", "-out", "empty.pfx", cwd=d)
    openssl(*export, "-inkey", "key.pem", "-in", "cert.pem", "-out", "plain.pfx",
            "-keypbe", "NONE", "-certpbe", "NONE", "-nomac", cwd=d)
    openssl(*export, "-inkey", "server-key.pem", "-in", "server.pem", "-out", "server.pfx", cwd=d)
    openssl(*export, "-inkey", "leaf-key.pem", "-in", "leaf.pem", "-out", "orphan.pfx", cwd=d)
    no_password = dict(env, UPDATER_SIGN_PASSWORD="")
    for name in ("empty.pfx", "plain.pfx"):
        out = os.path.join(d, name + ".exe")
        run = mkupdater("--sign", os.path.join(d, name), CONTENT, out, env=no_password)
        if run.returncode != 0 or b"signed:    yes" not in run.stdout:
            fail(f"{name} with an empty UPDATER_SIGN_PASSWORD: exit {run.returncode}: {run.stderr!r}")
        elif subprocess.run(["osslsigncode", "verify", "-CAfile", os.path.join(d, "cert.pem"), "-in", out],
                            capture_output=True).returncode != 0:
            fail(f"{name}: the signed exe does not verify")
    # These are the certificate's faults: the message names it.
    for name, reason in (("server.pfx", "Unsupported Signer's certificate purpose"),
                         ("orphan.pfx", "unable to get local issuer certificate")):
        out = os.path.join(d, name + ".exe")
        run = mkupdater("--sign", os.path.join(d, name), CONTENT, out, env=no_password)
        refused_alike(name, run, "--sign", os.path.join(d, name), CONTENT, out, env=no_password)
        err = run.stderr.decode()
        if run.returncode != 1 or reason not in err or os.path.exists(out) or \
                f"mkupdater: {os.path.join(d, name)}: " not in err:
            fail(f"{name}: exit {run.returncode}, expected 1 naming it with {reason!r}: {err}")


class TimestampServer:
    """A server on 127.0.0.1 that answers every request with `status`, of
    `content_type`, holding `body`: a timestamp server that answers an error."""

    def __init__(self, status, content_type, body):
        import http.server

        class Answer(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                self.rfile.read(int(self.headers.get("Content-Length", 0)))
                self.send_response(status)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *_):
                pass

        self.server = http.server.HTTPServer(("127.0.0.1", 0), Answer)
        self.url = f"http://127.0.0.1:{self.server.server_port}/"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


def timestamp_server_faults(d, pfx, env):
    """A timestamp server that cannot be reached or answers an error is named
    with its URL and the hint to retry or choose another, and the certificate,
    which did sign, is not blamed: exit 1, nothing written, nothing left."""
    # Bound but not listening: every connection to it is refused.
    refusing = socket.socket()
    refusing.bind(("127.0.0.1", 0))
    refused_url = f"http://127.0.0.1:{refusing.getsockname()[1]}/"
    # A timestamp reply of status 2, rejection: SEQUENCE { SEQUENCE { INTEGER 2 } }.
    rejection = bytes.fromhex("30053003020102")
    cases = [
        ("refused", None, "it cannot be reached: Connection refused"),
        ("HTTP 500", (500, "text/plain", b"down for maintenance"),
         "it answered HTTP 500 Internal Server Error instead of a timestamp"),
        ("not a timestamp", (200, "text/html", b"<html>login</html>"),
         "it answered with text/html, not a timestamp reply"),
        ("rejection", (200, "application/timestamp-reply", rejection),
         "it refused to timestamp the signature (its status 2, rejection)"),
    ]
    for label, answer, phrase in cases:
        out = os.path.join(d, "ts-fault.exe")
        server = TimestampServer(*answer) if answer else None
        url = server.url if server else refused_url
        try:
            run = mkupdater("--sign", pfx, "--timestamp", url, CONTENT, out, env=env, timeout=60)
        finally:
            if server:
                server.stop()
        err = run.stderr.decode()
        if run.returncode != 1 or f"mkupdater: timestamp server {url}: {phrase}; " not in err \
                or "retry later, or choose another server with --timestamp" not in err \
                or pfx in err or os.path.exists(out) or listing(env["TMPDIR"]):
            fail(f"timestamp server {label}: exit {run.returncode}, expected 1 naming {url} "
                 f"with {phrase!r} and not {pfx}: {err}")
    refusing.close()


TSA_CONFIG = """[ tsa ]
default_tsa = tsa_config
[ tsa_config ]
serial = ./serial
signer_cert = ./tsa.pem
certs = ./tsa.pem
signer_key = ./tsa-key.pem
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256
accuracy = secs:1
ess_cert_id_alg = sha256
"""


def timestamp_server(d):
    """An RFC 3161 timestamp server on this machine (openssl ts -reply
    behind an HTTP server in a thread): its URL, and a stop function."""
    import http.server
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "30", "-keyout", "tsa-key.pem",
            "-out", "tsa.pem", "-subj", "/CN=Test Timestamps",
            "-addext", "extendedKeyUsage=critical,timeStamping", cwd=d)
    with open(os.path.join(d, "tsa.cnf"), "w") as f:
        f.write(TSA_CONFIG)
    with open(os.path.join(d, "serial"), "w") as f:
        f.write("01\n")

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            with open(os.path.join(d, "query.tsq"), "wb") as f:
                f.write(self.rfile.read(int(self.headers["Content-Length"])))
            openssl("ts", "-reply", "-config", "tsa.cnf", "-queryfile", "query.tsq", "-out", "reply.tsr", cwd=d)
            reply = read(os.path.join(d, "reply.tsr"))
            self.send_response(200)
            self.send_header("Content-Type", "application/timestamp-reply")
            self.send_header("Content-Length", str(len(reply)))
            self.end_headers()
            self.wfile.write(reply)

        def log_message(self, *args):
            pass

    server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return f"http://127.0.0.1:{server.server_address[1]}/", server.shutdown


def signers_shown():
    """--show names the signer: subject, issuer, validity, the timestamp,
    whether the signature holds for the exe's bytes; a self-signed
    certificate and one that expires within 30 days are pointed out. Real
    signatures by osslsigncode: a good one (issued by a CA, timestamped), a
    self-signed one, one expiring soon, and signed exes changed afterwards
    (a byte of the payload, of the signature, of the timestamp). Under Wine,
    the signatures made by the host's osslsigncode are read by crypt32."""
    import calendar
    import json
    if not shutil.which("osslsigncode") or not shutil.which("openssl"):
        fail("reading signatures needs osslsigncode and openssl for the test")
        return
    d = path("signers")
    os.makedirs(d)
    unsigned = os.path.join(d, "unsigned.exe")
    run = mkupdater(CONTENT, unsigned)
    if run.returncode != 0:
        fail(f"signers: making the updater: {run.stderr!r}")
        return
    req = ["req", "-newkey", "rsa:2048", "-nodes"]
    openssl(*req, "-x509", "-days", "400", "-keyout", "ca-key.pem", "-out", "ca.pem", "-subj", "/CN=Maker Root",
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign", cwd=d)
    with open(os.path.join(d, "leaf.ext"), "w") as f:
        f.write("extendedKeyUsage=codeSigning\nkeyUsage=critical,digitalSignature\n")
    for name, days in (("good", 400), ("soon", 10)):
        openssl(*req, "-keyout", f"{name}-key.pem", "-out", f"{name}.csr", "-subj", f"/O=Soft Kobo/CN=Release {name}", cwd=d)
        openssl("x509", "-req", "-in", f"{name}.csr", "-CA", "ca.pem", "-CAkey", "ca-key.pem", "-CAcreateserial",
                "-out", f"{name}.pem", "-days", str(days), "-extfile", "leaf.ext", cwd=d)
    openssl(*req, "-x509", "-days", "400", "-keyout", "self-key.pem", "-out", "self.pem", "-subj", "/CN=Release self",
            "-addext", "extendedKeyUsage=codeSigning", cwd=d)

    def end_of(cert):
        line = subprocess.run(["openssl", "x509", "-noout", "-enddate", "-in", os.path.join(d, cert)],
                              check=True, capture_output=True, text=True).stdout.strip()
        when = time.strptime(line.split("=", 1)[1], "%b %d %H:%M:%S %Y GMT")
        return time.strftime("%Y-%m-%d %H:%M:%S UTC", time.gmtime(calendar.timegm(when)))

    url, stop = timestamp_server(d)
    signed = {}
    try:
        for name, chain, timestamped in (("good", ["good.pem", "ca.pem"], True), ("soon", ["soon.pem", "ca.pem"], False),
                                         ("self", ["self.pem"], False)):
            with open(os.path.join(d, f"{name}-chain.pem"), "wb") as f:
                f.write(b"".join(read(os.path.join(d, c)) for c in chain))
            out = os.path.join(d, f"{name}.exe")
            sign = ["osslsigncode", "sign", "-certs", f"{name}-chain.pem", "-key", f"{name}-key.pem",
                    "-in", unsigned, "-out", out] + (["-ts", url] if timestamped else [])
            subprocess.run(sign, check=True, capture_output=True, cwd=d)
            signed[name] = out
    finally:
        stop()
    good = read(signed["good"])
    payload = pe.Image(good).resource(pe.RT_RCDATA, "SCR2")[3]
    changed_payload = bytearray(good)
    changed_payload[good.index(payload) + len(payload) // 2] ^= 1
    # The signer's signature ends the certificate table of an exe signed
    # without a timestamp, before its padding; with one, the timestamp's does.
    changed_signature = bytearray(read(signed["soon"]))
    changed_signature[len(changed_signature) - 24] ^= 1
    changed_timestamp = bytearray(good)
    changed_timestamp[len(good) - 24] ^= 1
    signed["payload changed"] = write("signers/payload-changed.exe", bytes(changed_payload))

    # (label, exe, exit, lines on stdout, phrases on stderr, phrases not on stderr)
    cases = [
        ("a good signature", signed["good"], 0,
         ["  signer: CN=Release good, O=Soft Kobo", "  issuer: CN=Maker Root", f"  valid: from ", f" to {end_of('good.pem')}",
          "  timestamp: 20", "  verifies: yes, the signature holds for the exe's bytes", "verdict: a sound updater"],
         [], ["warning", "self-signed"]),
        ("a certificate expiring soon", signed["soon"], 0,
         ["  signer: CN=Release soon, O=Soft Kobo", "  timestamp: none", f" to {end_of('soon.pem')}", "  verifies: yes"],
         [f"warning: {signed['soon']}: its certificate expires within 30 days, on {end_of('soon.pem')}"], ["self-signed"]),
        ("a self-signed certificate", signed["self"], 0,
         ["  signer: CN=Release self", "  issuer: CN=Release self (self-signed)", "  verifies: yes"],
         ["warning: " + signed["self"] + ": it is signed with a self-signed certificate (CN=Release self)"],
         ["expires within"]),
        ("a payload byte changed after signing", signed["payload changed"], 1,
         ["  verifies: NO, the exe's bytes are not those that were signed", "verdict: DAMAGED"],
         ["its signature does not verify: the exe's bytes are not those that were signed"], []),
        ("a signature byte changed", write("signers/signature-changed.exe", bytes(changed_signature)), 1,
         ["  verifies: NO, the signer's signature does not check out", "verdict: DAMAGED"],
         ["its signature does not verify"], []),
        ("a timestamp byte changed", write("signers/timestamp-changed.exe", bytes(changed_timestamp)), 1,
         ["  verifies: NO, its timestamp does not check out", "verdict: DAMAGED"], ["its signature does not verify"], []),
    ]
    for label, exe, code, lines, said, unsaid in cases:
        run = mkupdater("--show", exe, stub=None)
        text, errors = run.stdout.decode(), run.stderr.decode()
        missing = [l for l in lines if not any(l in line and (line.startswith(l) or l.startswith(" to"))
                                               for line in text.splitlines())]
        if run.returncode != code or missing or any(p not in errors for p in said) or any(p in errors for p in unsaid):
            fail(f"--show of {label}: exit {run.returncode}, missing {missing}: {text[-600:]} {errors}")
    run = mkupdater("--show", "--json", signed["good"], stub=None)
    signature = json.loads(run.stdout).get("signature", {})
    want = {"signed": True, "subject": "CN=Release good, O=Soft Kobo", "issuer": "CN=Maker Root",
            "notAfter": end_of("good.pem"), "selfSigned": False, "expiresSoon": False, "expired": False,
            "verifies": True, "problem": None}
    if any(signature.get(k) != v for k, v in want.items()) or not str(signature.get("timestamp")).startswith("20"):
        fail(f"--show --json of a good signature: {signature}")


def signal_while_signing(d, pfx, env):
    """SIGTERM while osslsigncode waits for a timestamp server that never
    answers: the private directory is removed, and no file in it ever held
    the password, so that even a SIGKILL leaves no copy of it."""
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(4)
    port = server.getsockname()[1]
    held = []
    threading.Thread(target=lambda: held.append(server.accept()), daemon=True).start()
    tmp = env["TMPDIR"]
    proc = subprocess.Popen([MKUPDATER, "--stub", STUB, *with_names(["--sign", pfx, "--timestamp",
                             f"http://127.0.0.1:{port}/", CONTENT, os.path.join(d, "ts.exe")])],
                            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            preexec_fn=default_signals)
    deadline = time.monotonic() + 30
    while not held and time.monotonic() < deadline and proc.poll() is None:
        time.sleep(0.05)
    if not held:
        fail(f"signing with a timestamp: osslsigncode never connected ({proc.poll()})")
    during = [os.listdir(os.path.join(tmp, n)) for n in listing(tmp)]
    secret = env["UPDATER_SIGN_PASSWORD"].encode()
    holding = [os.path.join(dp, f) for n in listing(tmp) for dp, _, fs in os.walk(os.path.join(tmp, n))
               for f in fs if secret in read(os.path.join(dp, f))]
    proc.send_signal(signal.SIGTERM)
    proc.wait(timeout=30)
    if held:
        held[0][0].close()
    server.close()
    proc.stderr.close()
    if proc.returncode != -signal.SIGTERM:
        fail(f"SIGTERM while signing: exit {proc.returncode}")
    if not any("unsigned.exe" in files for files in during) or holding:
        fail(f"while osslsigncode ran: no private directory, or a file holding the password: "
             f"{during} {holding}")
    time.sleep(0.2)
    if listing(tmp) or os.path.exists(os.path.join(d, "ts.exe")):
        fail(f"SIGTERM while signing left {listing(tmp)}")


def version_of(tool, stub):
    """--version: the version of the project's one home, CMake's
    project(VERSION), and the SHA-256 of the stub mkupdater would use."""
    with open(os.path.join(HERE, "..", "..", "..", "CMakeLists.txt")) as f:
        version = re.search(r"^project\(\w+ VERSION ([\d.]+)", f.read(), re.M).group(1)
    run = mkupdater("--version", stub=None, tool=tool)
    lines = run.stdout.decode("utf-8", "replace").splitlines()
    want = (f"stub: {shown(stub)}, SHA-256 {hashlib.sha256(read(stub)).hexdigest()}" if stub else
            "stub: none beside mkupdater or in the build tree (--stub names one)")
    if run.returncode != 0 or len(lines) != 2 or not lines[0].startswith(f"mkupdater {version} (") \
            or lines[1] != want:
        fail(f"--version with {stub or 'no stub'}: exit {run.returncode}, expected mkupdater "
             f"{version} and {want!r}: {lines}")


def stub_lookup():
    """With no --stub, the stub beside mkupdater (as in the kit); with none
    there either, a refusal that says so."""
    kit = path("kit")
    os.makedirs(kit)
    tool = os.path.join(kit, os.path.basename(MKUPDATER))
    shutil.copy(MKUPDATER, tool)
    run = mkupdater(CONTENT, path("no-stub.exe"), stub=None, tool=tool)
    if run.returncode != 1 or b"--stub: none given" not in run.stderr or os.path.exists(path("no-stub.exe")):
        fail(f"no stub anywhere: exit {run.returncode}: {run.stderr!r}")
    version_of(tool, None)
    shutil.copy(STUB, os.path.join(kit, "update-stub.exe"))
    version_of(tool, os.path.join(kit, "update-stub.exe"))
    run = mkupdater("-v", CONTENT, path("beside.exe"), stub=None, tool=tool)
    if run.returncode != 0 or b"content packed" not in run.stderr:
        fail(f"the stub beside mkupdater: exit {run.returncode}: {run.stderr!r}")
    else:
        check_exe("stub beside", path("beside.exe"), read(CONTENT))


def japanese_names():
    """Every file named in Japanese, the kit's folder too: on Windows these
    work only when the command line and the names reach the system in
    UTF-16, whatever the code page."""
    d = path("名前")
    os.makedirs(os.path.join(d, "キット"))
    content = write("名前/新データ.bin", read(CONTENT))
    write("名前/キット/update-stub.exe", read(STUB))
    tool = os.path.join(d, "キット", os.path.basename(MKUPDATER))
    shutil.copy(MKUPDATER, tool)
    run = mkupdater(content, "更新.exe", cwd=d, stub=None, tool=tool)
    if run.returncode != 0:
        fail(f"Japanese names: exit {run.returncode}: {run.stderr.decode(errors='replace')}")
    else:
        check_exe("Japanese names", os.path.join(d, "更新.exe"), read(CONTENT))
    run = mkupdater("新データ.bin", "更新.exe", cwd=d)
    if run.returncode != 1 or "更新.exe: already exists" not in run.stderr.decode(errors="replace"):
        fail(f"Japanese names, existing OUT: exit {run.returncode}: {run.stderr!r}")
    run = mkupdater("-f", "新データ.bin", "./新データ.bin", cwd=d)
    if run.returncode != 1 or "the same file as the content" not in run.stderr.decode(errors="replace"):
        fail(f"Japanese names, OUT is CONTENT: exit {run.returncode}: {run.stderr!r}")
    if read(content) != read(CONTENT):
        fail("Japanese names: the content was written over")


def main():
    # Under Wine, what the file layer and the entry point do on Windows, and
    # the project's file names relative to it; the option checks and the
    # texts are the same code as here, and signing needs an osslsigncode for
    # Windows.
    tests = (usage, stub_lookup, project, resources, trial, determinism, outputs_never_lost, killed,
             killed_mid_write, stubs_refused, show, machine_readable, signers_shown, payload_limit,
             check_mode, japanese_names) if WINE else \
        (usage, stub_lookup, option_table, texts, project, resources, trial, determinism,
         outputs_never_lost, killed, killed_mid_write, stubs_refused, show, machine_readable,
         signers_shown, show_within_memory, payload_limit, check_mode,
         japanese_names, signing)
    for test in tests:
        test()
    for f in FAILURES:
        print("FAIL", f)
    print(f"{len(FAILURES)} failures")
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
