#!/usr/bin/env python3
"""End-to-end tests of the hybrid programs: the SAT-based steps run, every
answer is checked independently, and a stop at any moment gives a correct
final report.

Usage: test_hybrid.py BUILD_DIR

The instances are made here with fixed seeds: planted systems of three-variable
parity constraints as hard clauses (a hard case for local search, easy for
the SAT solver) with soft unit clauses. The *-quick builds run the improvement
block every 2000 steps, so short runs pass through every SAT-based step.
"""
import os
import random
import signal
import subprocess
import sys
import tempfile
import time
import unittest
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = os.path.join(os.path.dirname(HERE), "tools")
CHECKER = os.path.join(TOOLS, "check_answer.py")
sys.path.insert(0, TOOLS)
from exact_optimum import optimum  # noqa: E402

BUILD = None
HYBRIDS = ("drift-lin", "drift-cor")
GRACE = 3.0  # seconds a stopped run may take to finish its report here


def soft_3sat_instance(path, nvars, nclauses, seed):
    """Weighted random 3-clauses, all soft: every state of the local search
    is feasible, and the optimum is far from proven."""
    rng = random.Random(seed)
    with open(path, "w") as f:
        f.write(f"p wcnf {nvars} {nclauses} {10 * nclauses}\n")
        for _ in range(nclauses):
            lits = [v if rng.random() < 0.5 else -v for v in rng.sample(range(1, nvars + 1), 3)]
            f.write(f"{rng.randint(1, 9)} " + " ".join(map(str, lits)) + " 0\n")
    return path


def parity_instance(path, nvars, nxors, weights, seed, contradiction=False, new_format=False):
    """Planted 3-XOR system (hard) plus one soft unit per variable."""
    rng = random.Random(seed)
    plant = [None] + [rng.random() < 0.5 for _ in range(nvars)]
    hard, soft = [], []
    for _ in range(nxors):
        vs = rng.sample(range(1, nvars + 1), 3)
        parity = plant[vs[0]] ^ plant[vs[1]] ^ plant[vs[2]]
        for signs in range(8):
            lits = [v if signs >> i & 1 else -v for i, v in enumerate(vs)]
            # the clause forbids the assignment that falsifies all its literals
            falsifier = [l < 0 for l in lits]
            if (falsifier[0] ^ falsifier[1] ^ falsifier[2]) != parity:
                hard.append(lits)
    if contradiction:
        hard += [[1, 2], [1, -2], [-1, 2], [-1, -2]]
    for v in range(1, nvars + 1):
        w = weights(rng)
        soft.append((w, [v if rng.random() < 0.5 else -v]))
    top = sum(w for w, _ in soft) + 1
    with open(path, "w") as f:
        if new_format:
            for c in hard:
                f.write("h " + " ".join(map(str, c)) + " 0\n")
            for w, c in soft:
                f.write(f"{w} " + " ".join(map(str, c)) + " 0\n")
        else:
            f.write(f"p wcnf {nvars} {len(hard) + len(soft)} {top}\n")
            for c in hard:
                f.write(f"{top} " + " ".join(map(str, c)) + " 0\n")
            for w, c in soft:
                f.write(f"{w} " + " ".join(map(str, c)) + " 0\n")
    return path


def planted_lexicographic_instance(path, nvars, seed):
    """Planted random 3-SAT at 3.5 clauses per variable (hard) against 2.7
    soft units per variable with random signs in three lexicographic
    levels: the soft clauses, binding, make a SAT call far harder than the
    hard clauses alone."""
    rng = random.Random(seed)
    plant = [None] + [rng.random() < 0.5 for _ in range(nvars)]
    hard = []
    while len(hard) < nvars * 7 // 2:
        c = [v if rng.random() < 0.5 else -v for v in rng.sample(range(1, nvars + 1), 3)]
        if any((l > 0) == plant[abs(l)] for l in c):
            hard.append(c)
    per_level = nvars * 9 // 10
    weights = (1, per_level + 1, (per_level + 1) ** 2)  # each outweighs the lower levels together
    soft = [(w, rng.choice((1, -1)) * rng.randint(1, nvars)) for w in weights for _ in range(per_level)]
    with open(path, "w") as f:
        f.write("\n".join(["h " + " ".join(map(str, c)) + " 0" for c in hard] +
                          [f"{w} {l} 0" for w, l in soft]) + "\n")
    return path


def implication_instance(path, nvars, seed):
    """Planted random implications (hard) against a soft unit per variable:
    a large instance whose first models cost thousands, so that the linear
    search builds a large cardinality bound early."""
    rng = random.Random(seed)
    plant = [None] + [rng.random() < 0.5 for _ in range(nvars)]
    lines = []
    for _ in range(nvars * 3 // 2):
        while True:
            a, b = rng.sample(range(1, nvars + 1), 2)
            c = [a if rng.random() < 0.5 else -a, b if rng.random() < 0.5 else -b]
            if any((l > 0) == plant[abs(l)] for l in c):
                break
        lines.append("h " + " ".join(map(str, c)) + " 0")
    for v in range(1, nvars + 1):
        lines.append(f"1 {v if rng.random() < 0.5 else -v} 0")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return path


def run(program, instance, seconds, sig=signal.SIGTERM):
    """Runs a program with its trace lines (-v), sends `sig` `seconds` after
    its banner line (from then on it handles stops); returns (output,
    status, seconds to finish)."""
    proc = subprocess.Popen([os.path.join(BUILD, program), "-v", instance], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, bufsize=0)
    banner = b""
    while not banner.endswith(b"\n"):  # byte by byte: nothing is read past it
        byte = proc.stdout.read(1)
        if not byte:
            break
        banner += byte
    banner = banner.decode()
    try:
        out, _ = proc.communicate(timeout=seconds)
        return banner + out.decode(), proc.returncode, 0.0
    except subprocess.TimeoutExpired:
        pass
    sent = time.monotonic()
    proc.send_signal(sig)
    try:
        out, _ = proc.communicate(timeout=30)
    except subprocess.TimeoutExpired:
        proc.kill()
        out, _ = proc.communicate()
        return banner + out.decode(), None, 30.0
    return banner + out.decode(), proc.returncode, time.monotonic() - sent


OPTIMA = {}  # instance -> optimum by z3, computed when a run claims one


def check(testcase, instance, out, status, *extra):
    if "s OPTIMUM FOUND" in out and not extra:
        if instance not in OPTIMA:
            OPTIMA[instance] = optimum(instance)
        extra = ("--optimum", str(OPTIMA[instance]))
    with tempfile.NamedTemporaryFile("w", suffix=".out", delete=False) as f:
        f.write(out)
    r = subprocess.run([sys.executable, CHECKER, instance, f.name, str(status)] + list(extra),
                       capture_output=True, text=True)
    os.unlink(f.name)
    testcase.assertEqual(r.returncode, 0, r.stdout + "\n--- output tail ---\n" + out[-2000:])


class Hybrid(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        d = cls.tmp.name
        cls.unweighted = parity_instance(os.path.join(d, "u.wcnf"), 48, 40, lambda r: 1, 1)
        cls.weighted = parity_instance(os.path.join(d, "w.wcnf"), 48, 40, lambda r: r.randint(1, 20), 2)
        cls.all_seven = parity_instance(os.path.join(d, "s.wcnf"), 48, 40, lambda r: 7, 3, new_format=True)
        cls.unsat = parity_instance(os.path.join(d, "x.wcnf"), 30, 20, lambda r: 1, 4, contradiction=True)
        cls.larger = parity_instance(os.path.join(d, "l.wcnf"), 160, 130, lambda r: r.randint(1, 5), 5)
        # Large enough that the linear search does not prove it at once.
        cls.harder = parity_instance(os.path.join(d, "h.wcnf"), 200, 170, lambda r: r.randint(1, 5), 6)
        # Another of that size: whether a repair by the SAT solver succeeds
        # before the proof depends on the search path (each succeeds on about
        # half of such instances), so drift-lin runs on five.
        cls.harder_more = [parity_instance(os.path.join(d, f"h{seed}.wcnf"), 200, 170, lambda r: r.randint(1, 5), seed)
                           for seed in (2, 10, 11, 14)]
        # A first complete step with the soft clauses binding finds no model
        # of this one within its budget.
        cls.lexicographic = planted_lexicographic_instance(os.path.join(d, "lex.wcnf"), 2000, 2)
        # The correction-set search proves the parity systems before any
        # improvement of a feasible state; this one keeps it improving.
        cls.soft3 = soft_3sat_instance(os.path.join(d, "r.wcnf"), 120, 1200, 7)
        cls.optimum = {p: optimum(p)
                       for p in (cls.unweighted, cls.weighted, cls.all_seven, cls.harder, *cls.harder_more)}

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_sat_based_steps_run_and_answers_are_optimal_or_worse(self):
        # drift-lin runs on the harder instances until its proof, which comes
        # after several improvement blocks (budgets count conflicts and
        # flips, so the run is the same on any machine).
        cases = [(p, i, 1.5) for p in HYBRIDS for i in (self.unweighted, self.weighted, self.all_seven)]
        cases += [("drift-lin", i, 120.0) for i in (self.harder, *self.harder_more)]
        cases += [("drift-cor", self.harder, 1.5), ("drift-cor", self.soft3, 1.5)]
        with ThreadPoolExecutor(len(cases)) as pool:
            runs = list(pool.map(lambda c: run(c[0] + "-quick", c[1], c[2]), cases))
        seen = {p: "" for p in HYBRIDS}
        for (program, instance, _), (out, status, _) in zip(cases, runs):
            with self.subTest(program=program, instance=os.path.basename(instance)):
                known = ("--optimum", str(self.optimum[instance])) if instance in self.optimum else ()
                check(self, instance, out, status, *known)
                self.assertIn(f"c this is {program} solver", out)
                self.assertIn("c initPelorus OK!", out)
                seen[program] += out
        # The linear search's own cost figures are comments, never "o" lines.
        self.assertIn("\nc o ", seen["drift-lin"])
        # Over all runs of a program, the improvement steps ran (the linear
        # search proves the small instances before the first of them).
        for program, out in seen.items():
            self.assertIn("c complete step: ", out)
            self.assertIn("c LSU" if program == "drift-lin" else "c MCSs", out)
            self.assertIn("c mcs/lsu done!", out)
            self.assertIn("c smart OK!", out, f"{program}: no repair by the SAT solver")
        self.assertIn("c find better", seen["drift-cor"], "no improvement of a feasible state")
        self.assertIn("c the SAT side proved the best cost optimal", seen["drift-lin"])

    def test_first_solution_comes_from_the_hard_clauses_at_the_first_complete_step(self):
        # The local search starts infeasible on both; the complete step at
        # the first flip searches the hard clauses alone and its model is
        # the first cost line, before any improvement block.
        for program in HYBRIDS:
            for instance in (self.larger, self.lexicographic):
                out, status, _ = run(program + "-quick", instance, 1.0)
                with self.subTest(program=program, instance=os.path.basename(instance)):
                    check(self, instance, out, status)
                    lines = out.splitlines()
                    first = next(i for i, l in enumerate(lines) if l.startswith("o "))
                    self.assertEqual(lines[first - 1], "c complete step on the hard clauses alone: a model",
                                     lines[:first + 1])
                    earlier = [l for l in lines[:first] if l.startswith(("c complete step: ", "c \t(before)"))]
                    self.assertEqual(earlier, [], lines[:first + 1])

    def test_stop_at_many_moments_gives_a_checked_report(self):
        delays = [0.01 * 1.5 ** k for k in range(11)]  # 10 ms to about 0.6 s
        cases = [(p, d, s) for p in HYBRIDS for d in delays
                 for s in (signal.SIGTERM,)] + [(p, 0.3, s) for p in HYBRIDS
                                                for s in (signal.SIGINT, signal.SIGXCPU)]
        with ThreadPoolExecutor(8) as pool:
            runs = list(pool.map(lambda c: run(c[0] + "-quick", self.larger, c[1], c[2]), cases))
        recovered = 0
        for (program, delay, sig), (out, status, took) in zip(cases, runs):
            with self.subTest(program=program, delay=round(delay, 3), signal=sig):
                self.assertIsNotNone(status, "did not end after the signal")
                self.assertLess(took, GRACE)
                check(self, self.larger, out, status)
                recovered += "c recover solution from smart step!" in out
        self.assertGreater(recovered, 0, "no stop ever landed inside a SAT-based step")

    def test_stop_during_set_up_and_bound_encoding_of_a_larger_instance(self):
        path = implication_instance(os.path.join(self.tmp.name, "big.wcnf"), 30000, 7)
        cases = [(p, d) for p in HYBRIDS for d in (0.05, 0.15, 0.3, 0.5, 0.8, 1.2)]
        with ThreadPoolExecutor(6) as pool:
            runs = list(pool.map(lambda c: run(c[0] + "-quick", path, c[1]), cases))
        for (program, delay), (out, status, took) in zip(cases, runs):
            with self.subTest(program=program, delay=delay):
                self.assertIsNotNone(status, "did not end after the signal")
                self.assertLess(took, GRACE)
                check(self, path, out, status)

    def test_unsatisfiable_hard_clauses_are_refuted(self):
        # Both programs refute them at once: the complete step at the first
        # flip searches the hard clauses alone.
        for program in HYBRIDS:
            out, status, took = run(program + "-quick", self.unsat, 0.8)
            with self.subTest(program=program):
                self.assertEqual(status, 20, out[-500:])
                self.assertEqual(out.rstrip().splitlines()[-1], "s UNSATISFIABLE")
                self.assertIn("c the SAT side proved the hard clauses unsatisfiable", out)
                check(self, self.unsat, out, status, "--unsat")

    def test_shipped_programs_answer_correctly(self):
        for program in HYBRIDS:
            for instance in (self.unweighted, self.weighted):
                out, status, _ = run(program, instance, 0.7)
                with self.subTest(program=program, instance=os.path.basename(instance)):
                    check(self, instance, out, status, "--optimum", str(self.optimum[instance]))

    def test_weights_too_large_for_one_bound_go_on_by_a_scaled_bound(self):
        path = os.path.join(self.tmp.name, "huge.wcnf")
        parity_instance(path, 60, 45, lambda r: r.randint(1, 1 << 40), 6)
        out, status, _ = run("drift-lin-quick", path, 1.5)
        check(self, path, out, status)
        self.assertNotIn("c the cost bound is too large to encode", out)
        # The linear search stays on, with the weights scaled down.
        self.assertIn("c linear search with the weights divided by ", out, out[-3000:])

if __name__ == "__main__":
    BUILD = sys.argv.pop(1)
    unittest.main(verbosity=2)
