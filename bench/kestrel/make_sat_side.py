#!/usr/bin/env python3
"""Generates the SAT side's own problems: the SAT calls drift-lin makes on the
shared MaxSAT instances, as CNF files with assumption files, for run.py.

Usage (from the repository root, after a build with -DDRIFT_BENCH=ON):
  bench/kestrel/make_sat_side.py [--out DIR] [--instances DIR] [--seconds S]
      [--jobs N] [--min SECONDS] [--max SECONDS] [--list FILE]
  defaults: out /tmp/drift-sat-side, instances ../shared/instances (its
  manifest.csv gives the best known costs), drift-lin runs of 10 s, 4 jobs,
  the window 0.05 to 30 s.

For every instance of the manifest's MaxSAT families (1000 to 300000
clauses, at most 20000 soft clauses) it
1. runs build/drift-lin for S seconds and keeps the model it prints;
2. runs build/sat_side_calls (sat_side_calls.cc tells what each file is):
   the bound below the best known cost B (the proof of optimality when B is
   optimal), below B plus 1 %, 5 % and 20 % and below the cost of the run's
   model (the linear search's calls on the way down), the core call (every
   relaxation literal false), and two improvement calls (the bound below the
   run's model's cost, half of its values assumed);
3. times Debian's cadical on each (the assumptions appended as unit
   clauses), up to N at a time, and keeps the files that it solves within
   the window, at most two of an instance (--per-instance): the slowest
   call of each kind, then the slowest others; the rest are deleted.
The kept problems are listed in DIR/list.txt (and in FILE with --list), one
line each: "NAME KIND CADICAL_SECONDS ANSWER". The files are large (about
100 MB together) and are not kept in the repository;
bench/kestrel/sat_side/list.txt lists the set as generated on main at 5e670fa
(54 problems from 30 instances: 38 bound, 5 core and 11 improvement calls;
the drift-lin runs decide which costs the improvement calls and the last
bound take, and the machine's load which calls fall inside the window, so
another generation may differ a little). Then, to time kestrel against an earlier build, minisat and cadical:
  bench/kestrel/run.py --timeout 60 --baseline OLD/kestrel /tmp/drift-sat-side
"""
import argparse
import concurrent.futures
import csv
import os
import re
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
from run import with_assumption_units  # noqa: E402

MIN_CLAUSES = 1000  # smaller instances give calls that every solver answers at once
MAX_CLAUSES = 300000
MAX_SOFT = 20000
SAMPLES = 2


def chosen_instances(root):
    """(path, best known cost) of the MaxSAT instances worth writing calls of;
    one file of each instance (the first format listed)."""
    seen = set()
    out = []
    with open(os.path.join(root, "manifest.csv")) as f:
        for row in csv.DictReader(f):
            if row["family"].startswith("cnf") or not row["best_known_cost"].isdigit():
                continue
            if not MIN_CLAUSES <= int(row["nclauses"]) <= MAX_CLAUSES or int(row["nsoft"]) > MAX_SOFT:
                continue
            stem = re.sub(r"(\.new)?\.wcnf(\.gz|\.xz)?$", "", row["path"])
            if stem in seen:
                continue
            seen.add(stem)
            out.append((os.path.join(root, row["path"]), int(row["best_known_cost"])))
    return out


def bounds_of(best, run_cost):
    """The costs to bound below: the best known B, B plus 1 %, 5 % and 20 %
    (at least 1, 2 and 3 more), and the cost of the run's model."""
    costs = {best, best + max(1, -(-best // 100)), best + max(2, -(-best // 20)), best + max(3, -(-best // 5))}
    if run_cost is not None:
        costs.add(run_cost)
    return sorted(c for c in costs if c > 0)


def write_calls(path, best, out, seconds):
    name = os.path.basename(re.sub(r"\.wcnf(\.gz|\.xz)?$", "", path))
    run_out = os.path.join(out, name + ".run")
    with open(run_out, "w") as f:
        subprocess.run([os.path.join(REPO, "build/drift-lin"), "-t", str(seconds), path], stdout=f,
                       stderr=subprocess.DEVNULL)
    cmd = [os.path.join(REPO, "build/sat_side_calls"), path, out, "--name", name, "--samples", str(SAMPLES)]
    with open(run_out) as f:
        lines = f.read().splitlines()
    costs = [int(line.split()[1]) for line in lines if line.startswith("o ")]
    for c in bounds_of(best, costs[-1] if costs else None):
        cmd += ["--below", str(c)]
    if any(line.startswith("v ") for line in lines):
        cmd += ["--model", run_out]
    done = subprocess.run(cmd, capture_output=True, text=True)
    os.remove(run_out)
    if done.returncode != 0:
        print("  %s: sat_side_calls failed (exit %d): %s" % (name, done.returncode, done.stderr.strip()))
    text = done.stdout
    calls = []
    for line in text.splitlines():
        m = re.match(r"wrote (\S+) kind (\S+)", line)
        if m:
            calls.append((m.group(1), m.group(2)))
        else:
            print("  %s: %s" % (name, line))
    return calls


def time_cadical(cnf, limit):
    assumptions = cnf[:-4] + ".assumptions"
    target = cnf
    if os.path.exists(assumptions):
        target = cnf + ".units"
        with_assumption_units(cnf, assumptions, target)
    start = time.monotonic()
    try:
        p = subprocess.run(["cadical", "-q", "-t", str(int(limit) + 1), target], stdout=subprocess.DEVNULL,
                           timeout=limit + 5)
        code = p.returncode
    except subprocess.TimeoutExpired:
        code = None
    seconds = time.monotonic() - start
    if target != cnf:
        os.remove(target)
    answer = {10: "SAT", 20: "UNSAT"}.get(code, "UNKNOWN")
    return seconds, answer


def select(kept, per_instance):
    """Of the kept lines ("NAME KIND SECONDS ANSWER"), at most `per_instance`
    of each instance: the slowest call of each kind (bound, core,
    improvement) first, then the slowest of the rest."""
    by_instance = {}
    for line in kept:
        name, kind = line.split()[:2]
        by_instance.setdefault(name[:-len(kind) - 1], []).append(line)
    chosen = []
    for lines in by_instance.values():
        lines.sort(key=lambda l: -float(l.split()[2]))
        firsts, seen = [], set()
        for line in lines:
            group = re.sub(r"[-\d]+$", "", line.split()[1])
            if group not in seen:
                seen.add(group)
                firsts.append(line)
        rest = [l for l in lines if l not in firsts]
        chosen += (firsts + rest)[:per_instance]
    return sorted(chosen)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", default="/tmp/drift-sat-side")
    ap.add_argument("--instances", default=os.path.join(REPO, "..", "shared", "instances"))
    ap.add_argument("--seconds", type=float, default=10)
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--min", type=float, default=0.05)
    ap.add_argument("--max", type=float, default=30)
    ap.add_argument("--per-instance", type=int, default=2)
    ap.add_argument("--list")
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    instances = chosen_instances(args.instances)
    calls = []
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for found in pool.map(lambda i: write_calls(i[0], i[1], args.out, args.seconds), instances):
            calls += found
    print("%d calls written from %d instances" % (len(calls), len(instances)))
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        timed = list(pool.map(lambda c: time_cadical(c[0], args.max), calls))
    within = []  # solved by cadical within the window
    tally = {}  # per kind of call: kept, faster than the window, unsolved in it
    for (cnf, kind), (seconds, answer) in zip(calls, timed):
        name = os.path.basename(cnf)[:-4]
        group = re.sub(r"[-\d]+$", "", kind)
        counts = tally.setdefault(group, [0, 0, 0])
        if answer != "UNKNOWN" and args.min <= seconds <= args.max:
            within.append("%s %s %.2f %s" % (name, kind, seconds, answer))
            counts[0] += 1
        else:
            counts[1 if answer != "UNKNOWN" and seconds < args.min else 2] += 1
            os.remove(cnf)
            if os.path.exists(cnf[:-4] + ".assumptions"):
                os.remove(cnf[:-4] + ".assumptions")
    kept = set(select(within, args.per_instance))
    for line in within:
        if line not in kept:
            name = line.split()[0]
            os.remove(os.path.join(args.out, name + ".cnf"))
            if os.path.exists(os.path.join(args.out, name + ".assumptions")):
                os.remove(os.path.join(args.out, name + ".assumptions"))
    kept = sorted(kept)
    for target in [os.path.join(args.out, "list.txt")] + ([args.list] if args.list else []):
        with open(target, "w") as f:
            f.write("\n".join(kept) + "\n")
    for group, (k, fast, slow) in sorted(tally.items()):
        print("%-8s calls: %3d within the window, %3d faster, %3d unsolved" % (group, k, fast, slow))
    print("%d kept (cadical %.2f-%.0f s, at most %d of an instance), listed in %s" % (
        len(kept), args.min, args.max, args.per_instance, os.path.join(args.out, "list.txt")))


if __name__ == "__main__":
    main()
