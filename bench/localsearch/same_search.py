#!/usr/bin/env python3
"""Checks that two builds run the same search: on every instance of a folder,
the test-only programs that stop after a fixed number of flips (drift-ls-steps,
and drift-lin-steps / drift-cor-steps with --hybrid) must print the same "o"
lines and the same final "v" and "s" lines in both builds.

Usage: same_search.py --before DIR --after DIR [--instances DIR] [--hybrid] [--jobs N]
"""
import argparse
import concurrent.futures
import os
import subprocess
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def answer_lines(program, instance, timeout):
    try:
        out = subprocess.run([program, instance], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                             timeout=timeout).stdout.decode(errors="replace")
    except subprocess.TimeoutExpired:
        return None
    return [line for line in out.splitlines() if line[:2] in ("o ", "v ", "s ")]


def instances_of(folder):
    found = []
    for base, _, files in os.walk(folder):
        for name in files:
            if name.endswith((".wcnf", ".cnf", ".gz", ".xz", ".bz2")):
                found.append(os.path.join(base, name))
    return sorted(found)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--before", required=True)
    ap.add_argument("--after", required=True)
    ap.add_argument("--instances", default=os.path.join(ROOT, "..", "shared", "instances"))
    ap.add_argument("--hybrid", action="store_true")
    ap.add_argument("--program", action="append", help="compare only these programs")
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--timeout", type=float, default=600)
    ap.add_argument("--skip", action="append", default=[], help="leave out instances whose path contains this")
    args = ap.parse_args()
    programs = ["drift-ls-steps"] + (["drift-lin-steps", "drift-cor-steps"] if args.hybrid else [])
    if args.program:
        programs = args.program
    chosen = [i for i in instances_of(args.instances) if not any(k in i for k in args.skip)]
    cases = [(p, i) for p in programs for i in chosen]

    def compare(case):
        program, instance = case
        a = answer_lines(os.path.join(args.before, program), instance, args.timeout)
        b = answer_lines(os.path.join(args.after, program), instance, args.timeout)
        return program, instance, a, b

    differ = 0
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for program, instance, a, b in pool.map(compare, cases):
            name = os.path.relpath(instance, args.instances)
            if a is None or b is None:
                status = "timeout"
                differ += 1
            elif a != b:
                status = "DIFFERENT"
                differ += 1
            else:
                o = [l for l in a if l.startswith("o ")]
                status = "same (%d o lines, last %s)" % (len(o), o[-1] if o else "-")
            print("%-16s %-70s %s" % (program, name, status), flush=True)
    print("%d of %d runs differ" % (differ, len(cases)))
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
