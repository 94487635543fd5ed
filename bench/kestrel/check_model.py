#!/usr/bin/env python3
"""Checks a model against a DIMACS CNF file.

Usage: check_model.py FORMULA.cnf[.gz|.xz] MODEL_FILE
MODEL_FILE holds the solver's output ("v" lines) or a plain list of
literals. Exit 0 when every clause has a true literal, 1 otherwise."""
import gzip
import lzma
import sys


def open_any(path):
    if path.endswith(".gz"):
        return gzip.open(path, "rt")
    if path.endswith(".xz"):
        return lzma.open(path, "rt")
    return open(path)


def read_cnf(path):
    nvars, clauses, current = 0, [], []
    with open_any(path) as f:
        for line in f:
            if line.startswith("c") or not line.strip():
                continue
            if line.startswith("p"):
                nvars = int(line.split()[2])
                continue
            for tok in line.split():
                lit = int(tok)
                if lit == 0:
                    clauses.append(current)
                    current = []
                else:
                    current.append(lit)
    return nvars, clauses


def model_satisfies(clauses, model):
    if model is None:
        return False
    true = set(model)
    if any(-l in true for l in true):
        return False
    return all(any(l in true for l in c) for c in clauses)


def main():
    _, clauses = read_cnf(sys.argv[1])
    lits = []
    with open(sys.argv[2]) as f:
        for line in f:
            toks = line.split()
            if toks and toks[0] == "v":
                toks = toks[1:]
            if toks and toks[0] in ("s", "c", "SAT"):
                continue
            lits += [int(t) for t in toks if t.lstrip("-").isdigit() and t != "0"]
    ok = model_satisfies(clauses, lits)
    print("model satisfies every clause" if ok else "model falsifies a clause")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
