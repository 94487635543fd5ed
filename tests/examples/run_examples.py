#!/usr/bin/env python3
"""The example programs of examples/, built and run against a copy of drift
installed into a temporary prefix, as a user builds them: the C program on
ipamir through pkg-config, the C++ program on the API through
find_package(drift) with examples/CMakeLists.txt, the Python script with
the installed module on PYTHONPATH. Each one's answers are checked: the
optima against brute force or the known values, the models against the
clauses.

usage: run_examples.py BUILD_DIR CMAKE CC CXX PYTHON_DIR PYTHON_ENVIRONMENT [FLAG...]
PYTHON_DIR is where cmake --install puts the module, relative to the prefix
("" when the module is not built); PYTHON_ENVIRONMENT holds the variables
the interpreter needs to load the module, NAME=VALUE|NAME=VALUE... (the
sanitizer's runtime; "" when none); FLAGs are
compile and link flags the library's build needs (a sanitizer).
Exits 77 (skipped) when a part cannot run here (no pkg-config, no Python
module) and the others pass."""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.join(HERE, "..", "..", "examples")
FIXTURE = os.path.join(HERE, "..", "e2e", "fixtures", "weighted.wcnf")
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
from check_answer import brute_optimum, cost_of, read_instance, satisfied  # noqa: E402

SAFETY = 120  # seconds: a limit that only a broken example reaches
BUILD = CMAKE = CC = CXX = PYTHON_DIR = PYTHON_ENVIRONMENT = None
FLAGS = []
work = prefix = None


def run(cmd, **kw):
    r = subprocess.run(cmd, capture_output=True, text=True, timeout=SAFETY, **kw)
    if r.returncode != 0:
        raise AssertionError(f"failed ({r.returncode}): {' '.join(cmd)}\n{r.stdout}\n{r.stderr}")
    return r.stdout


def setUpModule():
    global work, prefix
    work = tempfile.mkdtemp(prefix="drift-examples-")
    prefix = os.path.join(work, "prefix")
    run([CMAKE, "--install", BUILD, "--prefix", prefix])


def tearDownModule():
    shutil.rmtree(work, ignore_errors=True)


def library_environment():
    return dict(os.environ, LD_LIBRARY_PATH=os.path.join(prefix, "lib"))


def check_model(test, instance, literals, cost):
    """literals is the list [±1, ..., ±n] of a solution of `cost`."""
    test.assertEqual([abs(l) for l in literals], list(range(1, instance.nvars + 1)))
    bits = "".join("1" if l > 0 else "0" for l in literals)
    for clause in instance.hard:
        test.assertTrue(satisfied(clause, bits), f"hard clause {clause} falsified")
    test.assertEqual(cost_of(instance, bits), cost)


class C(unittest.TestCase):
    def test_incremental_solves_over_ipamir(self):
        if shutil.which("pkg-config") is None:
            self.skipTest("pkg-config is not installed")
        env = dict(os.environ, PKG_CONFIG_PATH=os.path.join(prefix, "lib", "pkgconfig"))
        flags = run(["pkg-config", "--cflags", "--libs", "drift"], env=env).split()
        program = os.path.join(work, "incremental")
        run([CC, "-std=c99", "-Wall", "-Werror", *FLAGS, os.path.join(EXAMPLES, "incremental.c"), "-o", program,
             *flags])
        lines = run([program], env=library_environment()).splitlines()
        self.assertRegex(lines[0], r"^drift \d+\.\d+\.\d+$")
        # The optima by hand: items of prices 3, 5, 4; item 1 or 2, item 2 or 3.
        self.assertEqual(lines[1:], [
            "solve 1: optimum, cost 5, values -1 2 -3",
            "solve 2 (item 2 forbidden): optimum, cost 7, values 1 -2 3",
            "solve 3 (and item 3 assumed not taken): infeasible",
            "solve 4 (the assumption is gone): optimum, cost 7, values 1 -2 3",
        ])


class Cpp(unittest.TestCase):
    program = None

    @classmethod
    def setUpClass(cls):
        binary = os.path.join(work, "examples-build")
        run([CMAKE, "-S", EXAMPLES, "-B", binary, f"-DCMAKE_PREFIX_PATH={prefix}", f"-DCMAKE_CXX_COMPILER={CXX}",
             f"-DCMAKE_CXX_FLAGS={' '.join(FLAGS + ['-Wall', '-Wextra', '-Werror'])}",
             f"-DCMAKE_EXE_LINKER_FLAGS={' '.join(FLAGS)}"])
        run([CMAKE, "--build", binary])
        cls.program = os.path.join(binary, "solve_file")

    def check_answer(self, lines, instance, status):
        """lines: the program's output; returns the final cost."""
        self.assertEqual(lines[0], f"{instance.nvars} variables, {len(instance.hard)} hard and "
                                   f"{len(instance.soft)} soft clauses")
        costs = []
        for line in lines[1:-2]:
            improvement = re.fullmatch(r"cost (\d+) after \d+\.\d{3} s", line)
            self.assertIsNotNone(improvement, line)
            costs.append(int(improvement.group(1)))
        self.assertTrue(costs, "no improvement printed")
        self.assertEqual(costs, sorted(set(costs), reverse=True), "improvements must fall")
        final = re.fullmatch(rf"{status}, cost (\d+)", lines[-2])
        self.assertIsNotNone(final, lines[-2])
        cost = int(final.group(1))
        self.assertEqual(cost, costs[-1])
        self.assertTrue(lines[-1].startswith("model: "), lines[-1])
        check_model(self, instance, [int(t) for t in lines[-1].split()[1:]], cost)
        return cost

    def test_solves_a_file_to_its_optimum(self):
        instance = read_instance(FIXTURE)
        lines = run([self.program, FIXTURE, str(SAFETY)]).splitlines()
        self.assertEqual(self.check_answer(lines, instance, "optimum"), brute_optimum(instance))

    def test_ctrl_c_ends_the_solve_with_the_best_solution(self):
        instance_path = os.path.join(EXAMPLES, "example.wcnf")  # not proved optimal within seconds
        with subprocess.Popen([self.program, instance_path, str(SAFETY)], stdout=subprocess.PIPE, text=True) as p:
            lines = [p.stdout.readline().rstrip("\n"), p.stdout.readline().rstrip("\n")]  # counts, first cost
            p.send_signal(signal.SIGINT)
            rest, _ = p.communicate(timeout=10)
        self.assertEqual(p.returncode, 0)
        self.check_answer(lines + rest.splitlines(), read_instance(instance_path), "feasible")

    def test_errors_of_the_file_and_the_options(self):
        for args, message in [(["missing.wcnf"], "solve_file: missing.wcnf: No such file or directory"),
                              ([FIXTURE, "-1"], "solve_file: time limit is not a non-negative number of seconds")]:
            r = subprocess.run([self.program, *args], capture_output=True, text=True, cwd=work, timeout=SAFETY)
            self.assertEqual((r.returncode, r.stderr.strip()), (1, message))


class Python(unittest.TestCase):
    def test_vertex_cover(self):
        if not PYTHON_DIR:
            self.skipTest("the Python module is not built")
        env = dict(os.environ, PYTHONPATH=os.path.join(prefix, PYTHON_DIR))
        if PYTHON_ENVIRONMENT:
            env.update(item.split("=", 1) for item in PYTHON_ENVIRONMENT.split("|"))
        lines = run([sys.executable, os.path.join(EXAMPLES, "vertex_cover.py")], cwd=work, env=env).splitlines()
        improvements = [int(line.split()[-1]) for line in lines if line.startswith("found a cover of cost ")]
        self.assertEqual(improvements, sorted(set(improvements), reverse=True))
        self.assertEqual(improvements[-1], 9)
        # The optima by brute force over the 64 subsets of the six vertices.
        self.assertEqual(lines[len(improvements):], [
            "cheapest cover: optimum, cost 9, vertices [2, 3, 5, 6]",
            "with vertex 1 in: optimum, cost 11, vertices [1, 2, 5, 6]",
            "with vertices 2 and 3 out: infeasible",
            "vertex 5 costing 10: optimum, cost 13, vertices [2, 3, 4, 6]",
            "refused: literal 0 in a clause (a clause is a list of non-zero literals)",
        ])


def main(argv):
    global BUILD, CMAKE, CC, CXX, PYTHON_DIR, PYTHON_ENVIRONMENT, FLAGS
    if len(argv) < 7:
        print(__doc__, file=sys.stderr)
        return 2
    BUILD, CMAKE, CC, CXX, PYTHON_DIR, PYTHON_ENVIRONMENT = argv[1:7]
    FLAGS = argv[7:]
    suite = unittest.defaultTestLoader.loadTestsFromModule(sys.modules[__name__])
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    if not result.wasSuccessful():
        return 1
    return 77 if result.skipped else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
