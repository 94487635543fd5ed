#!/usr/bin/env python3
"""The command line of the drift programs, run as a user runs them.

Usage: run_app.py BUILD_DIR VERSION GROUP [CMAKE]
  GROUP is one of:
    options     --help, -h, --version, bad options and bad values and no
                instance (one "c error: ..." line with the usage, status
                255), options ending at the instance
    time_limit  -t ends a run (also inside the reader and inside SAT-based
                steps) with the final report, judged by check_answer.py
    stdin       "-" reads standard input, plain, gzip, xz and bzip2; files
                are recognised by their first bytes, whatever their names
    quiet       -q leaves the o, v and s lines and the error lines
    output      the final report comes once, with one s line, also at the
                cost floor; output that cannot be written is a failure
    threads     --threads N: 1 is the run of one thread line for line; N
                workers answer right (proofs included), a limit or a
                signal stops them all with one report, -q holds
    readable    the default output of the bundled example: one screen, no
                trace lines (-v brings them back), a time line after each
                o line; --progress status lines at their period; the
                --solution file holds a checked answer, and never a wrong
                one (a bad input, a kill)
    install     cmake --install (CMAKE is the cmake program) puts the four
                programs into the prefix, and they run from there
Exits 0 when every check passes.
"""
import bz2
import concurrent.futures
import errno
import gzip
import lzma
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "e2e", "fixtures")
CHECKER = os.path.join(HERE, "..", "tools", "check_answer.py")
PROGRAMS = ["drift-lin", "drift-cor", "drift-ls"]
QUICK = ["drift-lin-quick", "drift-cor-quick"]  # SAT-based steps every few thousand steps
COMPRESSORS = {"plain": lambda b: b, "gz": gzip.compress, "xz": lzma.compress, "bz2": bz2.compress}

BUILD = VERSION = CMAKE = None


def fixture(name):
    return os.path.join(FIXTURES, name)


def program(name):
    return os.path.join(BUILD, name)


def run(name, *args, stdin=None, timeout=20):
    """Runs a program; stdin is bytes or None (no input)."""
    return subprocess.run([program(name), *args], input=stdin if stdin is not None else b"",
                          capture_output=True, timeout=timeout)


def planted_instance(nvars=200, nclauses=700, seed=17):
    """Hard and soft 3-clauses, all satisfied by a planted assignment: a run
    finds a few better costs on its way to 0, within a fraction of a second."""
    import random
    rng = random.Random(seed)
    planted = [rng.random() < 0.5 for _ in range(nvars + 1)]

    def clause():
        c = [v if rng.random() < 0.5 else -v for v in rng.sample(range(1, nvars + 1), 3)]
        if not any((l > 0) == planted[abs(l)] for l in c):
            c[0] = -c[0]
        return " ".join(map(str, c)) + " 0"

    lines = ["h " + clause() for _ in range(nclauses)]
    lines += [f"{rng.randint(1, 9)} " + clause() for _ in range(nvars)]
    return ("\n".join(lines) + "\n").encode()


def random_max3sat(nvars=120, nclauses=1200, seed=5):
    """Soft random 3-clauses, ten per variable: far too hard to prove optimal
    within a second, so only a limit or a signal ends a run on it."""
    import random
    rng = random.Random(seed)
    lines = [f"p wcnf {nvars} {nclauses} {nclauses + 1}"]
    for _ in range(nclauses):
        c = [v if rng.random() < 0.5 else -v for v in rng.sample(range(1, nvars + 1), 3)]
        lines.append("1 " + " ".join(map(str, c)) + " 0")
    return ("\n".join(lines) + "\n").encode()


class Case(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="drift-app-")

    def tearDown(self):
        shutil.rmtree(self.work)

    def write(self, name, data):
        path = os.path.join(self.work, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def assert_answer(self, instance, result, *checker_options):
        """check_answer.py judges the run's output against the instance."""
        out = self.write("answer.out", result.stdout)
        judged = subprocess.run([sys.executable, CHECKER, instance, out, str(result.returncode), *checker_options],
                                capture_output=True, text=True)
        self.assertEqual(judged.returncode, 0, judged.stdout + judged.stderr)
        self.assertEqual(result.stderr, b"")

    def answer_lines(self, result):
        return [l for l in result.stdout.decode().splitlines() if not l.startswith("c")]


class Options(Case):
    def test_help(self):
        for name in PROGRAMS:
            with self.subTest(name):
                long, short = run(name, "--help"), run(name, "-h")
                self.assertEqual((long.returncode, long.stderr), (0, b""))
                self.assertEqual(long.stdout, short.stdout)
                text = long.stdout.decode()
                self.assertTrue(text.startswith(f"usage: {name} "), text)
                for option in ("-t, --time-limit=SECONDS", "--seed=N", "--threads=N", "1 to 64", "-q, --quiet", "-h, --help", "--version",
                               '"-"', '"--"', "after INSTANCE", "-v, --verbose", "--progress=SECONDS", "--solution=FILE",
                               "10 satisfiable (a solution, not proved\noptimal)"):
                    self.assertIn(option, text)

    def test_version(self):
        for name in PROGRAMS:
            with self.subTest(name):
                r = run(name, "--version")
                self.assertEqual((r.returncode, r.stdout.decode(), r.stderr), (0, f"{name} {VERSION}\n", b""))

    # Command line -> what the error line names.
    BAD = [
        (["-x", "I"], "invalid option '-x'"),
        (["-qx", "I"], "invalid option '-x'"),
        (["--bogus", "I"], "invalid option '--bogus'"),
        (["--help=1", "I"], "invalid option '--help=1'"),
        (["-t"], "option '-t' needs an argument"),
        (["--time-limit"], "option '--time-limit' needs an argument"),
        (["-t", "abc", "I"], "invalid time limit 'abc'"),
        (["-t", "2s", "I"], "invalid time limit '2s'"),
        (["-t", "0", "I"], "invalid time limit '0'"),
        (["--time-limit=-1", "I"], "invalid time limit '-1'"),
        (["-t", "nan", "I"], "invalid time limit 'nan'"),
        (["-t", "inf", "I"], "invalid time limit 'inf'"),
        (["I", "-x"], "invalid option '-x'"),
        (["I", "-t"], "option '-t' needs an argument"),
        (["I", "I"], "more than one instance: "),
        (["--", "I", "-q"], "more than one instance: "),
        (["--seed"], "option '--seed' needs an argument"),
        (["--seed", "abc", "I"], "invalid seed 'abc'"),
        (["--seed", "0", "I"], "invalid seed '0'"),  # the C library's seed 0 is seed 1
        (["--seed=-1", "I"], "invalid seed '-1'"),
        (["--seed", "+2", "I"], "invalid seed '+2'"),
        (["--seed", "1.5", "I"], "invalid seed '1.5'"),
        (["I", "--seed", "4294967296"], "invalid seed '4294967296'"),
        (["--threads"], "option '--threads' needs an argument"),
        (["--threads", "0", "I"], "invalid thread count '0'"),
        (["--threads", "65", "I"], "invalid thread count '65'"),
        (["--threads=-2", "I"], "invalid thread count '-2'"),
        (["--threads", "2x", "I"], "invalid thread count '2x'"),
        (["--progress"], "option '--progress' needs an argument"),
        (["--progress", "0", "I"], "invalid progress period '0'"),
        (["--progress=-1", "I"], "invalid progress period '-1'"),
        (["--progress", "1s", "I"], "invalid progress period '1s'"),
        (["--solution"], "option '--solution' needs an argument"),
        (["--solution=", "I"], "invalid solution file ''"),
        ([], "no instance given"),
        (["-q", "--"], "no instance given"),
    ]

    def test_bad_options(self):
        instance = fixture("weighted.wcnf")
        for name in PROGRAMS:
            for argv, expected in self.BAD:
                argv = [instance if a == "I" else a for a in argv]
                with self.subTest(name=name, argv=argv):
                    r = run(name, *argv)
                    lines = r.stdout.decode().splitlines()
                    self.assertEqual((r.returncode, r.stderr, len(lines)), (255, b"", 1), lines)
                    self.assertTrue(lines[0].startswith(f"c error: {expected}"), lines[0])
                    self.assertIn(f"usage: {name} ", lines[0])

    def test_options_anywhere(self):
        """Options are read before and after the instance; "--" ends them, so
        that an instance may be named like an option; long and short forms
        with attached values are taken; "-" is standard input anywhere."""
        instance = fixture("all_satisfiable.wcnf")
        with open(instance, "rb") as f:
            text = f.read()
        self.write("-q", text)  # an instance named like an option
        plain = run("drift-ls", instance)
        self.assertEqual(plain.returncode, 30)
        # Arguments -> whether the run is quiet.
        for argv, quiet in (([instance, "-q"], True), (["-q", instance], True), (["--", instance], False),
                            ([instance, "--quiet", "-t5"], True), (["--time-limit=5", "--", instance], False),
                            (["--", "-q"], False), (["-q", "--", "-q"], True), (["-", "--quiet"], True),
                            (["-t", "5", "--", "-"], False)):
            with self.subTest(argv=argv):
                r = subprocess.run([program("drift-ls"), *argv], input=text, capture_output=True,
                                   timeout=20, cwd=self.work)
                # Comment lines carry times; the answer lines must match.
                self.assertEqual((r.returncode, self.answer_lines(r)), (30, self.answer_lines(plain)))
                self.assertEqual(b"\nc " not in b"\n" + r.stdout, quiet, r.stdout)

    def test_time_limit_after_the_instance(self):
        """A limit given after the instance ends a run that nothing else
        would end."""
        hard = self.write("hard.wcnf", random_max3sat())
        started = time.monotonic()
        r = run("drift-ls", hard, "-t", "0.3")
        self.assertIn(r.returncode, (10, 40))
        self.assertLess(time.monotonic() - started, 10)
        self.assert_answer(hard, r)

    def test_seed(self):
        """The banner names the seed; without --seed the seed is 1; the
        same seed repeats a run step for step, another seed searches
        differently (the test builds stop after a fixed number of flips)."""
        hard = self.write("hard.wcnf", random_max3sat(nvars=40, nclauses=400))
        for name in ("drift-ls-steps", "drift-lin-steps", "drift-cor-steps"):
            if not os.path.exists(program(name)):
                continue
            with self.subTest(name):
                runs = {seed: run(name, *(["--seed", seed] if seed else []), hard, timeout=60)
                        for seed in (None, "1", "7", "8")}
                again = run(name, hard, "--seed=7", timeout=60)
                for seed, r in runs.items():
                    self.assertIn(f"c seed {seed or 1}\n", r.stdout.decode())
                    self.assert_answer(hard, r)
                lines = {seed: self.answer_lines(r) for seed, r in runs.items()}
                self.assertEqual(lines[None], lines["1"])
                self.assertEqual(self.answer_lines(again), lines["7"])
                self.assertEqual(len({tuple(lines[s]) for s in ("1", "7", "8")}), 3)


class TimeLimit(Case):
    LIMIT = 0.5

    def test_limit_ends_the_run_with_a_report(self):
        """Each program, and the quick builds whose SAT-based steps the limit
        interrupts, ends at the limit with a report that check_answer accepts:
        on an instance too hard to prove, only the limit ends the run; on the
        weighted fixture and on unsatisfiable hard clauses a proof may come
        first."""
        hard = self.write("hard.wcnf", random_max3sat())
        # On a loaded machine under the sanitizers the limit may pass before
        # the first solution (status 40); either way only the limit ends it.
        cases = [(n, hard, [], {10, 40}) for n in PROGRAMS + QUICK]
        cases += [(n, fixture("weighted.wcnf"), ["--brute"], {10, 30}) for n in PROGRAMS + QUICK]
        cases += [(n, fixture("unsat_hard.wcnf"), ["--brute"], {20, 40}) for n in PROGRAMS]
        cases = [c for c in cases if os.path.exists(program(c[0]))]

        def timed_run(case):
            name, instance, _, _ = case
            started = time.monotonic()
            r = subprocess.run([program(name), "-t", str(self.LIMIT), instance], capture_output=True,
                               stdin=subprocess.DEVNULL, timeout=20)
            return r, time.monotonic() - started

        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            results = list(pool.map(timed_run, cases))
        for (name, instance, options, statuses), (result, elapsed) in zip(cases, results):
            with self.subTest(name=name, instance=os.path.basename(instance)):
                self.assertIn(result.returncode, statuses)
                if result.returncode in (10, 40):  # no proof: the limit ended it
                    self.assertGreaterEqual(elapsed, self.LIMIT * 0.9)
                self.assertLess(elapsed, self.LIMIT + 5)
                self.assert_answer(instance, result, *options)
                self.assertEqual(result.stdout.decode().count("c # Finished at time"), 1)

    def test_limit_while_reading(self):
        """The limit passes while the instance still arrives on a pipe: the
        run ends as a stop request while reading does, with "s UNKNOWN"."""
        proc = subprocess.Popen([program("drift-ls"), "-t", "0.2", "-"], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        proc.stdin.write(b"p wcnf 3 3 10\n10 1 2 0\n")
        proc.stdin.flush()
        time.sleep(0.6)
        try:
            proc.stdin.write(b"3 -1 0\n")
        except BrokenPipeError:  # the run may have ended without the rest
            pass
        out, err = proc.communicate(timeout=10)
        self.assertEqual((proc.returncode, self.answer_lines(subprocess.CompletedProcess(
            proc.args, 0, out, err)), err), (40, ["s UNKNOWN"], b""))


class Stdin(Case):
    def test_compressed_and_plain_on_stdin(self):
        """The same instance through standard input in each compression gives
        the run it gives from the file; the weighted one under a time limit
        is judged against enumeration."""
        planted = self.write("planted.wcnf", planted_instance())
        weighted = fixture("weighted.wcnf")
        for name in ("drift-ls", "drift-lin"):
            from_file = run(name, planted)
            self.assertEqual(from_file.returncode, 30)
            if name == "drift-ls":  # the SAT side may jump straight to the optimum
                self.assertGreater(len({l for l in self.answer_lines(from_file) if l.startswith("o ")}), 2)
            for kind, compress in COMPRESSORS.items():
                with self.subTest(name=name, kind=kind):
                    with open(planted, "rb") as f:
                        r = run(name, "-", stdin=compress(f.read()))
                    self.assertEqual(self.answer_lines(r), self.answer_lines(from_file))
                    self.assertEqual(r.returncode, 30)
                    with open(weighted, "rb") as f:
                        r = run(name, "-t", "0.3", "-", stdin=compress(f.read()))
                    self.assert_answer(weighted, r, "--brute")

    def test_files_by_first_bytes(self):
        """Compressed files are recognised whatever their names; a plain file
        named like a compressed one is read as plain; concatenated gzip
        members read as one input."""
        with open(fixture("all_satisfiable.wcnf"), "rb") as f:
            text = f.read()
        expected = self.answer_lines(run("drift-ls", fixture("all_satisfiable.wcnf")))
        files = {"gz-named.wcnf": gzip.compress(text), "xz-named.txt": lzma.compress(text),
                 "bz2-named": bz2.compress(text), "plain.wcnf.gz": text,
                 "members.wcnf.gz": gzip.compress(text[:17]) + gzip.compress(text[17:])}
        for file_name, data in files.items():
            with self.subTest(file_name):
                r = run("drift-ls", self.write(file_name, data))
                self.assertEqual((r.returncode, self.answer_lines(r)), (30, expected))

    def test_bad_stdin(self):
        """Malformed and truncated input on standard input: one error line
        naming "-", status 255."""
        with open(fixture("weighted.wcnf"), "rb") as f:
            text = f.read()
        for kind, data, expected in (("malformed", b"p wcnf 2 1 5\n5 1 3 0\n", "c error: -:2: variable 3"),
                                     ("truncated gzip", gzip.compress(text)[:40], "c error: -:1: read error: gzip:"),
                                     ("truncated xz", lzma.compress(text)[:40], "c error: -:1: read error: xz:")):
            with self.subTest(kind):
                r = run("drift-ls", "-", stdin=data)
                lines = r.stdout.decode().splitlines()  # the banner, the seed, the error
                self.assertEqual((r.returncode, len(lines)), (255, 3), lines)
                self.assertTrue(lines[2].startswith(expected), lines)


class Quiet(Case):
    def test_only_answer_lines(self):
        """-q on every program (the quick builds print many comments from
        their SAT-based steps): no comment line, and the answer stays right."""
        planted = self.write("planted.wcnf", planted_instance())
        for name in PROGRAMS + QUICK:
            if not os.path.exists(program(name)):
                continue
            for instance, options in ((fixture("weighted.wcnf"), ["--brute"]), (planted, ["--optimum", "0"])):
                with self.subTest(name=name, instance=os.path.basename(instance)):
                    r = run(name, "-q", "-t", "0.5", instance)
                    lines = r.stdout.decode().splitlines()
                    self.assertEqual([l for l in lines if l.startswith("c")], [])
                    self.assertTrue(lines and lines[-1].startswith("s "), lines)
                    self.assert_answer(instance, r, *options)

    def test_cost_zero_path(self):
        """The exact lines of the cost-0 path, nothing lost around the
        dropped comments."""
        for name in PROGRAMS:
            with self.subTest(name):
                r = run(name, "--quiet", fixture("all_satisfiable.wcnf"))
                loud = run(name, fixture("all_satisfiable.wcnf"))
                self.assertEqual(r.returncode, 30)
                lines = r.stdout.decode().splitlines()
                self.assertEqual([l for l in lines if not l.startswith("v ")], ["o 0", "o 0", "s OPTIMUM FOUND"])
                self.assertEqual(lines, [l for l in loud.stdout.decode().splitlines() if not l.startswith("c")])

    def test_error_lines_stay(self):
        missing = os.path.join(self.work, "missing.wcnf")
        bad = self.write("bad.wcnf", b"p wcnf 2 1 5\n5 1 2\n")
        for argv, expected in ((["-q", missing],
                                [f"c the input filename {missing} is invalid, please input the correct filename.",
                                 f"c error: {missing}: {os.strerror(errno.ENOENT)}"]),
                               (["-q", bad], [f"c error: {bad}:2: clause not terminated by 0"]),
                               (["-q", "-"], ["c error: -:1: malformed header"])):
            with self.subTest(argv=argv):
                r = run("drift-lin", *argv, stdin=b"p wcnf x\n")
                lines = r.stdout.decode().splitlines()
                self.assertEqual((r.returncode, len(lines)), (255, len(expected)), lines)
                for line, start in zip(lines, expected):
                    self.assertTrue(line.startswith(start), lines)


class Output(Case):
    def test_cost_floor_ends_with_one_report(self):
        """At cost 0, and at the weight of the empty soft clauses, a run ends
        with the new best's o line, then one final report: the statistics,
        o, v and exactly one s line."""
        for name in PROGRAMS:
            for instance, floor in ((fixture("all_satisfiable.wcnf"), 0), (fixture("empty_soft.wcnf"), 3)):
                with self.subTest(name=name, instance=os.path.basename(instance)):
                    r = run(name, instance)
                    self.assert_answer(instance, r, "--brute")
                    kinds = ["#" if l.startswith("c # Finished") else l[0] for l in r.stdout.decode().splitlines()
                             if l.startswith(("o", "v", "s", "c # Finished"))]
                    self.assertEqual(kinds, ["o", "#", "o", "v", "s"])
                    self.assertEqual((r.returncode, self.answer_lines(r)[-1]), (30, "s OPTIMUM FOUND"))
                    self.assertEqual(self.answer_lines(r)[0], f"o {floor}")

    # Arguments -> where the first write fails: the banner, an o line in
    # quiet mode, the final report (no solution before the limit), --help.
    FULL = [
        ("drift-lin", ["weighted.wcnf"]),
        ("drift-lin", ["-q", "weighted.wcnf"]),
        ("drift-cor", ["-q", "all_satisfiable.wcnf"]),
        ("drift-ls", ["-q", "-t", "0.2", "unsat_hard.wcnf"]),
        ("drift-lin", ["--help"]),
        ("drift-ls", ["--version"]),
    ]

    @unittest.skipUnless(os.path.exists("/dev/full"), "needs /dev/full")
    def test_failed_write_is_a_failure(self):
        """Output that cannot be written ends the run with status 255 and a
        line on standard error, never with a verdict's status."""
        for name, argv in self.FULL:
            argv = [fixture(a) if a.endswith(".wcnf") else a for a in argv]
            with self.subTest(name=name, argv=argv):
                with open("/dev/full", "wb") as full:
                    r = subprocess.run([program(name), *argv], stdout=full, stderr=subprocess.PIPE,
                                       stdin=subprocess.DEVNULL, timeout=20)
                self.assertEqual((r.returncode, r.stderr.decode()),
                                 (255, "c error: cannot write the output: No space left on device\n"))


class Threads(Case):
    def test_one_thread_is_the_run_of_one(self):
        """--threads 1 prints what the run without it prints, line for line
        (the test builds stop after a fixed number of flips; only the times
        of the statistics block and of the time lines differ)."""
        hard = self.write("hard.wcnf", random_max3sat(nvars=40, nclauses=400))
        for name in ("drift-ls-steps", "drift-lin-steps", "drift-cor-steps"):
            if not os.path.exists(program(name)):
                continue
            for instance in (hard, fixture("weighted.wcnf")):
                with self.subTest(name=name, instance=os.path.basename(instance)):
                    plain, one = run(name, instance, timeout=60), run(name, "--threads", "1", instance, timeout=60)

                    def lines(r):
                        # The statistics block: "c #" lines and the value line after its header;
                        # the seconds of each time line.
                        out = r.stdout.decode().splitlines()
                        return [re.sub(r"^(c best \d+ at )[0-9.]+ s ", r"\1T s ", l) for i, l in enumerate(out)
                                if not l.startswith("c #") and not (i > 0 and out[i - 1].startswith("c # timeOfBest"))]
                    self.assertEqual((one.returncode, lines(one)), (plain.returncode, lines(plain)))

    def test_workers_answer_right(self):
        """Four workers: every answer checked, every proof true, one s line,
        o lines strictly lower each time, also where a proof or the cost
        floor ends the run at once."""
        planted = self.write("planted.wcnf", planted_instance())
        cases = [(fixture("weighted.wcnf"), ["--brute"], {30}), (fixture("unsat_hard.wcnf"), ["--brute"], {20}),
                 (fixture("all_satisfiable.wcnf"), ["--brute"], {30}), (fixture("empty_soft.wcnf"), ["--brute"], {30}),
                 (planted, ["--optimum", "0"], {10, 30})]
        jobs = [(n, c) for n in ("drift-lin", "drift-cor") + tuple(QUICK) for c in cases]

        def solve(job):
            name, (instance, _, _) = job
            return run(name, "--threads", "4", "-t", "10", instance, timeout=60)

        with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
            results = list(pool.map(solve, jobs))
        for (name, (instance, options, statuses)), r in zip(jobs, results):
            with self.subTest(name=name, instance=os.path.basename(instance)):
                self.assertIn(r.returncode, statuses, r.stdout.decode()[-2000:])
                self.assert_answer(instance, r, *options)
                self.assertEqual(len([l for l in self.answer_lines(r) if l.startswith("s ")]), 1)
                self.assertIn("c worker 1: complete search", r.stdout.decode())

    def test_limit_and_signal_stop_every_worker(self):
        """On an instance too hard to prove, the time limit and SIGTERM end
        a run of four workers with one checked report, quiet or not."""
        hard = self.write("hard.wcnf", random_max3sat())
        for name in ("drift-lin", "drift-cor"):
            for how in ("limit", "signal", "quiet"):
                with self.subTest(name=name, how=how):
                    argv = [program(name), "--threads", "4", hard]
                    if how != "signal":
                        argv += ["-t", "0.5"]
                    if how == "quiet":
                        argv.append("-q")
                    started = time.monotonic()
                    proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                            stdin=subprocess.DEVNULL)
                    if how == "signal":
                        time.sleep(0.5)
                        proc.send_signal(15)
                    out, err = proc.communicate(timeout=20)
                    elapsed = time.monotonic() - started
                    r = subprocess.CompletedProcess(argv, proc.returncode, out, err)
                    self.assertIn(r.returncode, (10, 40))
                    self.assertLess(elapsed, 5)
                    self.assert_answer(hard, r)
                    comments = [l for l in out.decode().splitlines() if l.startswith("c")]
                    if how == "quiet":
                        self.assertEqual(comments, [])
                    else:
                        self.assertIn("c threads 4", comments)


class Readable(Case):
    """The default output of a run is for a user to read: no trace lines (they
    come with -v), the settings box once at most, one screen for the bundled
    example; a time line after each o line, status lines at the --progress
    period, and the answer written to the --solution file."""

    EXAMPLE = os.path.join(HERE, "..", "..", "examples", "example.wcnf")
    # Trace lines of the SAT-based steps and of the MaxSAT layer: only at -v.
    TRACE = [r"c SAT\? \d+$", r"c initPelorus OK!$", r"c find (better|feasible|first sat solution)$",
             r"c lsu-(optf|unsat|sat)$", r"c mcs-(optf|unsat|unkn|sat)$", r"c mcs/lsu done!$",
             r"c \t\((before|after)\) hard_usat_nb: ", r"c solution size: \d+$", r"c o \d+$",
             r"c complete step", r"c (LSU|MCSs|Search MCS)$", r"c [Cc]ost: -?\d+$", r"c model size: ",
             r"c assumpts: ", r"c smart OK!$", r"c copy solution!$", r"c recover solution from smart step!$",
             r"c could not improve solution!", r"c conflict budget is gone!$", r"c Warn", r"c C?MCS #",
             r"c Max\. Weight: ", r"c Stratification: ", r"c  Nb ", r"c All requested MCSs found$",
             r"c linear search proved ", r"c the cost bound is too large to encode$"]
    TIME_LINE = re.compile(r"c best (\d+) at (\d+\.\d\d) s by (local search|the SAT side|"
                           r"worker \d+ \((local search|the SAT side)\))$")
    STATUS_LINE = re.compile(r"c progress (\d+\.\d) s: best cost (\d+|none), lower bound (\d+), "
                             r"(\d+) flips/s, (\d+) conflicts/s$")

    def trace_lines(self, text):
        return [l for l in text.splitlines() if any(re.match(p, l) for p in self.TRACE)]

    def assert_time_lines(self, text):
        """Every o line of the run is followed by its time line, in order of
        time; the final report's o line (before the v line) by none."""
        lines = text.splitlines()
        last = -1.0
        for i, line in enumerate(lines):
            if not line.startswith("o "):
                continue
            if i + 1 < len(lines) and lines[i + 1].startswith("v "):
                continue
            self.assertLess(i + 1, len(lines), line)
            m = self.TIME_LINE.match(lines[i + 1])
            self.assertIsNotNone(m, lines[i:i + 2])
            self.assertEqual(m.group(1), line[2:])
            self.assertGreaterEqual(float(m.group(2)), last)
            last = float(m.group(2))
        self.assertEqual(len([l for l in lines if l.startswith("c best ")]),
                         len([l for l in lines if l.startswith("o ")]) - ("v " in text))

    def test_default_output_is_one_screen_without_trace_lines(self):
        for name in PROGRAMS:
            with self.subTest(name):
                r = run(name, "-t", "2", self.EXAMPLE)
                self.assertIn(r.returncode, (10, 30))
                self.assert_answer(self.EXAMPLE, r)
                text = r.stdout.decode()
                self.assertEqual(self.trace_lines(text), [])
                self.assertLessEqual(text.count("[ Solver Settings ]"), 1)
                self.assertLessEqual(len([l for l in text.splitlines() if not l.startswith("v ")]), 40, text)
                self.assert_time_lines(text)
                # What scripts parse stays, in its order.
                kept = [l for l in text.splitlines() if l.startswith(("c this is", "c seed", "c really weighted",
                                                                      "c nhard, nsoft:", "c # Finished", "c # timeOfBest"))]
                self.assertEqual(kept, [f"c this is {name} solver", "c seed 1", "c really weighted",
                                        "c nhard, nsoft: 300 120"] + kept[4:])
                self.assertEqual([l[:14] for l in kept[4:]], ["c # Finished a", "c # timeOfBest"])

    def test_verbose_brings_the_trace_back(self):
        for name in ("drift-lin", "drift-cor"):
            with self.subTest(name):
                r = run(name, "-v", "-t", "1", self.EXAMPLE)
                self.assert_answer(self.EXAMPLE, r)
                text = r.stdout.decode()
                for line in ("c initPelorus OK!", "c complete step"):
                    self.assertIn("\n" + line, text)
                self.assertTrue(self.trace_lines(text))
                self.assert_time_lines(text)
                long = run(name, "--verbose", "-q", "-t", "0.5", self.EXAMPLE)
                self.assertEqual([l for l in long.stdout.decode().splitlines() if l.startswith("c")], [])

    def test_time_lines_with_threads(self):
        for name in ("drift-lin", "drift-ls"):
            with self.subTest(name):
                r = run(name, "--threads", "3", "-t", "1", self.EXAMPLE)
                self.assert_answer(self.EXAMPLE, r)
                self.assert_time_lines(r.stdout.decode())
                # Which worker finds a best first is a race between threads.
                self.assertRegex(r.stdout.decode(), r"c best \d+ at [\d.]+ s by worker \d+ \((local search|the SAT side)\)\n")

    def test_progress_lines_at_the_period(self):
        hard = self.write("hard.wcnf", random_max3sat())
        period, limit = 0.25, 1.6
        for name, threads in (("drift-lin", "1"), ("drift-cor", "1"), ("drift-ls", "1"), ("drift-lin", "3")):
            with self.subTest(name=name, threads=threads):
                r = run(name, "--progress", str(period), "--threads", threads, "-t", str(limit), hard)
                self.assert_answer(hard, r)
                lines = r.stdout.decode().splitlines()
                status = [(i, self.STATUS_LINE.match(l)) for i, l in enumerate(lines) if l.startswith("c progress")]
                self.assertTrue(all(m for _, m in status), lines)
                # One line a period: each k-th no sooner than k periods after the start.
                self.assertGreaterEqual(len(status), 3, lines)
                self.assertLessEqual(len(status), int(limit / period) + 1, lines)
                for k, (i, m) in enumerate(status, 1):
                    self.assertGreaterEqual(float(m.group(1)) + 0.05, k * period, lines[i])
                    best = [l for l in lines[:i] if l.startswith("o ")]
                    self.assertEqual(m.group(2), best[-1][2:] if best else "none")
                    if best:
                        self.assertLessEqual(int(m.group(3)), int(best[-1][2:]))
                    if name == "drift-ls":
                        self.assertEqual(m.group(5), "0")
                # The work is counted (a line may fall inside a long SAT-based step).
                self.assertGreater(sum(int(m.group(4)) for _, m in status), 0, lines)
                quiet = run(name, "--progress", "0.1", "-t", "0.5", "-q", hard)
                self.assertNotIn(b"c progress", quiet.stdout)

    def test_solution_file(self):
        target = os.path.join(self.work, "answer.txt")
        cases = [(self.EXAMPLE, ["-t", "1"], (), {10, 30}), (fixture("unsat_hard.wcnf"), ["-t", "0.5"], ("--unsat",), {20, 40}),
                 (fixture("all_satisfiable.wcnf"), ["-q"], ("--brute",), {30}),
                 (self.EXAMPLE, ["-t", "0.5", "--threads", "2"], (), {10, 30})]
        for name in PROGRAMS:
            for instance, options, judged, statuses in cases:
                with self.subTest(name=name, instance=os.path.basename(instance), options=options):
                    with open(target, "w") as f:
                        f.write("o 0\nv 0\ns OPTIMUM FOUND\n")  # an older answer, replaced
                    r = run(name, *options, "--solution", target, instance)
                    self.assertIn(r.returncode, statuses)
                    self.assert_answer(instance, r, *judged)
                    with open(target, "rb") as f:
                        written = f.read()
                    self.assertFalse(os.path.exists(target + ".tmp"))
                    self.assertEqual(written.decode().splitlines(), self.answer_lines(r)[-len(written.splitlines()):])
                    self.assertTrue(written.endswith(b"\n") and written.count(b"s ") == 1, written)
                    solution = subprocess.CompletedProcess(r.args, r.returncode, written, b"")
                    self.assert_answer(instance, solution, *judged)

    def test_solution_file_is_never_a_wrong_one(self):
        target = os.path.join(self.work, "answer.txt")
        # A bad input: no file, no temporary file.
        bad = self.write("bad.wcnf", b"p wcnf 2 1 5\n5 1 3 0\n")
        r = run("drift-lin", "--solution", target, bad)
        self.assertEqual(r.returncode, 255)
        self.assertEqual(os.listdir(self.work), ["bad.wcnf"])
        # A file that cannot be made: an error before any search.
        r = run("drift-lin", "--solution", os.path.join(self.work, "no", "such", "dir"), self.EXAMPLE)
        self.assertEqual(r.returncode, 255)
        self.assertEqual(r.stdout.decode().splitlines(),
                         [f"c error: cannot write the solution to {self.work}/no/such/dir.tmp: No such file or directory"])
        # "-" is standard output alone.
        r = run("drift-ls", "--solution", "-", "-t", "0.3", self.EXAMPLE, timeout=20)
        self.assert_answer(self.EXAMPLE, r)
        self.assertEqual(sorted(os.listdir(self.work)), ["answer.out", "bad.wcnf"])
        # Killed on the way: the older answer is gone, none is left in its place.
        with open(target, "w") as f:
            f.write("o 0\n")
        proc = subprocess.Popen([program("drift-lin"), "--solution", target, self.write("hard.wcnf", random_max3sat())],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        while not proc.stdout.readline().startswith(b"o "):
            pass
        self.assertFalse(os.path.exists(target))
        proc.kill()
        proc.communicate()
        self.assertFalse(os.path.exists(target))


class Install(Case):
    def test_install_into_a_prefix(self):
        prefix = os.path.join(self.work, "prefix")
        r = subprocess.run([CMAKE, "--install", BUILD, "--prefix", prefix], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        installed = sorted(os.listdir(os.path.join(prefix, "bin")))
        self.assertEqual(installed, sorted(PROGRAMS + ["kestrel"]))
        for name in PROGRAMS:
            path = os.path.join(prefix, "bin", name)
            version = subprocess.run([path, "--version"], capture_output=True, text=True)
            self.assertEqual(version.stdout, f"{name} {VERSION}\n")
            solved = subprocess.run([path, fixture("all_satisfiable.wcnf")], capture_output=True, timeout=20)
            self.assertEqual(solved.returncode, 30)
        sat = self.write("f.cnf", b"p cnf 2 2\n1 2 0\n-1 0\n")
        r = subprocess.run([os.path.join(prefix, "bin", "kestrel"), sat], capture_output=True, text=True)
        self.assertEqual(r.returncode, 10, r.stdout)


GROUPS = {"options": Options, "time_limit": TimeLimit, "stdin": Stdin, "quiet": Quiet, "output": Output,
          "threads": Threads, "readable": Readable, "install": Install}


def main(argv):
    global BUILD, VERSION, CMAKE
    if len(argv) < 4 or argv[3] not in GROUPS:
        print(__doc__)
        return 2
    BUILD, VERSION = os.path.abspath(argv[1]), argv[2]
    CMAKE = argv[4] if len(argv) > 4 else "cmake"
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(GROUPS[argv[3]])
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
