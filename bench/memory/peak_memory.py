#!/usr/bin/env python3
"""Peak resident memory (VmHWM) after a fixed time of drift-lin, drift-cor and
drift-ls next to Debian's clasp, on every instance of the shared set with more
than 200,000 clauses and on a generated instance of one hard clause over
100,000 variables and 100,000 soft units.

Usage: peak_memory.py --build DIR [--before DIR] [--instances DIR] [--seconds S] [--clasp PATH]

Compressed instances are decompressed first and every program reads the same
plain file (clasp reads plain files in the "p wcnf" form only). Each program
runs alone; VmHWM is read from /proc after S seconds (or at the end of a
shorter run), then the program is stopped. Printed per instance: clauses,
literals, the peak of each program in MB, bytes per clause and per literal of
drift-lin, the ratio of each drift program to clasp, and the share of drift-lin's
peak taken by the local search (drift-ls's peak) and by the SAT-based side
(the rest). With --before, the same programs of a second build run in the
same pass and a second line per instance gives their peaks and the ratios of
this build to that one.
"""
import argparse
import csv
import os
import subprocess
import sys
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "tools"))
sys.path.insert(0, os.path.join(ROOT, "bench", "localsearch"))
from check_answer import open_text  # noqa: E402
from bench import peak_rss_kb  # noqa: E402
MIN_CLAUSES = 200000


def plain_copy(path, folder):
    if not path.endswith((".xz", ".gz")):
        return path
    out = os.path.join(folder, os.path.basename(path).rsplit(".", 1)[0])
    if not os.path.exists(out):
        with open_text(path) as f, open(out, "w") as g:
            for chunk in iter(lambda: f.read(1 << 20), ""):
                g.write(chunk)
    return out


def counts(path):
    clauses = literals = 0
    with open(path) as f:
        for line in f:
            if not line.strip() or line[0] in "cp":
                continue
            clauses += 1
            literals += len(line.split()) - 2
    return clauses, literals


def long_clause_instance(folder, n=100000):
    path = os.path.join(folder, "long_clause_%d.wcnf" % n)
    if not os.path.exists(path):
        with open(path, "w") as f:
            f.write("p wcnf %d %d %d\n" % (n, n + 1, n + 1))
            f.write("%d %s 0\n" % (n + 1, " ".join(str(i) for i in range(1, n + 1))))
            f.write("".join("1 -%d 0\n" % i for i in range(1, n + 1)))
    return path


def peak_kb(command, seconds):
    proc = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    peak = 0
    end = time.time() + seconds
    while time.time() < end and proc.poll() is None:
        peak = max(peak, peak_rss_kb(proc.pid))
        time.sleep(0.05)
    if proc.poll() is None:
        proc.kill()
    proc.wait()
    return peak


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--instances", default=os.path.join(ROOT, "..", "shared", "instances"))
    ap.add_argument("--seconds", type=float, default=10)
    ap.add_argument("--clasp", default="/usr/bin/clasp")
    ap.add_argument("--before", help="a second build to compare with, run in the same pass")
    ap.add_argument("--no-long", action="store_true", help="leave the long-clause instance out")
    ap.add_argument("--work", default=os.path.join(tempfile.gettempdir(), "drift_peak_memory"))
    args = ap.parse_args()
    os.makedirs(args.work, exist_ok=True)
    chosen = []
    with open(os.path.join(args.instances, "manifest.csv")) as f:
        for row in csv.DictReader(f):
            if int(row["nclauses"]) > MIN_CLAUSES and row["format"].startswith("wcnf-old"):
                chosen.append(os.path.join(args.instances, row["path"]))
    files = [plain_copy(p, args.work) for p in chosen]
    if not args.no_long:
        files.append(long_clause_instance(args.work))
    programs = ["drift-lin", "drift-cor", "drift-ls"]
    print("%-28s %8s %9s | %8s %8s %8s %8s | %7s %7s | %5s %5s %5s | %5s %5s" %
          ("instance", "clauses", "literals", "lin MB", "cor MB", "ls MB", "clasp MB",
           "B/cl", "B/lit", "lin/c", "cor/c", "ls/c", "ls%", "sat%"))
    for path in files:
        clauses, literals = counts(path)
        kb = {p: peak_kb([os.path.join(args.build, p), path], args.seconds) for p in programs}
        kb["clasp"] = peak_kb([args.clasp, path], args.seconds)
        lin = kb["drift-lin"] * 1024.0
        print("%-28s %8d %9d | %8.1f %8.1f %8.1f %8.1f | %7.1f %7.1f | %5.2f %5.2f %5.2f | %4.0f%% %4.0f%%" %
              (os.path.basename(path)[:28], clauses, literals, kb["drift-lin"] / 1024, kb["drift-cor"] / 1024,
               kb["drift-ls"] / 1024, kb["clasp"] / 1024, lin / clauses, lin / literals,
               kb["drift-lin"] / kb["clasp"], kb["drift-cor"] / kb["clasp"], kb["drift-ls"] / kb["clasp"],
               100.0 * kb["drift-ls"] / kb["drift-lin"], 100.0 * (kb["drift-lin"] - kb["drift-ls"]) / kb["drift-lin"]),
              flush=True)
        if args.before:
            old = {p: peak_kb([os.path.join(args.before, p), path], args.seconds) for p in programs}
            print("%-28s %18s | %8.1f %8.1f %8.1f %8s | after/before %5.2f %5.2f %5.2f | before/clasp %5.2f %5.2f %5.2f" %
                  ("  before", "", old["drift-lin"] / 1024, old["drift-cor"] / 1024, old["drift-ls"] / 1024, "",
                   kb["drift-lin"] / old["drift-lin"], kb["drift-cor"] / old["drift-cor"],
                   kb["drift-ls"] / old["drift-ls"], old["drift-lin"] / kb["clasp"],
                   old["drift-cor"] / kb["clasp"], old["drift-ls"] / kb["clasp"]), flush=True)


if __name__ == "__main__":
    sys.exit(main())
