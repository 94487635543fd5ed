#!/usr/bin/env python3
"""The Python module drift, imported from the build tree (PYTHONPATH) by the
interpreter it was built for.

Usage: test_module.py GROUP
  GROUP is one of:
    answers     random small instances against brute force: statuses, costs
                and models of the three algorithms, also after clauses,
                weights and assumptions change between solves
    statuses    each status with its cost and model, assumptions for one
                solve only
    errors      bad literals, weights and options raise ValueError or
                TypeError and leave the solver as it was
    files       read(): a fixture in both formats, a missing file, a
                folder, a malformed file
    callbacks   on_improvement sees strictly falling costs of true models,
                the last one the final cost; a callback that raises, a stop
                callable and Ctrl-C end a solve and keep its best solution
    threads     two solves at once in two threads (the GIL is released),
                budgets alone end threaded solves, a solving Solver refuses
                other calls
    readme      the README's Python example runs and prints what it says
    install     cmake --install puts a module that imports from the prefix
                (needs DRIFT_BUILD, DRIFT_CMAKE, DRIFT_PYTHON_INSTALL_DIR)
Exits 0 when every check passes.
"""
import itertools
import os
import random
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import drift

HERE = os.path.dirname(os.path.abspath(__file__))
README = os.path.join(HERE, "..", "..", "README.md")
FIXTURES = os.path.join(HERE, "fixtures")
SAFETY = 60  # seconds: a time limit that only a broken solve reaches


def satisfied(clause, true):
    return any(lit in true for lit in clause)


def brute_force(nvars, hard, soft):
    """The optimum cost, or None when no assignment satisfies `hard`."""
    best = None
    for values in itertools.product((False, True), repeat=nvars):
        true = {v + 1 if values[v] else -(v + 1) for v in range(nvars)}
        if all(satisfied(c, true) for c in hard):
            cost = sum(w for c, w in soft if not satisfied(c, true))
            best = cost if best is None else min(best, cost)
    return best


def cost_of(model, hard, soft):
    """The cost of `model` (the literals of 1..n); fails when it is no such
    list, leaves out a variable of the clauses or falsifies a hard clause."""
    assert model == [v if v in model else -v for v in range(1, len(model) + 1)], model
    assert all(abs(lit) <= len(model) for c in hard + [c for c, _ in soft] for lit in c), model
    true = set(model)
    falsified = [c for c in hard if not satisfied(c, true)]
    assert not falsified, f"hard clauses falsified: {falsified}"
    return sum(w for c, w in soft if not satisfied(c, true))


def random_instance(rng, nvars):
    def clause(low, high):
        return [rng.choice((1, -1)) * rng.randint(1, nvars) for _ in range(rng.randint(low, high))]
    hard = [clause(1, 3) for _ in range(rng.randint(0, 2 * nvars))]
    heavy = rng.random() < 0.2
    soft = [(clause(0 if rng.random() < 0.05 else 1, 3), rng.randint(1, 2**40 if heavy else 9))
            for _ in range(rng.randint(1, 2 * nvars))]
    return hard, soft


def solver_of(hard, soft):
    solver = drift.Solver()
    for clause in hard:
        solver.add_hard(clause)
    for clause, weight in soft:
        solver.add_soft(clause, weight)
    return solver


def unbounded_instance(nvars=30):
    """An instance that the local search alone never closes: it cannot
    prove its positive optimum, so only a limit or a stop ends it."""
    hard = [[v, v + 1] for v in range(1, nvars)]
    soft = [([-v], 1 + v % 3) for v in range(1, nvars + 1)]
    return hard, soft


def pigeons(holes):
    """holes + 1 pigeons in `holes` holes: unsatisfiable, and neither the
    local search nor a few SAT conflicts can tell."""
    var = lambda p, h: p * holes + h + 1
    hard = [[var(p, h) for h in range(holes)] for p in range(holes + 1)]
    hard += [[-var(p, h), -var(q, h)] for h in range(holes)
             for p in range(holes + 1) for q in range(p + 1, holes + 1)]
    return hard


class Answers(unittest.TestCase):
    def check_complete(self, solver, nvars, hard, soft, assumptions, algorithm, where):
        optimum = brute_force(nvars, hard + [[a] for a in assumptions], soft)
        status = solver.solve(assumptions, algorithm=algorithm, time_limit=SAFETY)
        self.assertEqual(status, solver.status, where)
        if optimum is None:
            self.assertEqual((status, solver.cost, solver.model), ("infeasible", None, None), where)
            return
        self.assertEqual((status, solver.cost), ("optimum", optimum), where)
        self.assertEqual(cost_of(solver.model, hard + [[a] for a in assumptions], soft), optimum, where)
        self.assertEqual([v if solver.value(v) else -v for v in range(1, len(solver.model) + 1)], solver.model)

    def test_complete_algorithms_against_brute_force(self):
        # Each instance is solved, then changed and solved again three times:
        # a clause added, a weight changed, assumptions for one solve.
        rng = random.Random(17)
        for case in range(100):
            nvars = rng.randint(1, 8)
            hard, soft = random_instance(rng, nvars)
            algorithm = ("linear", "correction_sets")[case % 2]
            solver = solver_of(hard, soft)
            where = f"case {case} ({algorithm}): hard {hard} soft {soft}"
            self.check_complete(solver, nvars, hard, soft, [], algorithm, where)
            for step in range(3):
                change = rng.choice(("hard", "soft", "weight"))
                clause = [rng.choice((1, -1)) * rng.randint(1, nvars + 1) for _ in range(rng.randint(1, 2))]
                if change == "hard":
                    solver.add_hard(clause)
                    hard.append(clause)
                elif change == "soft":
                    weight = rng.randint(1, 9)
                    self.assertEqual(solver.add_soft(clause, weight), len(soft))
                    soft.append((clause, weight))
                else:
                    number, weight = rng.randrange(len(soft)), rng.randint(1, 9)
                    solver.set_weight(number, weight)
                    soft[number] = (soft[number][0], weight)
                    clause = (number, weight)
                if change != "weight":
                    nvars = max(nvars, max(abs(lit) for lit in clause))
                assumptions = [rng.choice((1, -1)) * v
                               for v in rng.sample(range(1, nvars + 1), rng.randint(0, min(2, nvars)))]
                where += f"; {change} {clause}, assuming {assumptions}"
                self.check_complete(solver, nvars, hard, soft, assumptions, algorithm, where)

    def test_local_search_finds_solutions_and_proves_nothing_false(self):
        rng = random.Random(5)
        for case in range(40):
            nvars = rng.randint(1, 8)
            hard, soft = random_instance(rng, nvars)
            optimum = brute_force(nvars, hard, soft)
            solver = solver_of(hard, soft)
            status = solver.solve(algorithm="local_search", flip_budget=20000, seed=case + 1, time_limit=SAFETY)
            where = f"case {case}: hard {hard} soft {soft}"
            if optimum is None:
                self.assertIn(status, ("infeasible", "unknown"), where)
                continue
            self.assertIn(status, ("optimum", "feasible"), where)
            self.assertEqual(cost_of(solver.model, hard, soft), solver.cost, where)
            self.assertGreaterEqual(solver.cost, optimum, where)
            if status == "optimum":
                self.assertEqual(solver.cost, optimum, where)


class Statuses(unittest.TestCase):
    def test_table(self):
        # name, hard, soft, assumptions, status, cost
        cases = [
            ("no clauses", [], [], [], "optimum", 0),
            ("hard clauses only", [[1, 2], [-1]], [], [], "optimum", 0),
            ("an empty hard clause", [[1], []], [([1], 1)], [], "infeasible", None),
            ("contradicting units", [[1], [-1]], [([2], 1)], [], "infeasible", None),
            ("empty soft clauses cost always", [], [([], 4), ([1], 2), ([-1], 1), ([], 3)], [], "optimum", 8),
            ("an assumption against a hard clause", [[-1, 2], [-2]], [([1], 1)], [1], "infeasible", None),
            ("assumptions raise the cost", [[1, 2]], [([-1], 3), ([-2], 5)], [-1], "optimum", 5),
        ]
        for name, hard, soft, assumptions, status, cost in cases:
            for algorithm in ("linear", "correction_sets"):
                with self.subTest(name, algorithm=algorithm):
                    solver = solver_of(hard, soft)
                    self.assertEqual(solver.solve(assumptions, algorithm=algorithm, time_limit=SAFETY), status)
                    self.assertEqual((solver.status, solver.cost), (status, cost))
                    if cost is None:
                        self.assertIsNone(solver.model)
                    else:
                        nvars = max([abs(lit) for c in hard + [c for c, _ in soft] for lit in c], default=0)
                        self.assertEqual(cost_of(solver.model, hard + [[a] for a in assumptions], soft), cost)

    def test_before_any_solve(self):
        solver = drift.Solver()
        self.assertEqual((solver.status, solver.cost, solver.model), ("unknown", None, None))
        self.assertRaises(ValueError, solver.value, 1)

    def test_assumptions_hold_for_one_solve(self):
        solver = solver_of([[-1, -2]], [([1], 1), ([2], 1)])
        solver.assume(1)
        solver.assume(2)
        self.assertEqual(solver.solve(), "infeasible")
        self.assertEqual((solver.solve(), solver.cost), ("optimum", 1))
        self.assertEqual(solver.solve(assumptions=[-1, -2]), "optimum")
        self.assertEqual((solver.cost, solver.model), (2, [-1, -2]))
        solver.assume(1)
        self.assertEqual(solver.solve([2]), "infeasible")  # assume() and the argument together
        self.assertEqual(solver.solve(), "optimum")

    def test_weights_change_between_solves(self):
        solver = solver_of([[1, 2]], [])
        self.assertEqual([solver.add_soft([-1], 3), solver.add_soft([-2], 5)], [0, 1])
        self.assertEqual((solver.solve(), solver.cost, solver.model), ("optimum", 3, [1, -2]))
        solver.set_weight(1, 2)
        self.assertEqual((solver.solve(), solver.cost, solver.model), ("optimum", 2, [-1, 2]))
        self.assertRaises(ValueError, solver.set_weight, 2, 1)
        self.assertRaises(ValueError, solver.set_weight, 0, 0)

    def test_feasible_and_unknown(self):
        # The local search alone proves no positive optimum ...
        solver = solver_of([], [([1], 2), ([-1], 3)])
        self.assertEqual(solver.solve(algorithm="local_search", flip_budget=10000), "feasible")
        self.assertEqual((solver.cost, solver.model), (2, [-1]))
        # ... and finds no solution where there is none.
        solver = solver_of(pigeons(6), [([1], 1)])
        self.assertEqual(solver.solve(algorithm="local_search", flip_budget=10000), "unknown")
        self.assertEqual((solver.cost, solver.model), (None, None))
        self.assertRaises(ValueError, solver.value, 1)

    def test_counts(self):
        solver = solver_of([[1, -7], [2]], [([3], 1)])
        solver.assume(-9)
        self.assertEqual((solver.num_vars, solver.num_hard, solver.num_soft), (9, 2, 1))


class Errors(unittest.TestCase):
    def test_bad_values(self):
        solver = drift.Solver()
        # call, exception
        # Values the module cannot pass on (beyond the C types) and values the
        # library refuses.
        cases = [
            (lambda: solver.add_hard([1, 0]), ValueError),
            (lambda: solver.add_hard([2**31 - 1]), ValueError),
            (lambda: solver.add_hard([2**31]), ValueError),
            (lambda: solver.add_hard([-2**31]), ValueError),
            (lambda: solver.add_hard([2**64]), ValueError),
            (lambda: solver.add_hard([1.0]), TypeError),
            (lambda: solver.add_hard("12"), TypeError),
            (lambda: solver.add_hard(3), TypeError),
            (lambda: solver.add_hard([True]), TypeError),
            (lambda: solver.add_soft([1], True), TypeError),
            (lambda: solver.add_soft([False], 1), TypeError),
            (lambda: solver.assume(True), TypeError),
            (lambda: solver.add_soft([1, 0], 1), ValueError),
            (lambda: solver.add_soft([1], 0), ValueError),
            (lambda: solver.add_soft([1], -4), ValueError),
            (lambda: solver.add_soft([1], 2**63), ValueError),
            (lambda: solver.add_soft([1], 2**64), ValueError),
            (lambda: solver.add_soft([1], 1.5), TypeError),
            (lambda: solver.set_weight(0, 1), ValueError),
            (lambda: solver.assume(0), ValueError),
            (lambda: solver.assume(-2**31), ValueError),
            (lambda: solver.solve([1, 0]), ValueError),
            (lambda: solver.solve(algorithm="greedy"), ValueError),
            (lambda: solver.solve(seed=0), ValueError),
            (lambda: solver.solve(threads=0), ValueError),
            (lambda: solver.solve(threads=65), ValueError),
            (lambda: solver.solve(seed=2**32), ValueError),
            (lambda: solver.solve(time_limit=-1), ValueError),
            (lambda: solver.solve(time_limit=float("nan")), ValueError),
            (lambda: solver.solve(time_limit="1"), TypeError),
            (lambda: solver.solve(flip_budget=-1), ValueError),
            (lambda: solver.solve(conflict_budget=2**64), ValueError),
            (lambda: solver.solve(algorithm="local_search", conflict_budget=100), ValueError),
        ]
        for number, (call, error) in enumerate(cases):
            with self.subTest(number):
                self.assertRaises(error, call)
        # Nothing of the failed calls stayed: no clause, no assumption.
        self.assertEqual((solver.num_hard, solver.num_soft), (0, 0))
        self.assertEqual((solver.solve(), solver.cost, solver.model), ("optimum", 0, []))

    def test_far_variables(self):
        # Memory follows the largest variable: one far above the literals is
        # refused before anything is allocated, unless the caller allows it.
        solver = drift.Solver()
        solver.add_hard([600000])
        solver.add_soft([-600000], 3)
        with self.assertRaises(ValueError):
            solver.solve()
        self.assertEqual(solver.solve(max_unused_variables=2**20), "optimum")
        self.assertEqual((solver.cost, solver.value(600000)), (3, True))

    def test_tunables(self):
        solver = drift.Solver()
        solver.add_hard([-1, -2])
        solver.add_soft([1], 2)
        solver.add_soft([2], 3)
        for bad in ({"no_such_tunable": 1}, {"max_share": 1000}, {"first_conflicts": 0.5}, {"search.bogus": 1},
                    {"search.walk_prob": 2}, {"search.max_tries": -1}):
            with self.assertRaises(ValueError):
                solver.solve(tunables=bad)
        self.assertEqual(solver.solve(tunables={"first_conflicts": 1, "repair_conflicts": 1,
                                                "search.smooth_prob": 0.5}), "optimum")
        self.assertEqual(solver.cost, 2)

    def test_weight_sum(self):
        solver = drift.Solver()
        solver.add_soft([-1], 2**63 - 2)
        solver.add_soft([1], 1)
        self.assertEqual((solver.solve(), solver.cost), ("optimum", 1))
        # One more unit of weight leaves 63 bits.
        with self.assertRaises(ValueError):
            solver.add_soft([2], 1)
            solver.solve()

    def test_value_out_of_range(self):
        solver = solver_of([[1], [-3]], [])
        solver.solve()
        self.assertEqual([solver.value(v) for v in (1, 3)], [True, False])
        for var in (0, -1, 4, 2**70):
            self.assertRaises(ValueError, solver.value, var)


class Files(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.folder.cleanup()

    def write(self, name, text):
        path = os.path.join(self.folder.name, name)
        with open(path, "w") as out:
            out.write(text)
        return path

    def test_fixtures(self):
        # Both files hold the same instance of optimum 7 (the comment says so).
        for name in ("small.wcnf", "small-new-format.wcnf"):
            with self.subTest(name):
                path = os.path.join(FIXTURES, name)
                solver = drift.Solver()
                solver.read(path)
                self.assertEqual((solver.solve(), solver.cost), ("optimum", 7))
                self.assertEqual((solver.num_vars, solver.num_hard, solver.num_soft), (6, 5, 7))
                # Clauses added after a read join the instance read.
                solver.add_hard([-6])
                self.assertEqual((solver.solve(), solver.cost), ("optimum", 9))

    def test_path_like_and_compressed(self):
        import gzip, pathlib
        with open(os.path.join(FIXTURES, "small.wcnf"), "rb") as plain:
            data = gzip.compress(plain.read())
        path = pathlib.Path(self.folder.name) / "small.wcnf.gz"
        path.write_bytes(data)
        solver = drift.Solver()
        solver.read(path)
        self.assertEqual((solver.solve(), solver.cost), ("optimum", 7))

    def test_unreadable(self):
        solver = drift.Solver()
        missing = os.path.join(self.folder.name, "missing.wcnf")
        with self.assertRaises(FileNotFoundError) as caught:
            solver.read(missing)
        self.assertEqual(caught.exception.filename, missing)
        self.assertRaises(IsADirectoryError, solver.read, self.folder.name)
        self.assertRaises(TypeError, solver.read, 5)

    def test_malformed(self):
        path = self.write("bad.wcnf", "p wcnf 2 2 10\n10 1 2 0\n3 1 x 0\n")
        solver = drift.Solver()
        with self.assertRaises(ValueError) as caught:
            solver.read(path)
        self.assertIn(f"{path}:3:", str(caught.exception))


class Callbacks(unittest.TestCase):
    def test_improvements(self):
        rng = random.Random(3)
        nvars = 40
        hard = [[rng.choice((1, -1)) * rng.randint(1, nvars) for _ in range(3)] for _ in range(60)]
        soft = [([rng.choice((1, -1)) * rng.randint(1, nvars)], rng.randint(1, 50)) for _ in range(80)]
        for algorithm in ("linear", "correction_sets", "local_search"):
            with self.subTest(algorithm):
                seen = []
                solver = solver_of(hard, soft)
                solver.solve(algorithm=algorithm, on_improvement=lambda cost, model: seen.append((cost, model)),
                             flip_budget=200000 if algorithm == "local_search" else 0, time_limit=SAFETY)
                self.assertIn(solver.status, ("optimum", "feasible"))
                self.assertTrue(seen)
                costs = [cost for cost, _ in seen]
                self.assertEqual(costs, sorted(set(costs), reverse=True), "strictly falling")
                self.assertEqual(costs[-1], solver.cost)
                for cost, model in seen:
                    self.assertEqual(cost_of(model, hard, soft), cost)

    def test_a_raising_callback_ends_the_solve(self):
        class Enough(Exception):
            pass
        seen = []

        def on_improvement(cost, model):
            seen.append(cost)
            raise Enough(cost)
        hard, soft = unbounded_instance()
        solver = solver_of(hard, soft)
        with self.assertRaises(Enough) as caught:
            solver.solve(algorithm="local_search", on_improvement=on_improvement, time_limit=SAFETY)
        self.assertEqual(caught.exception.args, (seen[0],))
        self.assertEqual(len(seen), 1, "no callback after the one that raised")
        # The solve ended long before its time limit, with the solution it had.
        self.assertEqual((solver.status, solver.cost), ("feasible", seen[0]))
        self.assertEqual(cost_of(solver.model, hard, soft), seen[0])
        # The solver goes on as before.
        self.assertEqual(solver.solve(algorithm="linear", time_limit=SAFETY), "optimum")

    def test_stop_callable(self):
        hard, soft = unbounded_instance()
        solver = solver_of(hard, soft)
        seen = []
        self.assertEqual(solver.solve(algorithm="local_search", on_improvement=lambda c, m: seen.append(c),
                                      stop=lambda: len(seen) > 0, time_limit=SAFETY), "feasible")
        self.assertEqual(solver.cost, seen[-1])
        # A stop that raises is raised by solve().
        with self.assertRaises(ZeroDivisionError):
            solver.solve(algorithm="local_search", stop=lambda: 1 / 0, time_limit=SAFETY)
        self.assertIn(solver.status, ("feasible", "unknown"))

    def test_time_limit(self):
        solver = solver_of(*unbounded_instance())
        self.assertEqual(solver.solve(algorithm="local_search", time_limit=0.3), "feasible")

    def test_ctrl_c(self):
        # ctest may start us with SIGINT ignored; Python's own handler turns it
        # into KeyboardInterrupt.
        previous = signal.signal(signal.SIGINT, signal.default_int_handler)
        try:
            solver = solver_of(*unbounded_instance())
            timer = threading.Timer(0.2, os.kill, (os.getpid(), signal.SIGINT))
            timer.start()
            with self.assertRaises(KeyboardInterrupt):
                solver.solve(algorithm="local_search", time_limit=SAFETY)
            timer.join()
            self.assertEqual(solver.status, "feasible")
        finally:
            signal.signal(signal.SIGINT, previous)


class Threads(unittest.TestCase):
    def test_two_solves_at_once(self):
        # While two solves run in other threads, this one runs Python code:
        # with the GIL held by a solve it could run only inside the solves'
        # callbacks, and the solves (3 s each) would be over before its short
        # loop is.
        solvers = [solver_of(*unbounded_instance(30 + i)) for i in range(2)]
        started = [threading.Event() for _ in solvers]
        threads = [threading.Thread(target=s.solve,
                                    kwargs=dict(algorithm="local_search", time_limit=3.0,
                                                on_improvement=lambda cost, model, e=e: e.set()))
                   for s, e in zip(solvers, started)]
        for thread in threads:
            thread.start()
        for event in started:
            event.wait()
        total = 0
        for k in range(20000):
            total += k
        self.assertTrue(all(thread.is_alive() for thread in threads), "a solve held the interpreter")
        for thread in threads:
            thread.join()
        for i, solver in enumerate(solvers):
            hard, soft = unbounded_instance(30 + i)
            self.assertEqual(solver.status, "feasible")
            self.assertEqual(cost_of(solver.model, hard, soft), solver.cost)

    def test_threaded_solves_against_brute_force(self):
        rng = random.Random(23)
        for case in range(20):
            nvars = rng.randint(1, 8)
            hard, soft = random_instance(rng, nvars)
            solver = solver_of(hard, soft)
            solver.solve(algorithm=("linear", "correction_sets")[case % 2], threads=4, time_limit=SAFETY)
            self.assertEqual(solver.cost, brute_force(nvars, hard, soft), case)
            if solver.cost is None:
                self.assertEqual(solver.status, "infeasible", case)
            else:
                self.assertEqual(solver.status, "optimum", case)
                self.assertEqual(cost_of(solver.model, hard, soft), solver.cost, case)

    def test_answers_in_two_threads(self):
        rng = random.Random(11)
        instances = [(n, *random_instance(rng, n)) for n in [rng.randint(3, 8) for _ in range(40)]]
        answers = {}

        def work(part):
            for index in range(part, len(instances), 2):
                nvars, hard, soft = instances[index]
                solver = solver_of(hard, soft)
                solver.solve(algorithm=("linear", "correction_sets")[part], time_limit=SAFETY)
                answers[index] = (solver.cost, solver.model)
        threads = [threading.Thread(target=work, args=(part,)) for part in range(2)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        for index, (nvars, hard, soft) in enumerate(instances):
            cost, model = answers[index]
            self.assertEqual(cost, brute_force(nvars, hard, soft), index)
            if cost is not None:
                self.assertEqual(cost_of(model, hard, soft), cost)

    def test_a_budget_alone_ends_a_threaded_solve(self):
        # Hard clauses that neither side settles within the budgets: only the
        # budgets end these solves (the stop callable is a safety net).
        solver = solver_of(pigeons(8), [([1], 1)])
        for budgets in [dict(conflict_budget=100), dict(flip_budget=20000),
                        dict(flip_budget=20000, conflict_budget=100)]:
            for threads in (2, 4):
                deadline = time.monotonic() + SAFETY
                stopped = []

                def safety_stop():
                    if time.monotonic() < deadline:
                        return False
                    stopped.append(True)
                    return True
                status = solver.solve(threads=threads, stop=safety_stop, **budgets)
                self.assertEqual((status, stopped), ("unknown", []), (threads, budgets))

    def test_a_solving_solver_refuses_calls(self):
        hard, soft = unbounded_instance()
        solver = solver_of(hard, soft)
        from_callback, from_thread = [], []
        started = threading.Event()

        def on_improvement(cost, model):
            try:
                solver.add_hard([1])
            except RuntimeError as error:
                from_callback.append(error)
            started.set()
        thread = threading.Thread(target=solver.solve, kwargs=dict(
            algorithm="local_search", on_improvement=on_improvement, stop=lambda: len(from_thread) == 3,
            time_limit=SAFETY))
        thread.start()
        started.wait()
        for call in (lambda: solver.solve(), lambda: solver.assume(1), lambda: solver.num_vars):
            try:
                call()
            except RuntimeError as error:
                from_thread.append(error)
        thread.join()
        self.assertEqual((len(from_thread), bool(from_callback)), (3, True))
        self.assertEqual(solver.num_hard, len(hard))
        self.assertEqual(solver.status, "feasible")


class Readme(unittest.TestCase):
    def test_python_example(self):
        with open(README) as readme:
            text = readme.read()
        lines = text.split("## Using drift as a library", 1)[1].split("\n")
        block = itertools.takewhile(lambda line: line.startswith("    "), lines[lines.index("    import drift"):])
        code = "\n".join(line[4:] for line in block)
        self.assertLessEqual(len(code.splitlines()), 5)
        expected = re.search(r"# prints (.*)$", code).group(1)
        result = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=SAFETY)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.strip(), expected)


class Install(unittest.TestCase):
    def test_import_from_the_prefix(self):
        build, cmake, folder = (os.environ[k] for k in ("DRIFT_BUILD", "DRIFT_CMAKE", "DRIFT_PYTHON_INSTALL_DIR"))
        with tempfile.TemporaryDirectory() as prefix:
            subprocess.run([cmake, "--install", build, "--prefix", prefix, "--component", "python"],
                           check=True, capture_output=True, timeout=SAFETY)
            installed = os.path.join(prefix, folder)
            self.assertTrue(any(name.startswith("drift.") for name in os.listdir(installed)), installed)
            environment = dict(os.environ, PYTHONPATH=installed)
            code = ("import drift; s = drift.Solver(); s.add_soft([1], 2); s.add_soft([-1], 3); "
                    "print(drift.__file__, s.solve(), s.cost)")
            result = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, cwd=prefix,
                                    env=environment, timeout=SAFETY)
            self.assertEqual(result.returncode, 0, result.stderr)
            path, status, cost = result.stdout.split()
            self.assertTrue(path.startswith(installed), path)
            self.assertEqual((status, cost), ("optimum", "2"))


GROUPS = {"answers": Answers, "statuses": Statuses, "errors": Errors, "files": Files, "callbacks": Callbacks,
          "threads": Threads, "readme": Readme, "install": Install}


def main(argv):
    if len(argv) != 2 or argv[1] not in GROUPS:
        print(__doc__, file=sys.stderr)
        return 2
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(GROUPS[argv[1]])
    return 0 if unittest.TextTestRunner(verbosity=2).run(suite).wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
