#!/usr/bin/env python3
"""Front-end checks of build/kestrel: answers and exit codes, models checked
against the clauses, compressed input, failed assumptions, malformed input,
and stopping by SIGINT. Usage: frontend_test.py PATH_TO_KESTREL"""
import gzip
import lzma
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

KESTREL = None


def pigeonhole(holes):
    x = lambda p, h: p * holes + h + 1
    clauses = [[x(p, h) for h in range(holes)] for p in range(holes + 1)]
    for h in range(holes):
        for p in range(holes + 1):
            for q in range(p + 1, holes + 1):
                clauses.append([-x(p, h), -x(q, h)])
    return (holes + 1) * holes, clauses


def dimacs(nvars, clauses):
    return "c test formula\np cnf %d %d\n" % (nvars, len(clauses)) + "".join(
        " ".join(map(str, c)) + " 0\n" for c in clauses)


class FrontEnd(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.dir.cleanup()

    def write(self, name, text, opener=open):
        path = os.path.join(self.dir.name, name)
        with opener(path, "wt") as f:
            f.write(text)
        return path

    def run_kestrel(self, *args):
        return subprocess.run([KESTREL, *args], capture_output=True, text=True, timeout=60)

    def model(self, out):
        lits = []
        for line in out.splitlines():
            if line.startswith("v "):
                lits += [int(t) for t in line.split()[1:]]
        self.assertEqual(lits[-1], 0)
        return set(lits[:-1])

    def test_answers_and_models(self):
        clauses = [[1, 2, -3], [-1, 3], [-2, 3], [-3, -4], [4, 1, 2]]
        for name, opener in (("f.cnf", open), ("f.cnf.gz", gzip.open), ("f.cnf.xz", lzma.open)):
            r = self.run_kestrel(self.write(name, dimacs(4, clauses), opener))
            self.assertEqual(r.returncode, 10, name)
            self.assertIn("s SATISFIABLE\n", r.stdout)
            model = self.model(r.stdout)
            self.assertEqual(sorted(abs(l) for l in model), [1, 2, 3, 4])
            for c in clauses:
                self.assertTrue(any(l in model for l in c), (name, c))
        n, php = pigeonhole(4)
        r = self.run_kestrel(self.write("php.cnf", dimacs(n, php)))
        self.assertEqual(r.returncode, 20)
        self.assertIn("s UNSATISFIABLE\n", r.stdout)

    def test_failed_assumptions(self):
        formula = self.write("f.cnf", dimacs(4, [[-1, -2], [-3, 4]]))
        r = self.run_kestrel(formula, self.write("a.txt", "3 1 2 -4 0\n"))
        self.assertEqual(r.returncode, 20)
        failed = [l for l in r.stdout.splitlines() if l.startswith("c failed:")]
        self.assertEqual(len(failed), 1)
        lits = [int(t) for t in failed[0].split()[2:]]
        self.assertEqual(lits[-1], 0)
        self.assertTrue(set(lits[:-1]) in ({1, 2}, {3, -4}), lits)
        r = self.run_kestrel(formula, self.write("b.txt", "1 -2 0\n"))
        self.assertEqual(r.returncode, 10)
        self.assertTrue({1, -2} <= self.model(r.stdout))

    def test_malformed_input_gives_one_error_line(self):
        cases = {
            "bad token": "p cnf 2 1\n1 x 0\n",
            "no final 0": "p cnf 2 1\n1 -2\n",
            "literal beyond header": "p cnf 2 1\n1 3 0\n",
            "clause before header": "1 2 0\np cnf 2 1\n",
            "no header": "c nothing\n",
            "bad header": "p wcnf 2 1\n1 0\n",
        }
        for what, text in cases.items():
            r = self.run_kestrel(self.write("bad.cnf", text))
            self.assertNotIn(r.returncode, (0, 10, 20), what)
            errors = [l for l in r.stdout.splitlines() if l.startswith("c error:")]
            self.assertEqual(len(errors), 1, (what, r.stdout))
            self.assertFalse(any(l.startswith("s ") for l in r.stdout.splitlines()), what)
        for args in ([os.path.join(self.dir.name, "missing.cnf")], ["-no-such-option", "x.cnf"], []):
            r = self.run_kestrel(*args)
            self.assertNotIn(r.returncode, (0, 10, 20), args)
            self.assertEqual(sum(l.startswith("c error:") for l in r.stdout.splitlines()), 1, args)
        formula = self.write("ok.cnf", dimacs(2, [[1, 2]]))
        r = self.run_kestrel(formula, self.write("a.txt", "1 5 0\n"))
        self.assertEqual(r.returncode, 1)

    def test_help_and_version(self):
        for args in (["--help"], ["-h"], ["-help"]):
            r = self.run_kestrel(*args)
            self.assertEqual(r.returncode, 0, args)
            self.assertTrue(r.stdout.startswith("usage: kestrel "), (args, r.stdout))
            self.assertIn("--version", r.stdout)
            self.assertIn("-rnd-seed", r.stderr)  # the solver's options, listed as ever
        r = self.run_kestrel("--version")
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        self.assertRegex(r.stdout, r"^kestrel \d+\.\d+\.\d+\n$")

    def test_sigint_stops_a_hard_solve(self):
        n, php = pigeonhole(12)
        path = self.write("hard.cnf", dimacs(n, php))
        p = subprocess.Popen([KESTREL, path], stdout=subprocess.PIPE, text=True)
        time.sleep(0.5)
        start = time.monotonic()
        p.send_signal(signal.SIGINT)
        out, _ = p.communicate(timeout=20)
        self.assertLess(time.monotonic() - start, 2.0)
        self.assertEqual(p.returncode, 0)
        self.assertIn("s UNKNOWN\n", out)


if __name__ == "__main__":
    KESTREL = sys.argv.pop(1)
    unittest.main()
