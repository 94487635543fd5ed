#!/usr/bin/env python3
"""Differential fuzzing of whole runs of drift-lin and drift-cor.

Usage: differential.py BUILD_DIR [--seed S] [--count N] [--jobs J] [--keep DIR]
                       [--programs drift-lin-quick,drift-cor-quick] [--threads T]

Draws N random small instances (case i of seed S is the same on every
machine): unweighted and weighted (weights up to 2^62), in the "p wcnf"
format, the header-less format with "h" lines and now and then "p cnf" or a
header without a top weight; some with unsatisfiable hard clauses, empty
clauses, repeated literals, tautologies and unused variables, now and then a
header that declares a huge variable count (up to 2^31 - 17, the answer
then lists the variables used) or a file cut short or grown by clause lines
(then exactly the reader's error line and status 255 are right). Each program
runs on each instance and is stopped by SIGTERM at a moment drawn between
0.01 and 2 seconds after its banner line (log-uniformly, so that set-up,
first solutions and the search are all hit often), unless it ends by itself.
With --threads T every run has T workers (--threads T).
Its answer is judged by tests/tools/check_answer.py against the optimum
found here by enumeration: a cost below the optimum, a falsified hard
clause, an "o" line that does not improve, a "v" line that does not match
the last "o", a wrong proof (OPTIMUM FOUND of a cost that is not optimal,
UNSATISFIABLE for satisfiable hard clauses or without exit status 20, a
"v" line with it), a malformed report, a report without exactly one "s"
line, a wrong exit status, anything on standard error (a sanitizer report)
or no exit within REPORT_LIMIT seconds of the signal is a failure. Prints one line per failure (the instance and
the output are kept under --keep) and one summary line; exits 1 on failures.
"""
import argparse
import concurrent.futures
import math
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
import check_answer  # noqa: E402
from processes import stop  # noqa: E402

PROGRAMS = ["drift-lin", "drift-cor"]
STOP_MIN, STOP_MAX = 0.01, 2.0  # seconds after the banner
BANNER_LIMIT = 10.0   # seconds allowed until the banner line
REPORT_LIMIT = 10.0   # seconds allowed between the signal and the end of the process
MAX_VARS = 12         # enumeration stays cheap
BIG = 1 << 62
MAX_SOFT_SUM = (1 << 63) - 2  # the most the soft weights of an instance may sum to


HUGE_COUNTS = [100_000_000, 2_000_000_000, (1 << 31) - 17]


def draw_instance(rng):
    """Returns the text of a random instance and, for a file cut short or
    grown, the end of the error line it must get (after "c error: PATH")."""
    nvars = rng.randint(1, MAX_VARS)
    used = rng.randint(1, nvars) if rng.random() < 0.3 else nvars  # the rest unused

    def clause(min_len=0):
        length = rng.choice([0, 1, 1, 2, 2, 3, 3, 4]) if min_len == 0 else rng.randint(min_len, 4)
        lits = [rng.choice([-1, 1]) * rng.randint(1, used) for _ in range(length)]
        if lits and rng.random() < 0.1:
            lits.append(rng.choice(lits))  # a repeated literal
        if lits and rng.random() < 0.05:
            lits.append(-rng.choice(lits))  # a tautology
        rng.shuffle(lits)
        return lits

    hard = [clause(1) for _ in range(rng.randint(0, nvars))]
    if rng.random() < 0.08:
        v = rng.randint(1, used)
        hard += [[v], [-v]]  # unsatisfiable hard clauses
    if rng.random() < 0.03:
        hard.append([])  # an empty hard clause
    nsoft = rng.randint(1, 3 * nvars)
    soft_lits = [clause() for _ in range(nsoft)]

    kind = rng.random()
    if kind < 0.4:  # unweighted: one common weight
        w = rng.choice([1, 1, 1, 2, 7, BIG]) if rng.random() < 0.9 else rng.randint(1, BIG)
        weights = [min(w, MAX_SOFT_SUM // nsoft)] * nsoft
    elif kind < 0.7:  # small weights
        weights = [rng.randint(1, 20) for _ in range(nsoft)]
    else:  # large weights, summing to at most 2^63 - 2^62 / nsoft
        weights = [rng.randint(1, BIG // nsoft) for _ in range(nsoft)]
        if rng.random() < 0.3:
            weights[0] = BIG
    soft = list(zip(weights, soft_lits))
    top = sum(weights) + 1

    def line(prefix, lits):
        return " ".join([prefix] + [str(l) for l in lits] + ["0"])

    form = rng.random()
    out = []
    if rng.random() < 0.2:
        out.append("c random instance")
    header_line = len(out) + 1
    declared = nvars if rng.random() < 0.9 else rng.choice(HUGE_COUNTS)
    if form < 0.5 or (form < 0.6 and hard):
        # "p wcnf" with a top weight; the declared variable count may exceed the used ones
        top_word = top if rng.random() < 0.8 else rng.randint(top, (1 << 63) - 1)
        out.append(f"p wcnf {declared} {len(hard) + nsoft} {top_word}")
        items = [(top_word, c) for c in hard] + soft
        rng.shuffle(items)
        out += [line(str(w), c) for w, c in items]
    elif form < 0.6:
        # no hard clauses: "p cnf" (weight 1 each) or "p wcnf" without a top weight
        if rng.random() < 0.5:
            out.append(f"p cnf {declared} {nsoft}")
            out += [line("", c).lstrip() for _, c in soft]
        else:
            out.append(f"p wcnf {declared} {nsoft}")
            out += [line(str(w), c) for w, c in soft]
    else:
        items = [("h", c) for c in hard] + [(str(w), c) for w, c in soft]
        rng.shuffle(items)
        out += [line(p, c) for p, c in items]
        return "\n".join(out) + "\n", None
    error = None
    clause_lines = len(out) - header_line
    if rng.random() < 0.06:  # cut short
        kept = rng.randint(0, clause_lines - 1)
        out = out[:header_line + kept]
        error = f":{header_line}: fewer clause lines than the header declares ({clause_lines}), only {kept}"
    elif rng.random() < 0.03:  # a clause line more than declared
        out.append(out[-1])
        error = f":{len(out)}: more clause lines than the header declares ({clause_lines})"
    return "\n".join(out) + "\n", error


def run_one(program, path, stop_after, workdir, threads=1):
    """Runs, stops, returns (exit status, stdout, stderr, problem or None)."""
    out_path = os.path.join(workdir, os.path.basename(program) + ".out")
    err_path = out_path + ".err"
    with open(out_path, "wb") as out, open(err_path, "wb") as err:
        options = ["--threads", str(threads)] if threads > 1 else []
        proc = subprocess.Popen([program, *options, path], stdout=out, stderr=err)
        problem = None
        start = time.monotonic()
        while os.path.getsize(out_path) == 0 and proc.poll() is None:
            if time.monotonic() - start > BANNER_LIMIT:
                problem = "no banner line"
                break
            time.sleep(0.001)
        try:
            proc.wait(timeout=stop_after)
        except subprocess.TimeoutExpired:
            if not stop(proc, REPORT_LIMIT):
                problem = f"no exit within {REPORT_LIMIT} s of SIGTERM"
    with open(out_path, "r", errors="replace") as f:
        output = f.read()
    with open(err_path, "r", errors="replace") as f:
        errors = f.read()
    return proc.returncode, output, errors, problem


def run_case(build, seed, index, keep, programs=PROGRAMS, threads=1):
    rng = random.Random(f"{seed}:{index}")
    text, error = draw_instance(rng)
    failures = []
    workdir = tempfile.mkdtemp(prefix="drift-diff-")
    try:
        path = os.path.join(workdir, "instance.wcnf")
        with open(path, "w") as f:
            f.write(text)
        inst = check_answer.read_instance(path)
        optimum = None if error else check_answer.brute_optimum(inst)
        for name in programs:
            stop_after = math.exp(rng.uniform(math.log(STOP_MIN), math.log(STOP_MAX)))
            status, output, errors, problem = run_one(os.path.join(build, name), path, stop_after, workdir, threads)
            if problem is None and errors:
                problem = "standard error: " + errors.strip().splitlines()[0]
            if problem is None and error:
                lines = output.splitlines()
                if status != 255 or lines[-1:] != ["c error: " + path + error]:
                    problem = f"status {status}, last line {lines[-1:]}, expected the error {error!r}"
            elif problem is None:
                problem = check_answer.check(inst, output, status, optimum, optimum is None)
            if problem is None and not error:  # every run here ends with a final report
                status_lines = sum(line.startswith("s ") for line in output.splitlines())
                if status_lines != 1:
                    problem = f"{status_lines} status lines, expected one"
            if problem is not None:
                failures.append(f"case {index} {name} (stop {stop_after:.3f} s, status {status}): {problem}")
                if keep:
                    dest = os.path.join(keep, f"{seed}-{index}-{name}")
                    os.makedirs(dest, exist_ok=True)
                    shutil.copy(path, dest)
                    for suffix, content in ((".out", output), (".err", errors)):
                        with open(os.path.join(dest, name + suffix), "w") as f:
                            f.write(content)
        return failures, optimum is None and not error
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


def main(argv):
    parser = argparse.ArgumentParser(description="Differential fuzzing of drift-lin and drift-cor.")
    parser.add_argument("build", help="build directory holding drift-lin and drift-cor")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--count", type=int, default=100)
    parser.add_argument("--jobs", type=int, default=2, help="cases run at once")
    parser.add_argument("--keep", help="directory for the instances and outputs of failures")
    parser.add_argument("--programs", default=",".join(PROGRAMS),
                        help="comma-separated programs of the build to run (the test builds "
                             "drift-lin-quick and drift-cor-quick improve every few thousand steps)")
    parser.add_argument("--threads", type=int, default=1, help="workers of every run (--threads)")
    args = parser.parse_args(argv[1:])
    programs = args.programs.split(",")
    for name in programs:
        if not os.path.exists(os.path.join(args.build, name)):
            print(f"differential: {name} is missing in {args.build}")
            return 1
    started = time.monotonic()
    failures, unsat = [], 0
    with concurrent.futures.ProcessPoolExecutor(max_workers=args.jobs) as pool:
        futures = [pool.submit(run_case, args.build, args.seed, i, args.keep, programs, args.threads) for i in range(args.count)]
        for future in concurrent.futures.as_completed(futures):
            case_failures, case_unsat = future.result()
            unsat += case_unsat
            for f in case_failures:
                print("FAIL: " + f, flush=True)
            failures += case_failures
    threads = f", {args.threads} threads" if args.threads > 1 else ""
    print(f"differential: seed {args.seed}{threads}, {args.count} cases ({unsat} with unsatisfiable hard clauses), "
          f"{len(programs) * args.count} runs, {len(failures)} failures, {time.monotonic() - started:.0f} s")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
