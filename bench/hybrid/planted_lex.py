#!/usr/bin/env python3
"""Planted 3-SAT hard part with lexicographic soft units: an instance whose
hard clauses the local search finds hard to satisfy but a SAT solver does not.

Usage: planted_lex.py [--vars N] [--ratio R] [--softs M] [--levels L]
                      [--seed S] [--cnf] > FILE

A hidden random assignment is drawn; the hard part has round(R * N) random
3-clauses over distinct variables, each satisfied by the hidden assignment
(clauses that it falsifies are drawn again). The soft part has M unit
clauses on random variables with random signs (so about half of them
conflict with the hidden assignment), split evenly into L levels whose
weights are lexicographic: each level's weight is larger than the total
weight of all lower levels together. With --cnf only the hard clauses are
written, as a `p cnf` file (for the SAT solver alone).

The defaults (10,000 variables, ratio 3.5, 27,000 soft units in three
levels) are the instance on which the first feasible solution came late.
The same arguments give the same file.
"""
import argparse
import random
import sys


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--vars", type=int, default=10000)
    parser.add_argument("--ratio", type=float, default=3.5)
    parser.add_argument("--softs", type=int, default=27000)
    parser.add_argument("--levels", type=int, default=3)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--cnf", action="store_true", help="the hard clauses alone, as p cnf")
    args = parser.parse_args()
    if args.vars < 3 or args.levels < 1 or args.softs < 0:
        parser.error("need at least 3 variables, 1 level and no negative soft count")

    rng = random.Random(args.seed)
    n = args.vars
    hidden = [None] + [rng.random() < 0.5 for _ in range(n)]
    hard = []
    for _ in range(round(args.ratio * n)):
        while True:
            variables = rng.sample(range(1, n + 1), 3)
            clause = [v if rng.random() < 0.5 else -v for v in variables]
            if any((lit > 0) == hidden[abs(lit)] for lit in clause):
                break
        hard.append(clause)

    # Level k (0 the lowest) gets weight (1 + count of all lower levels'
    # weight) so that it outweighs them together.
    per_level = [args.softs // args.levels + (k < args.softs % args.levels) for k in range(args.levels)]
    weights = []
    below = 0
    for k in range(args.levels):
        weights.append(below + 1)
        below += per_level[k] * weights[k]
    softs = []
    for k in reversed(range(args.levels)):
        for _ in range(per_level[k]):
            v = rng.randint(1, n)
            softs.append((weights[k], v if rng.random() < 0.5 else -v))

    out = sys.stdout
    if args.cnf:
        out.write(f"p cnf {n} {len(hard)}\n")
        for clause in hard:
            out.write(" ".join(map(str, clause)) + " 0\n")
        return
    top = below + 1
    out.write(f"c planted lexicographic: vars {n} ratio {args.ratio} softs {args.softs} "
              f"levels {args.levels} seed {args.seed}\n")
    out.write(f"p wcnf {n} {len(hard) + len(softs)} {top}\n")
    for clause in hard:
        out.write(f"{top} " + " ".join(map(str, clause)) + " 0\n")
    for weight, lit in softs:
        out.write(f"{weight} {lit} 0\n")


if __name__ == "__main__":
    main()
