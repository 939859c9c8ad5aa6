#!/usr/bin/env python3
"""Random keys against GT.M: one M program loads N nodes in a scattered key
order, walks them with $O and reads every one in another scattered order,
in Tessera (as routine TM, a fresh GLOBALS.DAT of 10921 blocks) and in GT.M
(a fresh database without a journal).

For each N it prints the median whole-process wall time per operation (3N
operations), the ratio of GT.M's time to Tessera's (above 1: Tessera is
faster), the system calls per operation (strace -c -f; reads and writes
apart), and the peak resident memory.  Random gets alone are the time of a
run with the reads minus a run without them, divided by N.

Usage: bench/random_keys.py [--build DIR] [--runs N] [--sizes 1000,10000,...]
                            [--no-gtm] [--no-strace]
"""

import argparse
import glob
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
import run as bench  # noqa: E402  (dos_text, the routine file format)

PROGRAM = """TM S N={n},X=0,C=0
 F I=1:1:N S ^G(I*1009#N+1)=I
 S K="" F L=1:1 S K=$O(^G(K)) Q:K=""  S C=C+1
 {reads}F I=1:1:N S X=X+^G(I*2003#N+1)#99991
 W "random-keys ",N," ",C," ",X,!
 Q
"""


def program(n, reads):
    return PROGRAM.format(n=n, reads="" if reads else ";")


def find_gtm():
    for d in sorted(glob.glob("/usr/lib/x86_64-linux-gnu/fis-gtm/*/")) + sorted(glob.glob("/usr/lib/fis-gtm/*/")):
        if os.access(os.path.join(d, "mumps"), os.X_OK) and os.access(os.path.join(d, "mupip"), os.X_OK):
            return d.rstrip("/")
    return None


class TesseraRun:
    """A drive directory with the interpreter; a fresh global file each run."""

    def __init__(self, build):
        self.dir = tempfile.mkdtemp(prefix="tessera-rk-")
        bindir = os.path.join(build, "bin")
        self.gdb = os.path.join(bindir, "tessera-gdb")
        self.exe = os.path.join(self.dir, "tessera")
        shutil.copy(os.path.join(bindir, "tessera"), self.exe)
        shutil.copy(os.path.join(bindir, "ERRORS.DAT"), self.dir)
        subprocess.run([os.path.join(bindir, "tessera-config"), self.exe, "startup-flag=1",
                        "startup-line=B 0 S %MU=1 G ^TM"], check=True, stdout=subprocess.DEVNULL)

    def command(self, source):
        with open(os.path.join(self.dir, "TM.MMP"), "wb") as f:
            f.write(bench.dos_text(source))
        g = os.path.join(self.dir, "GLOBALS.DAT")
        for p in (g, g + "-journal"):
            if os.path.exists(p):
                os.remove(p)
        subprocess.run([self.gdb, "create", g, "10921"], check=True, stdout=subprocess.DEVNULL)
        return [self.exe], dict(os.environ)

    def close(self):
        shutil.rmtree(self.dir, ignore_errors=True)


class GtmRun:
    """A directory with a GT.M database made afresh for each run."""

    def __init__(self, dist):
        self.dist = dist
        self.dir = tempfile.mkdtemp(prefix="gtm-rk-")
        self.env = dict(os.environ)
        self.env.update({"gtm_dist": dist, "gtmgbldir": os.path.join(self.dir, "rk.gld"), "gtm_chset": "M",
                         "gtmroutines": "%s(%s) %s/libgtmutil.so %s" % (self.dir, self.dir, dist, dist),
                         "gtm_tmp": self.dir, "gtm_log": self.dir, "LC_ALL": "C"})
        self.env.pop("gtm_icu_version", None)
        gde = ("change -segment DEFAULT -file_name=%s/rk.dat\n"
               "change -segment DEFAULT -allocation=20000 -block_size=4096\nexit\n") % self.dir
        subprocess.run([dist + "/mumps", "-run", "GDE"], input=gde.encode(), env=self.env, cwd=self.dir,
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def command(self, source):
        with open(os.path.join(self.dir, "tm.m"), "w") as f:
            f.write(source.replace("TM ", "tm ", 1))
        dat = os.path.join(self.dir, "rk.dat")
        if os.path.exists(dat):
            os.remove(dat)
        subprocess.run([self.dist + "/mupip", "create"], env=self.env, cwd=self.dir, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return [self.dist + "/mumps", "-run", "tm"], self.env

    def close(self):
        shutil.rmtree(self.dir, ignore_errors=True)


def once(system, source, prefix=()):
    """One run: (wall seconds, last output line)."""
    cmd, env = system.command(source)
    start = time.perf_counter()
    p = subprocess.run(list(prefix) + cmd, env=env, cwd=system.dir, stdin=subprocess.DEVNULL,
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    wall = time.perf_counter() - start
    lines = [l for l in p.stdout.decode("latin-1").replace("\r", "").split("\n") if l.strip()]
    return wall, (lines[-1] if lines else "") + ("" if p.returncode == 0 else " (exit %d)" % p.returncode)


def median_wall(system, source, runs):
    walls, line = [], ""
    for _ in range(runs):
        w, line = once(system, source)
        walls.append(w)
    return statistics.median(walls), line


def syscalls(system, source):
    """System calls of one run: (all, reads, writes), from strace -c -f."""
    out = os.path.join(system.dir, "strace.out")
    once(system, source, ["strace", "-c", "-f", "-o", out])
    total = reads = writes = 0
    with open(out) as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 5 and parts[0][0].isdigit() and parts[-1] not in ("total",):
                calls = int(parts[3]) if len(parts) >= 6 else int(parts[3])
                name = parts[-1]
                total += calls
                if name in ("read", "pread64"):
                    reads += calls
                if name in ("write", "pwrite64"):
                    writes += calls
    return total, reads, writes


def peak_mib(system, source):
    out = os.path.join(system.dir, "time.out")
    once(system, source, ["/usr/bin/time", "-f", "%M", "-o", out])
    with open(out) as f:
        return int(f.read().split()[-1]) / 1024.0


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--sizes", default="1000,10000,100000,200000")
    ap.add_argument("--no-gtm", action="store_true")
    ap.add_argument("--no-strace", action="store_true")
    a = ap.parse_args()
    systems = [("tessera", TesseraRun(a.build))]
    dist = None if a.no_gtm else find_gtm()
    if dist:
        systems.append(("gtm", GtmRun(dist)))
    try:
        for n in [int(s) for s in a.sizes.split(",")]:
            full, noreads = program(n, True), program(n, False)
            per = {}
            for name, s in systems:
                wall, line = median_wall(s, full, a.runs)
                wall0, _ = median_wall(s, noreads, a.runs)
                per[name] = wall / (3 * n)
                calls = "" if a.no_strace else "  syscalls/op %.2f (reads %.2f, writes %.2f)" % tuple(
                    c / (3.0 * n) for c in syscalls(s, full))
                print("%-8s N=%-7d %8.1f ns/op  gets %7.1f ns  peak %5.2f MiB%s  [%s]" % (
                    name, n, wall / (3 * n) * 1e9, max(wall - wall0, 0) / n * 1e9, peak_mib(s, full), calls, line),
                    flush=True)
            if "gtm" in per:
                print("         N=%-7d GT.M time / Tessera time: %.2f" % (n, per["gtm"] / per["tessera"]), flush=True)
    finally:
        for _, s in systems:
            s.close()


if __name__ == "__main__":
    main()
