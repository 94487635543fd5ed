#!/usr/bin/env python3
"""The SAT calls that sat_side_calls writes mean what they say: on small
random instances (unweighted, weighted, and all weights equal but not 1),
each written CNF under its assumptions is satisfiable exactly when brute
force over the instance says the call should be (a model below the bound;
every soft clause satisfied; a model below the given model's cost that agrees
with the assumptions), both as the solver that built it answered and as
build/kestrel answers on the written files; the core call assumes one
literal per soft clause, the improvement calls about half of the model's
values; kestrel's models satisfy the
written clauses and assumptions, and on the instance's own variables they
are models of the hard clauses below the bound.

Usage: test_sat_side_calls.py SAT_SIDE_CALLS KESTREL"""
import itertools
import os
import random
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "bench", "kestrel"))
from check_model import model_satisfies, read_cnf  # noqa: E402

TOOL, KESTREL = sys.argv[1], sys.argv[2]
NVARS = 8


def random_instance(rng, soft_weight):
    """Hard clauses satisfiable by construction (a planted assignment) and
    soft clauses of one or two literals; soft_weight() gives each weight."""
    planted = [rng.random() < 0.5 for _ in range(NVARS)]
    hard = []
    while len(hard) < 10:
        clause = [v * (1 if rng.random() < 0.5 else -1) for v in rng.sample(range(1, NVARS + 1), 3)]
        if any((l > 0) == planted[abs(l) - 1] for l in clause):
            hard.append(clause)
    soft = [([v * (1 if rng.random() < 0.5 else -1) for v in rng.sample(range(1, NVARS + 1), rng.randint(1, 2))],
             soft_weight()) for _ in range(9)]
    return hard, soft


def satisfied(clause, values):
    return any((l > 0) == values[abs(l) - 1] for l in clause)


def cost(soft, values):
    return sum(w for clause, w in soft if not satisfied(clause, values))


def feasible(hard):
    for bits in itertools.product([False, True], repeat=NVARS):
        if all(satisfied(c, bits) for c in hard):
            yield bits


def write_wcnf(path, hard, soft):
    top = sum(w for _, w in soft) + 1
    with open(path, "w") as f:
        f.write("p wcnf %d %d %d\n" % (NVARS, len(hard) + len(soft), top))
        for c in hard:
            f.write("%d %s 0\n" % (top, " ".join(map(str, c))))
        for c, w in soft:
            f.write("%d %s 0\n" % (w, " ".join(map(str, c))))


def expected_sat(kind, hard, soft, bounds, assumptions):
    """Brute force: whether the call of this kind has a model."""
    models = list(feasible(hard))
    agree = [m for m in models if all((l > 0) == m[abs(l) - 1] for l in assumptions)]
    return any(cost(soft, m) < bounds[kind] for m in agree)


def kestrel_answer(cnf, assumption_file):
    cmd = [KESTREL, cnf] + ([assumption_file] if assumption_file else [])
    p = subprocess.run(cmd, capture_output=True, text=True, timeout=60)
    assert "warning" not in p.stdout, p.stdout  # the header counts what is written
    assert p.returncode in (10, 20), (cmd, p.returncode, p.stdout)
    model = [int(t) for line in p.stdout.splitlines() if line.startswith("v ")
             for t in line.split()[1:] if t != "0"]
    return p.returncode == 10, model


improvement_assumptions = [0]


def check_instance(tmp, label, hard, soft):
    wcnf = os.path.join(tmp, label + ".wcnf")
    write_wcnf(wcnf, hard, soft)
    models = list(feasible(hard))
    opt = min(cost(soft, m) for m in models)
    worst = max(models, key=lambda m: cost(soft, m))
    model_file = os.path.join(tmp, label + ".run")
    with open(model_file, "w") as f:
        f.write("o %d\nv %s\n" % (cost(soft, worst), "".join("1" if b else "0" for b in worst)))
    out = os.path.join(tmp, label)
    os.mkdir(out)
    below = sorted({opt, opt + 1} - {0})
    cmd = [TOOL, wcnf, out, "--model", model_file, "--samples", "3", "--solve", "100000"]
    above_all = sum(w for _, w in soft) + 2  # no call: every assignment is cheaper
    for c in below + [above_all]:
        cmd += ["--below", str(c)]
    text = subprocess.run(cmd, capture_output=True, text=True, check=True).stdout
    assert "skipped below-%d" % above_all in text, (label, text)
    bounds = {"below-%d" % c: c for c in below}
    bounds["core"] = 1 if all(w > 0 for _, w in soft) else 0
    if cost(soft, worst) > 0:
        bounds.update({"improve%d" % k: cost(soft, worst) for k in (1, 2, 3)})
    written = re.findall(r"wrote (\S+) kind (\S+) .* answer (\S+)", text)
    assert sorted(k for _, k, _ in written) == sorted(bounds), (label, text)
    for path, kind, answer in written:
        assumption_file = path[:-4] + ".assumptions"
        assumption_file = assumption_file if os.path.exists(assumption_file) else None
        assumptions = read_cnf(assumption_file)[1][0] if assumption_file else []
        own = [l for l in assumptions if abs(l) <= NVARS]
        if kind == "core":  # one per soft clause, on its relaxation variable
            assert len(assumptions) == len(soft) and not own, (label, assumptions)
        if kind.startswith("improve"):  # values of the given model
            assert all((l > 0) == worst[abs(l) - 1] for l in own), (label, kind, own)
            improvement_assumptions[0] += len(own)
        want = expected_sat(kind, hard, soft, bounds, own)
        assert answer == ("SAT" if want else "UNSAT"), (label, kind, answer, want)
        sat, model = kestrel_answer(path, assumption_file)
        assert sat == want, (label, kind, "kestrel", sat, want)
        if sat:
            _, clauses = read_cnf(path)
            assert model_satisfies(clauses + [[l] for l in assumptions], model), (label, kind)
            values = [v in model for v in range(1, NVARS + 1)]
            assert all(satisfied(c, values) for c in hard), (label, kind)
            assert cost(soft, values) < bounds[kind], (label, kind, cost(soft, values))
    return len(written)


def main():
    rng = random.Random(7)
    cases = {"unweighted": lambda: 1, "weighted": lambda: rng.randint(1, 5), "weight3": lambda: 3}
    files = 0
    with tempfile.TemporaryDirectory() as tmp:
        for label, weight in cases.items():
            for k in range(4):
                hard, soft = random_instance(rng, weight)
                files += check_instance(tmp, "%s%d" % (label, k), hard, soft)
    # About half of the model's values are assumed (a third at least).
    assert improvement_assumptions[0] >= len(cases) * 4 * 3 * NVARS // 3, improvement_assumptions
    print("%d written calls agree with brute force and with kestrel" % files)


if __name__ == "__main__":
    main()
