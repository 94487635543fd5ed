#!/usr/bin/env python3
"""A proof is never wrong: runs on many random small instances, every answer
judged against enumeration.

Usage: test_proofs.py BUILD_DIR

The instances (made here with fixed seeds) are small enough to enumerate:
weighted and unweighted, some with lexicographic weights, some with
unsatisfiable hard clauses, some with an empty hard or soft clause. A few
larger planted parity systems, judged by z3's optimum, take the linear
search past its first steps, so that proofs come after the local search and
the improvement steps have found solutions of their own. Every
"s OPTIMUM FOUND" must carry the optimum, every "s UNSATISFIABLE" must come
with unsatisfiable hard clauses, and the exit status must match the status
line, also when a stop request arrives at a random moment.
"""
import os
import random
import sys
import tempfile
import unittest
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tools"))
from check_answer import brute_optimum, check, read_instance  # noqa: E402
from exact_optimum import optimum as z3_optimum  # noqa: E402
import test_hybrid  # noqa: E402
from test_hybrid import parity_instance  # noqa: E402

BUILD = None
HYBRIDS = ("drift-lin", "drift-cor", "drift-lin-quick", "drift-cor-quick")
INSTANCES = 40
WORKERS = 4


def random_instance(rng):
    """(nvars, hard clauses, soft (weight, clause) pairs) of one of the kinds."""
    nvars = rng.randint(3, 12)
    kind = rng.choice(("unweighted", "weighted", "lexicographic"))
    clause = lambda k: [v if rng.random() < 0.5 else -v for v in rng.sample(range(1, nvars + 1), min(k, nvars))]
    # Up to about 5 clauses per variable: beyond about 4.3 most are infeasible.
    hard = [clause(rng.choice((2, 3))) for _ in range(rng.randint(0, 5 * nvars))]
    soft = []
    for _ in range(rng.randint(1, 3 * nvars)):
        weight = {"unweighted": 1, "weighted": rng.randint(1, 30),
                  "lexicographic": rng.choice((1, 10, 100))}[kind]
        soft.append((weight, clause(rng.randint(1, 3))))
    if rng.random() < 0.05:
        hard.append([])
    if rng.random() < 0.1:
        soft.append((rng.randint(1, 5), []))
    return nvars, hard, soft


def write_instance(path, nvars, hard, soft):
    top = sum(w for w, _ in soft) + 1
    with open(path, "w") as f:
        f.write(f"p wcnf {nvars} {len(hard) + len(soft)} {top}\n")
        for c in hard:
            f.write(f"{top} " + " ".join(map(str, c + [0])) + "\n")
        for w, c in soft:
            f.write(f"{w} " + " ".join(map(str, c + [0])) + "\n")


def run(program, instance, delay):
    """Runs `program`; sends SIGTERM `delay` seconds after its banner unless
    it ended by then. Returns (output, exit status, whether it was stopped)."""
    out, status, after_signal = test_hybrid.run(program, instance, delay)
    return out, status, after_signal > 0.0


class Proofs(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        rng = random.Random(8)
        cls.instances = []
        for i in range(INSTANCES):
            path = os.path.join(cls.tmp.name, f"r{i}.wcnf")
            write_instance(path, *random_instance(rng))
            inst = read_instance(path)
            cls.instances.append((path, inst, brute_optimum(inst)))
        kinds = [opt is None for _, _, opt in cls.instances]
        assert 5 <= sum(kinds) <= INSTANCES - 5, "the seed gives too few feasible or infeasible instances"
        # (variables, parity constraints, weights, seed)
        # The first takes drift-lin past worse solutions to a proof in a few seconds.
        medium = [(200, 170, lambda r: r.randint(1, 5), 6), (150, 125, lambda r: 1, 11),
                  (160, 130, lambda r: r.randint(1, 5), 5), (200, 165, lambda r: 1, 14)]
        paths = [parity_instance(os.path.join(cls.tmp.name, f"m{i}.wcnf"), n, x, w, seed)
                 for i, (n, x, w, seed) in enumerate(medium)]
        with ThreadPoolExecutor(WORKERS) as pool:
            optima = list(pool.map(z3_optimum, paths))
        cls.medium = [(p, read_instance(p), o) for p, o in zip(paths, optima)]

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def judge(self, label, inst, optimum, out, status):
        self.assertIsNotNone(status, f"{label}: did not end")
        error = check(inst, out, status, optimum, optimum is None)
        self.assertIsNone(error, f"{label}: {error}\n--- output tail ---\n{out[-1500:]}")

    def test_linear_search_proves_every_small_instance(self):
        # No stop request: each run ends by itself, proven.
        cases = [(path, inst, opt) for path, inst, opt in self.instances]
        with ThreadPoolExecutor(WORKERS) as pool:
            runs = list(pool.map(lambda c: run("drift-lin", c[0], 20.0), cases))
        for (path, inst, optimum), (out, status, stopped) in zip(cases, runs):
            label = f"drift-lin {os.path.basename(path)}"
            with self.subTest(instance=os.path.basename(path)):
                self.assertFalse(stopped, f"{label}: not proven within 20 s")
                self.judge(label, inst, optimum, out, status)
                self.assertEqual(status, 20 if optimum is None else 30, f"{label}: {out[-800:]}")

    def test_stops_at_random_moments_give_correct_answers(self):
        rng = random.Random(9)
        cases = [(program, path, inst, opt, rng.uniform(0.0, 0.25))
                 for path, inst, opt in self.instances for program in HYBRIDS + ("drift-ls",)]
        with ThreadPoolExecutor(WORKERS) as pool:
            runs = list(pool.map(lambda c: run(c[0], c[1], c[4]), cases))
        for (program, path, inst, optimum, delay), (out, status, _) in zip(cases, runs):
            label = f"{program} {os.path.basename(path)} after {delay:.3f} s"
            with self.subTest(program=program, instance=os.path.basename(path)):
                self.judge(label, inst, optimum, out, status)
                if any(len(c) == 0 for c in inst.hard):
                    self.assertEqual(status, 20, f"{label}: empty hard clause")

    def test_proofs_after_the_first_steps_are_right(self):
        # drift-lin runs to its proof; the test builds are stopped at random.
        rng = random.Random(10)
        cases = [(program, path, inst, opt, 60.0 if program == "drift-lin" else rng.uniform(0.2, 2.0))
                 for path, inst, opt in self.medium for program in ("drift-lin", "drift-lin-quick", "drift-cor-quick")]
        with ThreadPoolExecutor(WORKERS) as pool:
            runs = list(pool.map(lambda c: run(c[0], c[1], c[4]), cases))
        proven_late = 0
        for (program, path, inst, optimum, delay), (out, status, _) in zip(cases, runs):
            label = f"{program} {os.path.basename(path)} after {delay:.3f} s"
            with self.subTest(program=program, instance=os.path.basename(path)):
                self.judge(label, inst, optimum, out, status)
                costs = [l for l in out.splitlines() if l.startswith("o ")]
                proven_late += status == 30 and len(set(costs)) > 1
        self.assertGreater(proven_late, 0, "no proof came after a first, worse solution")

    def test_a_proof_prints_its_comment_then_one_final_report(self):
        path, inst, optimum = next(c for c in self.instances if c[2] not in (None, 0))
        out, status, _ = run("drift-lin", path, 20.0)
        lines = out.splitlines()
        self.assertEqual(status, 30)
        at = lines.index("c the SAT side proved the best cost optimal")
        rest = [l for l in lines[at:] if not l.startswith("c")]
        self.assertEqual(rest[0], f"o {optimum}")
        self.assertTrue(rest[1].startswith("v "))
        self.assertEqual(rest[2:], ["s OPTIMUM FOUND"])
        self.assertTrue(any(l.startswith("c # Finished at time") for l in lines[at:]))


if __name__ == "__main__":
    BUILD = test_hybrid.BUILD = sys.argv.pop(1)
    unittest.main(verbosity=2)
