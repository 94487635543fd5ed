#!/usr/bin/env python3
"""Benchmark of build/kestrel against Debian's minisat and cadical, and
optionally against a second kestrel program (an earlier build).

Usage: bench/kestrel/run.py [--timeout SECONDS] [--kestrel PATH] [--baseline PATH]
                            [DIR_OR_FILES ...]
  defaults: timeout 60 s, kestrel at build/kestrel, instances: every .cnf file
  of ../shared/instances/cnf (both paths from the repository root).
  --baseline PATH adds the kestrel program at PATH as "before".

A problem X.cnf may come with assumptions in X.assumptions (one list of
DIMACS literals ended by 0, as make_sat_side.py writes them): kestrel gets
the file as its second argument, minisat and cadical a copy of the CNF with
the assumptions appended as unit clauses.

For each instance the solvers start at the same moment, side by side
(one process each), so machine noise hits all of them alike. Every answer is
verified: a SAT answer's model is checked against the clauses and the
assumptions (check_model.py); UNSAT answers must not contradict a verified
SAT answer of another solver, and disagreements are reported. Printed per
instance: answer and CPU seconds (user + system) per solver, a timeout
counting as the limit; at the end: solved count, total time (unsolved counted
as the timeout) and PAR-2 (unsolved counted as twice the timeout) per solver,
kestrel's PAR-2 as a ratio of each other solver's, and kestrel's propagations
per second on the largest instance.
"""
import argparse
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from check_model import read_cnf, model_satisfies  # noqa: E402

REPO = os.path.dirname(os.path.dirname(HERE))
DEFAULT_DIR = os.path.join(REPO, "..", "shared", "instances", "cnf")


def parse_v_lines(text):
    lits = []
    for line in text.splitlines():
        if line.startswith("v "):
            lits += [int(t) for t in line.split()[1:]]
    return [l for l in lits if l != 0]


def assumptions_of(path):
    """The assumption file beside a problem, or None."""
    candidate = path[:-4] + ".assumptions" if path.endswith(".cnf") else None
    return candidate if candidate and os.path.exists(candidate) else None


def read_assumptions(path):
    with open(path) as f:
        return [int(t) for t in f.read().split() if t != "0"]


def with_assumption_units(cnf, assumptions, target):
    """Writes to `target` the CNF file `cnf` with the literals of the file
    `assumptions` appended as unit clauses (the header's count adjusted)."""
    units = read_assumptions(assumptions)
    with open(cnf) as src, open(target, "w") as dst:
        for line in src:
            if line.startswith("p cnf"):
                p = line.split()
                line = "p cnf %s %d\n" % (p[2], int(p[3]) + len(units))
            dst.write(line)
        dst.write("".join("%d 0\n" % u for u in units))


def solver_commands(kestrels, path, tmpdir):
    out = os.path.join(tmpdir, "minisat.out")
    assumptions = assumptions_of(path)
    plain = path
    if assumptions:
        plain = os.path.join(tmpdir, "with_units.cnf")
        with_assumption_units(path, assumptions, plain)
    cmds = {name: ([program, path] + ([assumptions] if assumptions else []), None)
            for name, program in kestrels.items()}
    cmds["minisat"] = (["minisat", "-verb=0", plain, out], out)
    cmds["cadical"] = (["cadical", "-q", plain], None)
    return cmds


def run_one(cmd, deadline, out):
    """Runs one solver until it exits or the deadline passes; fills `out` with
    (exit status or None on timeout, wall seconds, cpu seconds, stdout)."""
    start = time.monotonic()
    p = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    # At the limit: SIGINT (each solver then prints what it has), SIGKILL soon after.
    timer = threading.Timer(max(0.0, deadline - start), p.send_signal, args=(signal.SIGINT,))
    killer = threading.Timer(max(0.0, deadline - start) + 3, p.kill)
    timer.start()
    killer.start()
    text = p.stdout.read()
    _, status, usage = os.wait4(p.pid, 0)
    p.returncode = os.waitstatus_to_exitcode(status)
    wall = time.monotonic() - start
    timer.cancel()
    killer.cancel()
    timed_out = wall >= deadline - start - 0.01
    out.update(code=None if timed_out else p.returncode, wall=wall,
               cpu=usage.ru_utime + usage.ru_stime, text=text)


def run_instance(kestrels, path, timeout):
    with tempfile.TemporaryDirectory() as tmpdir:
        cmds = solver_commands(kestrels, path, tmpdir)
        deadline = time.monotonic() + timeout
        outs = {name: {} for name in cmds}
        threads = [threading.Thread(target=run_one, args=(cmd, deadline, outs[name]))
                   for name, (cmd, _) in cmds.items()]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        results = {}
        for name, o in outs.items():
            if o["code"] is None:
                results[name] = ("TIMEOUT", None, timeout, o["text"])
                continue
            answer = {10: "SAT", 20: "UNSAT"}.get(o["code"], "ERROR(%d)" % o["code"])
            model = None
            if answer == "SAT":
                if cmds[name][1]:
                    with open(cmds[name][1]) as f:
                        model = [int(t) for t in f.read().split()[1:] if t != "0"]
                else:
                    model = parse_v_lines(o["text"])
            results[name] = (answer, model, o["cpu"], o["text"])
    return results


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--timeout", type=float, default=60)
    ap.add_argument("--kestrel", default="build/kestrel")
    ap.add_argument("--baseline", "--kestrel-before", dest="baseline", help="a second kestrel program, reported as 'before'")
    ap.add_argument("inputs", nargs="*", default=[DEFAULT_DIR])
    args = ap.parse_args()
    kestrels = {"kestrel": args.kestrel}
    if args.baseline:
        kestrels["before"] = args.baseline
    for program in kestrels.values():
        if not os.access(program, os.X_OK):
            sys.exit("no kestrel program at %s (build it, or give --kestrel/--baseline PATH)" % program)
    files = []
    for item in args.inputs:
        if os.path.isdir(item):
            files += sorted(os.path.join(item, f) for f in os.listdir(item)
                            if f.endswith((".cnf", ".cnf.gz", ".cnf.xz")))
        else:
            files.append(item)
    names = list(kestrels) + ["minisat", "cadical"]
    totals = {n: [0.0, 0.0, 0] for n in names}  # total, par2, solved
    problems = 0
    largest = max(files, key=os.path.getsize)
    largest_rate = None
    print("%-48s" % "instance" + "".join("%18s" % n for n in names))
    for path in files:
        nvars, clauses = read_cnf(path)
        assumptions = assumptions_of(path)
        if assumptions:
            clauses += [[l] for l in read_assumptions(assumptions)]
        results = run_instance(kestrels, path, args.timeout)
        verdicts = set()
        row = "%-48s" % os.path.basename(path)[-48:]
        for n in names:
            answer, model, elapsed, out = results[n]
            if answer == "SAT" and not model_satisfies(clauses, model):
                answer = "BADMODEL"
                problems += 1
            if answer in ("SAT", "UNSAT"):
                verdicts.add(answer)
                totals[n][0] += elapsed
                totals[n][1] += elapsed
                totals[n][2] += 1
            else:
                totals[n][0] += args.timeout
                totals[n][1] += 2 * args.timeout
            row += "%18s" % ("%s %.2f" % (answer, elapsed))
            if n == "kestrel" and path == largest:
                for line in out.splitlines():
                    if line.startswith("c conflicts"):
                        largest_rate = line
        if len(verdicts) > 1:
            row += "  DISAGREEMENT"
            problems += 1
        print(row, flush=True)
    print()
    for n in names:
        total, par2, solved = totals[n]
        print("%-8s solved %2d/%d  total %8.2f s  PAR-2 %8.2f s" % (n, solved, len(files), total, par2))
    for n in names[1:]:
        if totals[n][1] > 0:
            print("kestrel PAR-2 / %s PAR-2: %.2f" % (n, totals["kestrel"][1] / totals[n][1]))
    print("largest instance %s: %s" % (os.path.basename(largest), largest_rate or "(no statistics)"))
    if problems:
        print("%d verification problem(s)" % problems)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
