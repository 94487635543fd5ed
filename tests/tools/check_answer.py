#!/usr/bin/env python3
"""Independent checker of one drift answer.

Usage: check_answer.py INSTANCE OUTPUT_FILE EXIT_STATUS [--optimum COST | --brute] [--unsat]

Re-reads INSTANCE (WCNF with a p line, the header-less format with h/W
clause lines, or p cnf; plain, .gz, .xz or .bz2), reads the program's
standard output from OUTPUT_FILE and checks that:
  * every line is a comment (c), cost (o), assignment (v) or status (s) line;
  * o lines strictly decrease, except that the final report may repeat the last;
  * the v line assigns every variable and satisfies every hard clause: it
    holds one character per variable the header declares, or, when the
    header declares more than MAX_LISTED, per variable up to the largest
    one used (as the README says; without a header, up to the largest one);
  * the last o line equals the cost of the v line, recomputed here;
  * there is at most one status (s) line, and it and EXIT_STATUS agree
    (30 OPTIMUM FOUND, 10 SATISFIABLE, 40 UNKNOWN, 20 UNSATISFIABLE, 0 no
    status line: no final report);
  * with --optimum COST (or --brute, which enumerates all assignments of a
    small instance), no cost is below the optimum and OPTIMUM FOUND is only
    claimed for it; with --unsat, the hard clauses are known unsatisfiable.
Exits 0 when the answer is correct, otherwise prints the reason and exits 1.
"""
import argparse
import bz2
import gzip
import lzma
import sys

MAX_LISTED = 1 << 24  # the most variables a v line lists beyond the largest one used
STATUS_CODES = {"OPTIMUM FOUND": 30, "SATISFIABLE": 10, "UNKNOWN": 40, "UNSATISFIABLE": 20}


class Instance:
    def __init__(self):
        self.nvars = 0  # the header's count, else the largest variable
        self.used = 0   # the largest variable of a clause
        self.hard = []  # list of literal lists
        self.soft = []  # list of (weight, literal list)


def open_text(path):
    if path.endswith(".gz"):
        return gzip.open(path, "rt")
    if path.endswith(".xz"):
        return lzma.open(path, "rt")
    if path.endswith(".bz2"):
        return bz2.open(path, "rt")
    return open(path, "r")


def read_instance(path):
    inst = Instance()
    with open_text(path) as f:
        lines = f.read().splitlines()
    header = None
    for line in lines:
        if line.startswith("p"):
            header = line.split()
            break
    if header is None:
        # Current format: "h lits 0" hard, "W lits 0" soft, "c" comments.
        for line in lines:
            tok = line.split()
            if not tok or tok[0].startswith("c"):
                continue
            lits = [int(t) for t in tok[1:]]
            lits = lits[: lits.index(0)]
            for lit in lits:
                inst.nvars = max(inst.nvars, abs(lit))
            inst.used = inst.nvars
            if tok[0] == "h":
                inst.hard.append(lits)
            else:
                inst.soft.append((int(tok[0]), lits))
        return inst
    inst.nvars = int(header[2])
    top = int(header[4]) if len(header) >= 5 else None
    weights_in_file = not (len(header) < 5 and header[1] == "cnf")
    seen_header = False
    for line in lines:
        if not seen_header:
            seen_header = line.startswith("p")
            continue
        tok = line.split()
        if not tok or tok[0].startswith("c"):
            continue
        nums = [int(t) for t in tok]
        if weights_in_file:
            weight, nums = nums[0], nums[1:]
        else:
            weight = 1
        lits = nums[: nums.index(0)]
        inst.used = max([inst.used] + [abs(lit) for lit in lits])
        if top is not None and weight >= top:
            inst.hard.append(lits)
        else:
            inst.soft.append((weight, lits))
    return inst


def listed(inst):
    """The characters of a sound v line."""
    return inst.nvars if inst.nvars <= MAX_LISTED else inst.used


def satisfied(clause, bits):
    return any((bits[abs(l) - 1] == "1") == (l > 0) for l in clause)


def cost_of(inst, bits):
    return sum(w for w, c in inst.soft if not satisfied(c, bits))


def brute_optimum(inst):
    """The optimum over every assignment of the variables used (bit i of a
    number is variable i + 1), or None when the hard clauses are
    unsatisfiable."""
    nvars = inst.used
    if nvars > 22:
        raise SystemExit("check_answer: --brute needs at most 22 variables")

    def masks(c):
        pos = neg = 0
        for l in c:
            if l > 0:
                pos |= 1 << (l - 1)
            else:
                neg |= 1 << (-l - 1)
        return pos, neg

    full = (1 << nvars) - 1
    hard = [masks(c) for c in inst.hard]
    soft = [(w,) + masks(c) for w, c in inst.soft]
    best = None
    for a in range(1 << nvars):
        na = full ^ a
        if all((a & p) | (na & n) for p, n in hard):
            cost = sum(w for w, p, n in soft if not ((a & p) | (na & n)))
            if best is None or cost < best:
                best = cost
    return best


def check(inst, output, exit_status, optimum, unsat):
    costs, statuses, assignment = [], [], None
    for number, line in enumerate(output.split("\n"), 1):
        if line == "":
            continue
        kind = line[0]
        if kind == "c":
            continue
        if kind == "o":
            parts = line.split()
            if len(parts) != 2 or parts[0] != "o" or not parts[1].isdigit():
                return f"line {number}: malformed cost line {line!r}"
            costs.append(int(parts[1]))
        elif kind == "v":
            if assignment is not None:
                return f"line {number}: second v line"
            if line not in ("v", "v ") and not line.startswith("v "):
                return f"line {number}: malformed v line"
            assignment = line[2:].strip()
        elif kind == "s":
            statuses.append(line[2:].strip())
        else:
            return f"line {number}: unexpected line {line!r}"
    for i in range(1, len(costs)):
        repeat_of_last = i == len(costs) - 1 and costs[i] == costs[i - 1]
        if costs[i] >= costs[i - 1] and not repeat_of_last:
            return f"o lines do not strictly decrease: {costs[i - 1]} then {costs[i]}"
    if len(statuses) > 1:
        return f"{len(statuses)} status lines {statuses}, a run prints one"
    status = statuses[-1] if statuses else None
    if status is not None and status not in STATUS_CODES:
        return f"unknown status {status!r}"
    expected_exit = STATUS_CODES[status] if status else 0
    if exit_status != expected_exit:
        return f"status {status!r} with exit status {exit_status}"
    if status in ("UNKNOWN", "UNSATISFIABLE"):
        if assignment is not None:
            return f"v line with status {status}"
        if status == "UNSATISFIABLE" and optimum is not None:
            return "UNSATISFIABLE claimed for a satisfiable instance"
        if status == "UNKNOWN" and costs:
            return "o lines printed but the final status is UNKNOWN"
        return None
    if unsat and (costs or assignment is not None):
        return "a solution was reported for unsatisfiable hard clauses"
    if status is None:
        if assignment is not None:
            return "v line without a status line"
        return None
    if assignment is None:
        return f"status {status} without a v line"
    if len(assignment) != listed(inst) or any(ch not in "01" for ch in assignment):
        return f"v line holds {len(assignment)} characters for {listed(inst)} variables"
    for clause in inst.hard:
        if not satisfied(clause, assignment):
            return f"hard clause {clause} is falsified"
    cost = cost_of(inst, assignment)
    if not costs:
        return "v line without an o line"
    if costs[-1] != cost:
        return f"last o line says {costs[-1]} but the v line costs {cost}"
    if status == "OPTIMUM FOUND" and optimum is None and cost != 0:
        return f"OPTIMUM FOUND claimed for cost {cost} without proof"
    if optimum is not None:
        if min(costs) < optimum:
            return f"cost {min(costs)} is below the optimum {optimum}"
        if status == "OPTIMUM FOUND" and cost != optimum:
            return f"OPTIMUM FOUND claimed for cost {cost}, optimum is {optimum}"
    return None


def main(argv):
    parser = argparse.ArgumentParser(description="Checks one drift answer.")
    parser.add_argument("instance")
    parser.add_argument("output")
    parser.add_argument("exit_status", type=int)
    known = parser.add_mutually_exclusive_group()
    known.add_argument("--optimum", type=int, help="the known optimum cost")
    known.add_argument("--brute", action="store_true", help="enumerate to find the optimum")
    parser.add_argument("--unsat", action="store_true", help="the hard clauses are unsatisfiable")
    args = parser.parse_args(argv[1:])
    inst = read_instance(args.instance)
    with open(args.output, "r", errors="replace") as f:
        output = f.read()
    optimum, unsat = args.optimum, args.unsat
    if args.brute:
        optimum = brute_optimum(inst)
        unsat = unsat or optimum is None
    error = check(inst, output, args.exit_status, optimum, unsat)
    if error:
        print(f"check_answer: {args.output}: {error}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
