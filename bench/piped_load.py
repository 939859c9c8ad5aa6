#!/usr/bin/env python3
"""A sequential load piped into the interpreter, as a user loads data: N
direct-mode lines `S ^L(i)=$J(i,40)` on standard input, into a fresh
GLOBALS.DAT of 10921 blocks, the screen thrown away.  Prints the median
whole-process wall time of each build given, and the system calls of one
run (strace -c -f).  With the journal, every line end that comes a second
or more after the last checkpoint makes one.

Usage: bench/piped_load.py [--lines N] [--runs R] BUILD-DIR [BUILD-DIR ...]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import tempfile
import time


def workspace(build):
    d = tempfile.mkdtemp(prefix="tessera-load-")
    b = os.path.join(build, "bin")
    shutil.copy(os.path.join(b, "tessera"), d)
    subprocess.run([os.path.join(b, "tessera-config"), os.path.join(d, "tessera"), "startup-flag=0"], check=True,
                   stdout=subprocess.DEVNULL)
    return d, os.path.join(b, "tessera-gdb")


def once(d, gdb, inp, prefix=()):
    g = os.path.join(d, "GLOBALS.DAT")
    for p in (g, g + "-journal"):
        if os.path.exists(p):
            os.remove(p)
    subprocess.run([gdb, "create", g, "10921"], check=True, stdout=subprocess.DEVNULL)
    with open(inp, "rb") as i:
        t = time.perf_counter()
        subprocess.run(list(prefix) + [os.path.join(d, "tessera")], cwd=d, stdin=i, stdout=subprocess.DEVNULL,
                       check=True)
        return time.perf_counter() - t


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--lines", type=int, default=120000)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("builds", nargs="+")
    a = ap.parse_args()
    inp = tempfile.mktemp(prefix="tessera-load-", suffix=".m")
    with open(inp, "w") as f:
        for i in range(1, a.lines + 1):
            f.write("S ^L(%d)=$J(%d,40)\n" % (i, i))
    try:
        for build in a.builds:
            d, gdb = workspace(build)
            once(d, gdb, inp)
            walls = [once(d, gdb, inp) for _ in range(a.runs)]
            out = os.path.join(d, "strace.out")
            once(d, gdb, inp, ["strace", "-c", "-f", "-o", out])
            calls = {}
            with open(out) as f:
                for line in f:
                    p = line.split()
                    if len(p) >= 5 and p[0][0].isdigit():
                        calls[p[-1]] = int(p[3])
            keep = ", ".join("%s %d" % (k, calls[k]) for k in ("pwrite64", "pread64", "fdatasync", "unlink", "read")
                             if k in calls)
            print("%-40s %d lines: median %.3f s (%.2f us/line)  [%s]" % (
                build, a.lines, statistics.median(walls), statistics.median(walls) / a.lines * 1e6, keep), flush=True)
            shutil.rmtree(d, ignore_errors=True)
    finally:
        os.remove(inp)


if __name__ == "__main__":
    main()
