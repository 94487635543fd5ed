#!/usr/bin/env python3
"""Times variants of kestrel (builds and option sets) side by side.

Usage: bench/kestrel/variants.py [--timeout SECONDS] NAME=COMMAND ... -- DIR_OR_FILES ...
  e.g. variants.py before=/tmp/kestrel-before "now=build/kestrel" \\
                   "notarget=build/kestrel -no-target" -- ../shared/instances/cnf

Each COMMAND is split on spaces; the instance path is appended. All variants
of an instance start at the same moment (keep them at four or fewer). SAT
answers are checked against the clauses, and answers that disagree are
reported. Printed: answer and CPU seconds per instance and variant, then
solved count and PAR-2 (unsolved counted as twice the timeout) per variant,
and each variant's PAR-2 as a ratio of the first one's.
"""
import os
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from check_model import read_cnf, model_satisfies  # noqa: E402
from run import parse_v_lines, run_one  # noqa: E402


def main():
    args = sys.argv[1:]
    timeout = 60.0
    if args[:1] == ["--timeout"]:
        timeout = float(args[1])
        args = args[2:]
    if "--" not in args:
        sys.exit(__doc__)
    cut = args.index("--")
    variants = [a.split("=", 1) for a in args[:cut]]
    files = []
    for item in args[cut + 1:]:
        if os.path.isdir(item):
            files += sorted(os.path.join(item, f) for f in os.listdir(item))
        else:
            files.append(item)
    names = [n for n, _ in variants]
    par2 = {n: 0.0 for n in names}
    solved = {n: 0 for n in names}
    problems = 0
    print("%-34s" % "instance" + "".join("%16s" % n for n in names))
    for path in files:
        _, clauses = read_cnf(path)
        deadline = time.monotonic() + timeout
        outs = {n: {} for n in names}
        threads = [threading.Thread(target=run_one, args=(cmd.split() + [path], deadline, outs[n]))
                   for n, cmd in variants]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        row = "%-34s" % os.path.basename(path)[:34]
        verdicts = set()
        for n in names:
            o = outs[n]
            answer = "TIMEOUT" if o["code"] is None else {10: "SAT", 20: "UNSAT"}.get(o["code"], "ERROR")
            if answer == "SAT" and not model_satisfies(clauses, parse_v_lines(o["text"])):
                answer = "BADMODEL"
                problems += 1
            if answer in ("SAT", "UNSAT"):
                verdicts.add(answer)
                solved[n] += 1
                par2[n] += o["cpu"]
            else:
                par2[n] += 2 * timeout
            row += "%16s" % ("%s %.2f" % (answer, o["cpu"] if o["code"] is not None else timeout))
        if len(verdicts) > 1:
            row += "  DISAGREEMENT"
            problems += 1
        print(row, flush=True)
    print()
    for n in names:
        ratio = par2[n] / par2[names[0]] if par2[names[0]] > 0 else float("nan")
        print("%-10s solved %2d/%d  PAR-2 %9.2f s  ratio to %s %.3f" % (n, solved[n], len(files), par2[n],
                                                                       names[0], ratio))
    if problems:
        print("%d verification problem(s)" % problems)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
