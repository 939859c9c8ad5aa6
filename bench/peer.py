#!/usr/bin/env python3
"""Runs the benchmark programs under Tessera and under GT.M, side by side.

GT.M (the Debian package fis-gtm) is a compiling M system; it serves as the
peer that Tessera's speed is measured against.  Every program of
bench/programs that lies in the common subset of the two dialects runs in
both, alternating run by run (which one goes first alternates too), and the
runner prints each one's median whole-process wall time and the ratio
GT.M time / Tessera time: above 1, Tessera is the faster.

Tessera runs as bench/run.py runs it (a scratch drive directory, the default
start-up line, a fresh GLOBALS.DAT for the global programs).  GT.M runs the
same routine text from TM.m with `mumps -run TM`, with gtm_dist, gtmroutines
and gtmgbldir set, and, for the global programs, a fresh database made with
GDE and MUPIP before each run (outside the timed part).  The last output
line of both is compared: "same", or "differs" when the dialects' numbers
differ (GT.M keeps 18 digits where Tessera keeps 9).

--install installs GT.M with apt-get first (it is never installed by
test.sh).

Usage: bench/peer.py [--install] [--build DIR] [--runs N] [--scale F]
                     [PROGRAM ...]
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
sys.path.insert(0, HERE)

import run  # noqa: E402  (bench/run.py: the programs and Tessera's workspace)

GTM_ROOT = "/usr/lib/x86_64-linux-gnu/fis-gtm"

# The programs both dialects run, by name in run.PROGRAMS.
PEER_PROGRAMS = ["arith", "arith-small", "fractions", "strings", "locals",
                 "globals", "globals-random", "calls", "calls-routine",
                 "xecute", "xecute-new", "big-integers", "pattern",
                 "words", "index", "money", "stack", "start-up"]


def install_gtm():
    """Installs the fis-gtm package through apt-get."""
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    sudo = [] if os.geteuid() == 0 else ["sudo"]
    subprocess.run(sudo + ["apt-get", "install", "-y", "fis-gtm"], check=True,
                   env=env)


def find_gtm():
    """The GT.M distribution directory (the one holding `mumps`), or None."""
    for d in sorted(glob.glob(os.path.join(GTM_ROOT, "V*")), reverse=True):
        if os.access(os.path.join(d, "mumps"), os.X_OK):
            return d
    return None


class GtmWorkspace:
    """A directory holding the routines as .m files, their objects and, for
    the global programs, a global directory and database."""

    def __init__(self, dist):
        self.dist = dist
        self.dir = tempfile.mkdtemp(prefix="tessera-peer-")
        self.gld = os.path.join(self.dir, "mumps.gld")
        self.dat = os.path.join(self.dir, "mumps.dat")
        self.env = dict(os.environ)
        self.env.update({
            "gtm_dist": dist,
            "gtmroutines": "%s %s" % (self.dir, os.path.join(dist, "libgtmutil.so")),
            "gtmgbldir": self.gld,
            "gtm_chset": "M",
            "gtm_tmp": self.dir,
        })
        self.globals_file = False
        self._make_gld()

    def _tool(self, args, stdin=None):
        subprocess.run(args, cwd=self.dir, env=self.env, input=stdin,
                       check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    def _make_gld(self):
        """A global directory whose default segment is mumps.dat here."""
        script = "change -segment DEFAULT -file_name=%s\nexit\n" % self.dat
        self._tool([os.path.join(self.dist, "mumps"), "-run", "GDE"],
                   stdin=script.encode())

    def prepare(self, prog, reps):
        """Writes TM.m (and the helper routines) and drops stale objects."""
        for o in glob.glob(os.path.join(self.dir, "*.o")):
            os.remove(o)
        for name in ("TM",) + tuple(prog.extra):
            src = prog.name if name == "TM" else name
            with open(os.path.join(self.dir, name + ".m"), "w",
                      encoding="latin-1") as f:
                f.write(run.routine_source(src, reps))
        self.globals_file = prog.globals_file

    def fresh_globals(self):
        """An empty database before every run of a global program."""
        if os.path.exists(self.dat):
            os.remove(self.dat)
        if self.globals_file:
            self._tool([os.path.join(self.dist, "mupip"), "create"])

    def run(self):
        """Runs TM once: (wall seconds, last line of output)."""
        self.fresh_globals()
        out = os.path.join(self.dir, "screen.out")
        with open(out, "wb") as o, open(os.devnull, "rb") as i:
            start = time.perf_counter()
            proc = subprocess.Popen([os.path.join(self.dist, "mumps"), "-run", "TM"],
                                    cwd=self.dir, env=self.env, stdin=i,
                                    stdout=o, stderr=subprocess.STDOUT)
            _, status, _ = os.wait4(proc.pid, 0)
            wall = time.perf_counter() - start
        with open(out, "rb") as f:
            lines = [l for l in f.read().decode("latin-1").replace("\r", "").split("\n")
                     if l.strip()]
        last = lines[-1] if lines else ""
        code = os.waitstatus_to_exitcode(status)
        if code != 0:
            last = "exit %d: %s" % (code, last)
        return wall, last

    def close(self):
        shutil.rmtree(self.dir, ignore_errors=True)


def compare(prog, reps, runs, tws, gws, sums):
    """Times one program in both, alternating; prints the line of figures.
    False when Tessera's checksum is wrong or either run failed."""
    tws.prepare(prog, reps)
    gws.prepare(prog, reps)
    tws.run()  # warm-up (GT.M compiles its objects here)
    gws.run()
    tw, gw = [], []
    tline = gline = ""
    for i in range(runs):
        order = (tws, gws) if i % 2 == 0 else (gws, tws)
        for ws in order:
            wall, line = ws.run()
            if ws is tws:
                tw.append(wall)
                tline = line
            else:
                gw.append(wall)
                gline = line
    t, g = statistics.median(tw), statistics.median(gw)
    verdict = sums.check(prog.name, reps, tline)
    good = verdict in ("ok", "new") and not gline.startswith("exit ")
    same = "same" if tline == gline else "differs"
    note = ""
    if not good:
        note = "  Tessera %s: %s / GT.M: %s" % (verdict, tline, gline)
    elif same != "same":
        note = "  (Tessera: %s / GT.M: %s)" % (tline, gline)
    print("%-15s %10s %10s %7.2f   %-7s (%d x %d, %d runs)%s" % (
        prog.name, run.fmt_time(t), run.fmt_time(g), g / t, same, reps,
        prog.per_rep, runs, note), flush=True)
    return good


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--install", action="store_true",
                    help="install GT.M (apt-get install fis-gtm) first")
    ap.add_argument("--build", default=os.path.join(run.ROOT, "build-bench"),
                    help="build directory with bin/tessera (default build-bench)")
    ap.add_argument("--runs", type=int, default=5,
                    help="counted runs of each (default 5)")
    ap.add_argument("--scale", type=float, default=1.0,
                    help="multiply every size by this factor")
    ap.add_argument("programs", nargs="*", help="programs to run (default all)")
    args = ap.parse_args()

    if args.install:
        install_gtm()
    dist = find_gtm()
    if dist is None:
        sys.exit("GT.M is not installed under %s (try --install)" % GTM_ROOT)

    names = {p.name: p for p in run.PROGRAMS}
    chosen = args.programs or PEER_PROGRAMS
    unknown = [n for n in chosen if n not in names or n not in PEER_PROGRAMS]
    if unknown:
        ap.error("not a peer program: " + ", ".join(unknown))

    sums = run.Checksums(False)
    tws = run.Workspace(os.path.abspath(args.build))
    gws = GtmWorkspace(dist)
    good = True
    print("%-15s %10s %10s %7s" % ("program", "Tessera", "GT.M", "ratio"))
    try:
        for name in chosen:
            prog = names[name]
            reps, runs = max(1, int(round(prog.reps * args.scale))), args.runs
            if name == "start-up":  # one short run: more of them for the median
                reps, runs = 1, max(runs, 21)
            good &= compare(prog, reps, runs, tws, gws, sums)
    finally:
        tws.close()
        gws.close()
    print("ratio = GT.M time / Tessera time (whole-process wall medians, GT.M %s)"
          % os.path.basename(dist))
    if not good:
        print("a run failed or Tessera's checksum did not match")
        sys.exit(1)


if __name__ == "__main__":
    main()
