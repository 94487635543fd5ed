#!/usr/bin/env python3
"""Writes extra CNF instances of the kinds of the shared CNF set: random
3-SAT at the satisfiability threshold (ratio 4.26) and random-graph
colouring. Seeds are fixed, so the set is the same on every run.

Usage: bench/kestrel/gen_cnf.py OUTPUT_DIR
"""
import os
import random
import sys

RATIO = 4.26
RANDOM3 = [(n, seed) for n in (230, 250, 265, 280) for seed in (11, 12)]
COLOURING = [(150, 12.0, 5, 21), (125, 11.0, 5, 23), (200, 8.7, 4, 22), (180, 9.0, 4, 24)]


def write(path, comment, nvars, clauses):
    with open(path, "w") as f:
        f.write("c %s\np cnf %d %d\n" % (comment, nvars, len(clauses)))
        for c in clauses:
            f.write(" ".join(map(str, c)) + " 0\n")


def random3(n, seed):
    rng = random.Random(seed)
    clauses = []
    for _ in range(int(round(RATIO * n))):
        vs = rng.sample(range(1, n + 1), 3)
        clauses.append([v if rng.random() < 0.5 else -v for v in vs])
    return clauses


def colouring(n, degree, k, seed):
    rng = random.Random(seed)
    p = degree / (n - 1)
    x = lambda v, c: v * k + c + 1
    clauses = [[x(v, c) for c in range(k)] for v in range(n)]
    for v in range(n):
        for c in range(k):
            for d in range(c + 1, k):
                clauses.append([-x(v, c), -x(v, d)])
    for u in range(n):
        for v in range(u + 1, n):
            if rng.random() < p:
                for c in range(k):
                    clauses.append([-x(u, c), -x(v, c)])
    return n * k, clauses


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for n, seed in RANDOM3:
        write(os.path.join(out, "rand3_n%d_s%d.cnf" % (n, seed)),
              "random 3-SAT n=%d ratio %.2f seed %d" % (n, RATIO, seed), n, random3(n, seed))
    for n, degree, k, seed in COLOURING:
        nvars, clauses = colouring(n, degree, k, seed)
        write(os.path.join(out, "gcol_n%d_d%.1f_k%d_s%d.cnf" % (n, degree, k, seed)),
              "random graph n=%d avgdeg %.1f %d-colouring seed %d" % (n, degree, k, seed), nvars, clauses)


if __name__ == "__main__":
    main()
