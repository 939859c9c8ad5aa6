#!/usr/bin/env python3
"""The way to a multi-user M system and back, with GT.M as that system.

A global file holding numbers, strings, numeric strings that are not
canonic ("01"), negative and fractional subscripts, control characters and
bytes 128-255 is exported with tessera-gdb, loaded with MUPIP LOAD into a
fresh GT.M database, extracted with MUPIP EXTRACT -FORMAT=ZWR and imported
into a fresh global file.  The second export must equal the first line for
line, and GT.M must count as many nodes as were exported.

usage: gtm_roundtrip.py TESSERA-GDB
Exit status 0 when the round trip holds, 1 when it does not, 77 (skipped)
when GT.M is not installed.
"""
import glob
import os
import re
import subprocess
import sys
import tempfile

SKIPPED = 77
LIMIT = 120  # seconds for any one program


def q(text: bytes) -> bytes:
    """A string in ZWR notation as the export writes it: quoted, control
    characters as $C(...) joined by "_"."""
    parts, plain, codes = [], b"", []
    for c in text:
        if c < 32 or c == 127:
            if plain:
                parts.append(b'"' + plain.replace(b'"', b'""') + b'"')
                plain = b""
            codes.append(str(c).encode())
        else:
            if codes:
                parts.append(b"$C(" + b",".join(codes) + b")")
                codes = []
            plain += bytes([c])
    if codes:
        parts.append(b"$C(" + b",".join(codes) + b")")
    if plain or not parts:
        parts.append(b'"' + plain.replace(b'"', b'""') + b'"')
    return b"_".join(parts)


HIGH = bytes(range(128, 256))

# The nodes in collation order, each written as the export writes it (a
# subscript holds no control character: they are values only).
NODES = [
    b'^%TOP="a global whose name starts with %"',
    b'^CTL("cr lf")=' + q(b"\x00\n\r\x7f"),
    b'^CTL("esc")=' + q(b"esc\x1b[H"),
    b'^CTL("tab")=' + q(b"a\tb"),
    b'^CTL("tab",2)=' + q(bytes(range(32)) + b"~\x7f\x80"),
    b"^HI(" + q(b"caf\xe9") + b")=" + q(b"\xe9t\xe9"),
    b"^HI(" + q(b"\xff") + b")=" + q(HIGH),
    b"^HI(" + q(b"\xff") + b"," + q(HIGH[:60]) + b")=" + q(b"\x80\x01\xa0\x1f\xfe"),
    b"^NUM(-1000000)=-3.75",
    b"^NUM(-2.5)=.5",
    b"^NUM(-.001)=-.001",
    b"^NUM(0)=0",
    b"^NUM(.5)=123456789012345678",
    b'^NUM(3.14159)="-0.5"',
    b"^NUM(1000)=1000",
    b"^NUM(99999999999,-7,.25)=1",
    b'^STR("-0")="-0"',
    b'^STR(".50")="007"',
    b'^STR("01")="01"',
    b'^STR("1.0")="+1"',
    b'^STR("1E3")="1E3"',
    b'^STR("a""b")="say ""hi"""',
    b'^STR("x",1,"y",-1)="deep"',
    b'^TOP="top"',
    b"^TOP(1)=1",
    b'^TOP(1,"01")=' + q(bytes(ord("a") + i % 26 for i in range(255))),
]


def find_gtm():
    """The GT.M installation directory, or None."""
    dist = os.environ.get("gtm_dist")
    candidates = [dist] if dist else []
    candidates += sorted(glob.glob("/usr/lib/x86_64-linux-gnu/fis-gtm/*/"))
    candidates += sorted(glob.glob("/usr/lib/fis-gtm/*/"))
    for d in candidates:
        if d and os.access(os.path.join(d, "mupip"), os.X_OK) and os.access(os.path.join(d, "mumps"), os.X_OK):
            return d.rstrip("/")
    return None


def run(argv, env=None, stdin=b"", cwd=None):
    """Runs a program; its status and its stdout and stderr together."""
    p = subprocess.run(argv, input=stdin, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env, cwd=cwd,
                       timeout=LIMIT)
    return p.returncode, p.stdout.decode("latin-1")


def must(what, status, out):
    if status != 0:
        sys.exit(f"FAILED: {what} (exit status {status}):\n{out}")
    return out


def node_lines(path):
    """The node lines of an extract (two header lines dropped)."""
    with open(path, "rb") as f:
        lines = f.read().split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    return lines[2:]


def key_count(text, label):
    """The key count GT.M reports on the line holding `label`."""
    m = re.search(re.escape(label) + r"[^\n]*?Key [Cc]nt:\s*(\d+)", text)
    if not m:
        sys.exit(f"FAILED: no '{label} ... Key Cnt' line in:\n{text}")
    return int(m.group(1))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    gdb = os.path.abspath(sys.argv[1])
    gtm = find_gtm()
    if gtm is None:
        print("SKIPPED: GT.M is not installed (Debian package fis-gtm): the round trip to it was not run")
        return SKIPPED
    with tempfile.TemporaryDirectory(prefix="tessera-gtm-") as tmp:
        env = dict(os.environ)
        env.update({
            "gtm_dist": gtm,
            "gtmgbldir": os.path.join(tmp, "rt.gld"),
            "gtm_chset": "M",
            "gtmroutines": f"{gtm}/libgtmutil.so {gtm}",
            "gtm_tmp": tmp,
            "gtm_log": tmp,
            "LC_ALL": "C",
        })
        env.pop("gtm_icu_version", None)
        mupip, first, extract, second = f"{gtm}/mupip", f"{tmp}/first.zwr", f"{tmp}/gtm.zwr", f"{tmp}/second.zwr"

        # The global file, and its export.
        must("create", *run([gdb, "create", f"{tmp}/A.DAT", "300"]))
        with open(f"{tmp}/in.zwr", "wb") as f:
            f.write(b"made by the round-trip test\nZWR\n" + b"\n".join(NODES) + b"\n")
        must("import", *run([gdb, "import", f"{tmp}/A.DAT", f"{tmp}/in.zwr"]))
        must("export", *run([gdb, "export", f"{tmp}/A.DAT", first]))
        exported = node_lines(first)
        if exported != NODES:
            for want, got in zip(NODES + [b"(none)"] * len(exported), exported + [b"(none)"] * len(NODES)):
                if want != got:
                    sys.exit(f"FAILED: the first export differs from what was imported:\n  want {want!r}\n  got  {got!r}")

        # A fresh GT.M database: the global directory, then the file.  Its
        # keys may be as long as a key of the global file can be.
        gde = (f"change -segment DEFAULT -file_name={tmp}/rt.dat\n"
               "change -region DEFAULT -key_size=255 -record_size=4080\nexit\n").encode()
        must("GDE", *run([f"{gtm}/mumps", "-run", "GDE"], env, gde, tmp))
        must("MUPIP CREATE", *run([mupip, "create"], env, cwd=tmp))

        # Into GT.M and out again.
        loaded = key_count(must("MUPIP LOAD", *run([mupip, "load", first], env, cwd=tmp)), "LOAD TOTAL")
        out = must("MUPIP EXTRACT", *run([mupip, "extract", "-format=zwr", extract], env, cwd=tmp))
        extracted = key_count(out, "TOTAL:")

        # Back into a fresh global file.
        must("create", *run([gdb, "create", f"{tmp}/B.DAT", "300"]))
        must("import of GT.M's extract", *run([gdb, "import", f"{tmp}/B.DAT", extract]))
        must("second export", *run([gdb, "export", f"{tmp}/B.DAT", second]))
        again = node_lines(second)

        failures = []
        if loaded != len(exported):
            failures.append(f"MUPIP LOAD counted {loaded} nodes, {len(exported)} were exported")
        if extracted != len(exported):
            failures.append(f"MUPIP EXTRACT counted {extracted} nodes, {len(exported)} were exported")
        if len(node_lines(extract)) != len(exported):
            failures.append(f"GT.M's extract has {len(node_lines(extract))} node lines, {len(exported)} were exported")
        for i, (a, b) in enumerate(zip(exported, again)):
            if a != b:
                failures.append(f"node line {i + 1} changed on the way:\n  before {a!r}\n  after  {b!r}")
        if len(again) != len(exported):
            failures.append(f"{len(exported)} nodes went to GT.M, {len(again)} came back")
        if failures:
            print("FAILED:\n" + "\n".join(failures))
            return 1
        print(f"GT.M round trip: {len(exported)} nodes out and back, every line the same")
        return 0


if __name__ == "__main__":
    sys.exit(main())
