#!/usr/bin/env python3
"""Optimum cost of a small WCNF instance, computed by Debian's z3 as a black box.

Usage: exact_optimum.py INSTANCE   prints the optimum cost, or UNSAT when the
hard clauses are unsatisfiable. Used by the tests to judge drift's answers
on instances too large for enumeration.
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_answer import read_instance  # noqa: E402


def smt_clause(clause):
    if not clause:
        return "false"
    lits = [f"x{l}" if l > 0 else f"(not x{-l})" for l in clause]
    return lits[0] if len(lits) == 1 else "(or " + " ".join(lits) + ")"


def optimum(path):
    inst = read_instance(path)
    out = [f"(declare-const x{v} Bool)" for v in range(1, inst.nvars + 1)]
    out += [f"(assert {smt_clause(c)})" for c in inst.hard]
    fixed = 0
    for w, c in inst.soft:
        if not c:
            fixed += w
        elif w > 0:
            out.append(f"(assert-soft {smt_clause(c)} :weight {w})")
    out += ["(check-sat)", "(get-objectives)"]
    r = subprocess.run(["z3", "-in", "-smt2"], input="\n".join(out), capture_output=True, text=True)
    lines = r.stdout.split()
    if not r.stdout.startswith("sat"):
        if r.stdout.startswith("unsat"):
            return None
        raise RuntimeError("z3 failed: " + r.stdout + r.stderr)
    # (objectives (  12) ) or (objectives ( 12))
    text = r.stdout[r.stdout.index("(objectives"):]
    digits = "".join(ch if ch.isdigit() else " " for ch in text).split()
    return (int(digits[0]) if digits else 0) + fixed


if __name__ == "__main__":
    value = optimum(sys.argv[1])
    print("UNSAT" if value is None else value)
