#!/usr/bin/env python3
"""Runs the benchmark programs and prints their figures.

Each program in bench/programs is a routine TM (and, for some, helper
routines) that the interpreter runs through its default start-up line; it
ends by writing one checksum line, which is compared with the line recorded
in bench/checksums.txt for the same program and size.

Timing mode (default): every program runs several times after a warm-up run;
the runner prints the median whole-process wall time, that median divided by
the program's loop iterations, and the peak resident memory of the process.

--callgrind: instead runs each program under valgrind's callgrind at two
sizes (n and 2n outer repetitions) and prints the instructions per loop
iteration from the difference, so that start-up and set-up cancel out.  The
figures are stable on a noisy machine: compare a change with its parent.

Usage: bench/run.py [--build DIR] [--runs N] [--callgrind] [--record]
                    [--scale F] [PROGRAM ...]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
PROGRAMS_DIR = os.path.join(HERE, "programs")
CHECKSUMS = os.path.join(HERE, "checksums.txt")
GLOBAL_BLOCKS = 2000
TIME = "/usr/bin/time"


class Program:
    """One workload: its routine, size and what one iteration is."""

    def __init__(self, name, reps, per_rep, unit="iter", cg_reps=2,
                 extra=(), globals_file=False):
        self.name = name
        self.reps = reps            # outer repetitions for timing
        self.per_rep = per_rep      # loop iterations per repetition
        self.unit = unit
        self.cg_reps = cg_reps      # callgrind: n (and 2n) repetitions
        self.extra = extra          # further routines the program calls
        self.globals_file = globals_file


PROGRAMS = [
    Program("arith", 3000, 1000),
    Program("arith-small", 3000, 1000),
    Program("fractions", 1000, 1000),
    Program("strings", 1200, 1000),
    Program("locals", 1500, 1000, unit="step"),
    Program("globals", 24, 60000, unit="op", cg_reps=1, globals_file=True),
    Program("globals-random", 8, 60000, unit="op", cg_reps=1,
            globals_file=True),
    Program("calls", 3000, 1000),
    Program("calls-routine", 3000, 1000, extra=("BCALLS",)),
    Program("xecute", 3000, 1000),
    Program("xecute-new", 3000, 1000),
    Program("big-integers", 3000, 1000),
    Program("words", 1000, 1000),
    Program("index", 60, 4000, unit="op", cg_reps=1, globals_file=True),
    Program("money", 1000, 1000),
    Program("stack", 10000, 21, unit="call", cg_reps=50),
    Program("pattern", 1000, 1000),
    Program("start-up", 1, 1, unit="run", cg_reps=1),
]


def dos_text(source):
    """Routine file bytes: each line, CR LF, then Ctrl-Z, padded with
    Ctrl-Z to a multiple of 128 bytes."""
    lines = source.rstrip("\n").split("\n")
    data = b"".join(line.encode("latin-1") + b"\r\n" for line in lines)
    data += b"\x1a"
    return data + b"\x1a" * (-len(data) % 128)


def routine_source(name, reps):
    with open(os.path.join(PROGRAMS_DIR, name + ".m"), encoding="latin-1") as f:
        return f.read().replace("@R@", str(reps))


class Workspace:
    """A drive directory holding the interpreter, ERRORS.DAT and routines."""

    def __init__(self, build):
        self.dir = tempfile.mkdtemp(prefix="tessera-bench-")
        bindir = os.path.join(build, "bin")
        self.gdb = os.path.join(bindir, "tessera-gdb")
        self.exe = os.path.join(self.dir, "tessera")
        shutil.copy(os.path.join(bindir, "tessera"), self.exe)
        shutil.copy(os.path.join(bindir, "ERRORS.DAT"), self.dir)
        subprocess.run([os.path.join(bindir, "tessera-config"), self.exe,
                        "startup-flag=1", "startup-line=B 0 S %MU=1 G ^TM"],
                       check=True, stdout=subprocess.DEVNULL)

    def prepare(self, prog, reps):
        """Writes the program's routines and, if it needs one, a fresh
        global file."""
        with open(os.path.join(self.dir, "TM.MMP"), "wb") as f:
            f.write(dos_text(routine_source(prog.name, reps)))
        for extra in prog.extra:
            with open(os.path.join(self.dir, extra + ".MMP"), "wb") as f:
                f.write(dos_text(routine_source(extra, reps)))
        self.globals_file = prog.globals_file

    def fresh_globals(self):
        """Gives every run the same empty global file (or none)."""
        gfile = os.path.join(self.dir, "GLOBALS.DAT")
        if os.path.exists(gfile):
            os.remove(gfile)
        if self.globals_file:
            subprocess.run([self.gdb, "create", gfile, str(GLOBAL_BLOCKS)],
                           check=True, stdout=subprocess.DEVNULL)

    def run(self, prefix=()):
        """Runs the interpreter once: (wall seconds, last line of output)."""
        self.fresh_globals()
        out = os.path.join(self.dir, "screen.out")
        err = os.path.join(self.dir, "stderr.out")
        with open(out, "wb") as o, open(err, "wb") as e, \
                open(os.devnull, "rb") as i:
            start = time.perf_counter()
            proc = subprocess.Popen(list(prefix) + [self.exe], cwd=self.dir,
                                    stdin=i, stdout=o, stderr=e)
            _, status, _ = os.wait4(proc.pid, 0)
            wall = time.perf_counter() - start
            proc.returncode = os.waitstatus_to_exitcode(status)
        with open(out, "rb") as f:
            screen = f.read().decode("latin-1")
        lines = [l for l in screen.replace("\r", "").split("\n") if l.strip()]
        last = lines[-1] if lines else ""
        if proc.returncode != 0:
            with open(err, "rb") as f:
                text = f.read().decode("latin-1", "replace").strip()
            last = "exit %d: %s %s" % (proc.returncode, last, text)
        return wall, last

    def peak_kib(self):
        """Peak resident memory of one run, through /usr/bin/time: a child
        forked from this Python process would report Python's size."""
        if not os.path.exists(TIME):
            return None
        out = os.path.join(self.dir, "time.out")
        self.run([TIME, "-f", "%M", "-o", out])
        with open(out) as f:
            return int(f.read().split()[-1])

    def close(self):
        shutil.rmtree(self.dir, ignore_errors=True)


class Checksums:
    """The recorded checksum lines, by program and size."""

    def __init__(self, record):
        self.record = record
        self.known = {}
        self.changed = False
        if os.path.exists(CHECKSUMS):
            with open(CHECKSUMS, encoding="latin-1") as f:
                for line in f:
                    name, reps, text = line.rstrip("\n").split(" ", 2)
                    self.known[(name, int(reps))] = text

    def check(self, name, reps, line):
        """'ok', 'FAILED' (the run did not end normally), 'MISMATCH' or,
        for an unrecorded size, 'new' (or 'recorded')."""
        if line.startswith("exit "):
            return "FAILED"
        want = self.known.get((name, reps))
        if want == line:
            return "ok"
        if self.record:
            self.known[(name, reps)] = line
            self.changed = True
            return "recorded"
        return "new" if want is None else "MISMATCH"

    def save(self):
        if not self.changed:
            return
        with open(CHECKSUMS, "w", encoding="latin-1") as f:
            for (name, reps), text in sorted(self.known.items()):
                f.write("%s %d %s\n" % (name, reps, text))


def fmt_time(seconds):
    if seconds >= 1e-3:
        return "%.1f ms" % (seconds * 1e3) if seconds < 1 else "%.3f s" % seconds
    if seconds >= 1e-6:
        return "%.2f us" % (seconds * 1e6)
    return "%.1f ns" % (seconds * 1e9)


def time_program(ws, prog, reps, runs, sums):
    ws.prepare(prog, reps)
    ws.run()  # warm-up
    walls, verdict = [], "ok"
    for _ in range(runs):
        wall, line = ws.run()
        walls.append(wall)
        v = sums.check(prog.name, reps, line)
        if v != "ok":
            verdict = v if verdict == "ok" else verdict
            last = line
    wall = statistics.median(walls)
    peak = ws.peak_kib()
    peak = "    ?    " if peak is None else "%5.2f MiB" % (peak / 1024.0)
    iters = reps * prog.per_rep
    note = "" if verdict == "ok" else "  %s: %s" % (verdict, last)
    print("%-15s %10s %12s/%-4s %s  (%d x %d, %d runs)%s" % (
        prog.name, fmt_time(wall), fmt_time(wall / iters), prog.unit,
        peak, reps, prog.per_rep, runs, note), flush=True)
    return verdict in ("ok", "recorded", "new")


def callgrind_ir(ws, prog, reps, sums):
    ws.prepare(prog, reps)
    cg = os.path.join(ws.dir, "callgrind.out")
    _, line = ws.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + cg])
    total = None
    with open(cg, encoding="latin-1") as f:
        for l in f:
            if l.startswith("summary:") or l.startswith("totals:"):
                total = int(l.split()[1])
    os.remove(cg)
    return total, sums.check(prog.name, reps, line), line


def callgrind_program(ws, prog, sums):
    n = prog.cg_reps
    ir1, v1, l1 = callgrind_ir(ws, prog, n, sums)
    if prog.name == "start-up":
        per, detail = ir1, "whole process"
        verdicts = [(v1, l1)]
    else:
        ir2, v2, l2 = callgrind_ir(ws, prog, 2 * n, sums)
        per = (ir2 - ir1) / float(n * prog.per_rep)
        detail = "(%d - %d) / %d" % (ir2, ir1, n * prog.per_rep)
        verdicts = [(v1, l1), (v2, l2)]
    bad = [(v, l) for v, l in verdicts if v not in ("ok", "recorded", "new")]
    note = "  %s: %s" % bad[0] if bad else ""
    print("%-15s %12.1f Ir/%-4s  %s%s" % (prog.name, per, prog.unit, detail, note),
          flush=True)
    return not bad


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build-bench"),
                    help="build directory with bin/tessera (default build-bench)")
    ap.add_argument("--runs", type=int, default=5, help="counted runs (default 5)")
    ap.add_argument("--callgrind", action="store_true",
                    help="instructions per iteration under callgrind")
    ap.add_argument("--record", action="store_true",
                    help="record checksum lines of sizes not yet recorded")
    ap.add_argument("--scale", type=float, default=1.0,
                    help="multiply every timing size by this factor")
    ap.add_argument("programs", nargs="*", help="programs to run (default all)")
    args = ap.parse_args()

    chosen = PROGRAMS
    if args.programs:
        names = {p.name: p for p in PROGRAMS}
        unknown = [n for n in args.programs if n not in names]
        if unknown:
            ap.error("unknown program: " + ", ".join(unknown))
        chosen = [names[n] for n in args.programs]

    sums = Checksums(args.record)
    ws = Workspace(os.path.abspath(args.build))
    good = True
    try:
        for prog in chosen:
            if args.callgrind:
                good &= callgrind_program(ws, prog, sums)
            else:
                reps = max(1, int(round(prog.reps * args.scale)))
                if prog.name == "start-up":
                    reps = 1
                good &= time_program(ws, prog, reps, args.runs, sums)
    finally:
        ws.close()
        sums.save()
    if not good:
        print("checksum mismatch or failed run")
        sys.exit(1)


if __name__ == "__main__":
    main()
