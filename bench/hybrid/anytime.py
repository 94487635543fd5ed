#!/usr/bin/env python3
"""Anytime score of drift-lin, drift-cor and drift-ls side by side.

Usage: anytime.py [--build DIR] [--instances DIR] [--limit SECONDS]
                  [--marks 10,60] [--jobs N] [--programs drift-lin,drift-cor,drift-ls]
                  [--only SUBSTRING]

Runs every program on every WCNF instance listed in the instances' manifest.csv,
stops it with SIGTERM at the time limit, checks each final answer with
tests/tools/check_answer.py, and records when each o line appeared. The score of
an instance at a time mark is the MaxSAT Evaluation's (best known + 1) / (cost + 1)
for the last o line before the mark (the final, checked answer at the limit),
0 without a solution or with a wrong answer, where the best known cost is the
lower of the manifest's and the best checked cost any program of this run found
(as the Evaluation counts every entrant's solutions). Prints one row per
instance and the averages per program and mark, over all, unweighted and
weighted instances, and how often a program beat the manifest's cost.
"""
import argparse
import concurrent.futures
import csv
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CHECKER = os.path.join(ROOT, "tests", "tools", "check_answer.py")


def run_one(program, instance, limit):
    """Runs one program; returns (list of (seconds, cost), final cost or None, ok, note)."""
    start = time.monotonic()
    proc = subprocess.Popen([program, instance], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            text=True, bufsize=1)
    timeline, lines = [], []
    def stop():
        if proc.poll() is None:
            proc.send_signal(signal.SIGTERM)

    timer = threading.Timer(limit, stop)
    timer.start()
    kill_timer = threading.Timer(limit + 10, proc.kill)
    kill_timer.start()
    for line in proc.stdout:
        lines.append(line)
        if line.startswith("o "):
            timeline.append((time.monotonic() - start, int(line.split()[1])))
    status = proc.wait()
    timer.cancel()
    kill_timer.cancel()
    with tempfile.NamedTemporaryFile("w", delete=False) as f:
        f.write("".join(lines))
        out_path = f.name
    check = subprocess.run([sys.executable, CHECKER, instance, out_path, str(status)],
                           capture_output=True, text=True)
    os.unlink(out_path)
    ok = check.returncode == 0
    final = timeline[-1][1] if timeline else None
    return timeline, final, ok, check.stdout.strip()


def score(best_known, cost):
    if cost is None:
        return 0.0
    return (best_known + 1) / (cost + 1)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--instances", default=os.path.join(ROOT, "..", "shared", "instances"))
    parser.add_argument("--limit", type=float, default=60)
    parser.add_argument("--marks", default="10,60")
    parser.add_argument("--jobs", type=int, default=max(1, (os.cpu_count() or 2) - 1))
    parser.add_argument("--programs", default="drift-lin,drift-cor,drift-ls")
    parser.add_argument("--only", default="")
    args = parser.parse_args()
    marks = [float(m) for m in args.marks.split(",")]
    programs = args.programs.split(",")
    with open(os.path.join(args.instances, "manifest.csv")) as f:
        rows = [r for r in csv.DictReader(f) if r["format"].startswith("wcnf") and args.only in r["path"]]
    rows = [r for r in rows if r["best_known_cost"] not in ("", "UNSAT_HARD")]

    jobs = {}
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for r in rows:
            for p in programs:
                path = os.path.join(args.instances, r["path"])
                jobs[(r["path"], p)] = pool.submit(run_one, os.path.join(args.build, p), path, args.limit)
    results = {k: v.result() for k, v in jobs.items()}

    found = {}
    for r in rows:
        costs = [results[(r["path"], p)][1] for p in programs if results[(r["path"], p)][2]]
        costs = [c for c in costs if c is not None]
        found[r["path"]] = min([int(r["best_known_cost"])] + costs)
    beat = {p: sum(1 for r in rows if results[(r["path"], p)][2] and results[(r["path"], p)][1] is not None
                   and results[(r["path"], p)][1] < int(r["best_known_cost"])) for p in programs}

    totals = {(p, m, kind): [] for p in programs for m in marks for kind in ("all", "unweighted", "weighted")}
    header = "instance".ljust(46) + "best".rjust(12) + "".join(f"{p}@{int(m)}".rjust(18) for p in programs for m in marks)
    print(header)
    wrong = []
    for r in rows:
        cells = []
        for p in programs:
            timeline, final, ok, note = results[(r["path"], p)]
            if not ok:
                wrong.append(f"{p} {r['path']}: {note}")
            for m in marks:
                before = [c for t, c in timeline if t <= m]
                cost = final if m >= args.limit else (before[-1] if before else None)
                s = score(found[r["path"]], cost) if ok else 0.0
                kind = "weighted" if r["weighted"] == "1" else "unweighted"
                totals[(p, m, "all")].append(s)
                totals[(p, m, kind)].append(s)
                cells.append(f"{'-' if cost is None else cost}({s:.3f})".rjust(18))
        print(r["path"].ljust(46) + str(found[r["path"]]).rjust(12) + "".join(cells))
    print()
    for kind in ("all", "unweighted", "weighted"):
        line = f"mean score, {kind} ({len(totals[(programs[0], marks[0], kind)])} instances)".ljust(58)
        for p in programs:
            for m in marks:
                vals = totals[(p, m, kind)]
                line += f"{(sum(vals) / len(vals)) if vals else 0:.3f}".rjust(18)
        print(line)
    print("beat the manifest's best known cost: " + ", ".join(f"{p} {beat[p]}" for p in programs))
    if wrong:
        print("\nWRONG ANSWERS:")
        print("\n".join(wrong))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
