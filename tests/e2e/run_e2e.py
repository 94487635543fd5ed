#!/usr/bin/env python3
"""End-to-end runs of the drift programs on small instances.

Usage: run_e2e.py BUILD_DIR GROUP
  GROUP is one of:
    answers    every fixture on every program, stopped by SIGINT, SIGTERM and
               SIGXCPU after a short time (or ending by itself); every answer
               is judged by tests/tools/check_answer.py against the optimum
               found by enumeration
    twins      the same instance in the old format, the header-less format
               and compressed copies gives the same run
    optimum    the cost-0 path: the exact order of the final lines
    malformed  bad input: one "c error: FILE:LINE: WHAT" line and status 255;
               a file that cannot be opened: the invalid-filename line and
               the system's reason
    reading    a stop request while the instance is being read
Exits 0 when every check passes, otherwise prints the failures and exits 1.
"""
import bz2
import concurrent.futures
import errno
import gzip
import lzma
import os
import random
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "fixtures")
CHECKER = os.path.join(HERE, "..", "tools", "check_answer.py")
PROGRAMS = ["drift-ls", "drift-lin", "drift-cor", "drift-lin-quick", "drift-cor-quick"]
REQUIRED = ["drift-ls", "drift-lin", "drift-cor"]
STOP_DELAY = 0.3      # seconds of search before the signal
REPORT_LIMIT = 5.0    # seconds allowed between the signal and the end of the process
PARALLEL = 12

failures = []

sys.path.insert(0, os.path.dirname(CHECKER))
from check_answer import read_instance  # noqa: E402


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def programs(build):
    found = []
    for name in PROGRAMS:
        path = os.path.join(build, name)
        if os.path.exists(path):
            found.append(path)
        elif name in REQUIRED:
            fail(f"program {path} is missing")
    return found


class Run:
    """One program run, optionally stopped by a signal after STOP_DELAY."""

    def __init__(self, program, instance, stop_signal=None, label=""):
        self.program, self.instance, self.stop_signal = program, instance, stop_signal
        self.label = label or f"{os.path.basename(program)} {os.path.basename(instance)}" + (
            f" {signal.Signals(stop_signal).name}" if stop_signal else "")
        self.out = tempfile.NamedTemporaryFile(prefix="drift-e2e-", suffix=".out", delete=False)
        self.proc = None
        self.status = None
        self.stopped_at = None
        self.ended_at = None

    def start(self):
        self.proc = subprocess.Popen([self.program, self.instance], stdout=self.out,
                                     stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)

    def wait_for_banner(self, limit=10.0):
        """The banner line is flushed once the stop handler is in place."""
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline and self.proc.poll() is None:
            with open(self.out.name, "rb") as f:
                if b"\n" in f.read(200):
                    return
            time.sleep(0.005)

    def stop(self):
        if self.stop_signal is not None and self.proc.poll() is None:
            self.proc.send_signal(self.stop_signal)
        self.stopped_at = time.monotonic()

    def wait(self, limit):
        try:
            _, err = self.proc.communicate(timeout=limit)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            _, err = self.proc.communicate()
            fail(f"{self.label}: still running {limit:.0f} s after the signal")
        self.ended_at = time.monotonic()
        self.status = self.proc.returncode
        self.out.close()
        with open(self.out.name, errors="replace") as f:
            self.text = f.read()
        if err:
            fail(f"{self.label}: wrote to standard error: {err.decode(errors='replace')[:500]}")

    def lines(self, keep_comments=False):
        return [l for l in self.text.splitlines() if keep_comments or not l.startswith("c")]

    def cleanup(self):
        os.unlink(self.out.name)


def run_all(runs, limit=REPORT_LIMIT):
    for i in range(0, len(runs), PARALLEL):
        batch = runs[i:i + PARALLEL]
        for r in batch:
            r.start()
        for r in batch:
            r.wait_for_banner()
        time.sleep(STOP_DELAY)
        for r in batch:
            r.stop()
        for r in batch:
            r.wait(limit)
    return runs


def check_answer(run, extra):
    result = subprocess.run([sys.executable, CHECKER, run.instance, run.out.name, str(run.status)] + extra,
                            capture_output=True, text=True)
    if result.returncode != 0:
        fail(f"{run.label}: {result.stdout.strip()} {result.stderr.strip()}")


def check_answers(pairs):
    """check_answer on (run, options) pairs, several at a time."""
    with concurrent.futures.ThreadPoolExecutor(max_workers=PARALLEL) as pool:
        list(pool.map(lambda pair: check_answer(*pair), pairs))


# Fixture -> checker options. Small enough for enumeration, except where the
# answer is known.
ANSWER_FIXTURES = {
    "unweighted.wcnf": ["--brute"],
    "weighted.wcnf": ["--brute"],
    "all_weights_7.wcnf": ["--brute"],
    "new_format.wcnf": ["--brute"],
    "no_top.wcnf": ["--brute"],
    "over.cnf": ["--brute"],
    "empty_soft.wcnf": ["--brute"],
    "empty_hard.wcnf": ["--unsat"],
    "unsat_hard.wcnf": ["--brute"],
    "max_weight_sum.wcnf": ["--brute"],
    "all_satisfiable.wcnf": ["--optimum", "0"],
    "empty.wcnf": ["--optimum", "0"],
    "comments_only.wcnf": ["--optimum", "0"],
}


def group_answers(build, work):
    runs = []
    for program in programs(build):
        for fixture in ANSWER_FIXTURES:
            for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGXCPU):
                runs.append(Run(program, os.path.join(FIXTURES, fixture), sig))
    # A compressed copy of a fixture, for each compression.
    for name, opener in ((".gz", gzip.open), (".xz", lzma.open), (".bz2", bz2.open)):
        path = os.path.join(work, "weighted.wcnf" + name)
        with open(os.path.join(FIXTURES, "weighted.wcnf"), "rb") as src, opener(path, "wb") as dst:
            dst.write(src.read())
        runs.append(Run(os.path.join(build, "drift-ls"), path, signal.SIGTERM))
    run_all(runs)
    check_answers([(r, ANSWER_FIXTURES.get(os.path.basename(r.instance), ["--brute"])) for r in runs])
    for r in runs:
        fixture = os.path.basename(r.instance)
        lines = r.text.splitlines()
        banner = f"c this is {os.path.basename(r.program).replace('-quick', '')} solver"
        if not lines or lines[0] != banner:
            fail(f"{r.label}: first line {lines[:1]} is not the banner {banner!r}")
        if r.status not in (10, 20, 30, 40):
            fail(f"{r.label}: exit status {r.status}")
        # An empty hard clause ends every program at once; the linear search
        # refutes the other infeasible fixture; the local search alone cannot.
        name = os.path.basename(r.program).replace("-quick", "")
        expected = {"empty_hard.wcnf": (20,),
                    "unsat_hard.wcnf": {"drift-ls": (40,), "drift-lin": (20,)}.get(name, (20, 40))}
        if fixture in expected and r.status not in expected[fixture]:
            fail(f"{r.label}: infeasible instance ended with status {r.status}, not {expected[fixture]}")
        weights = {w for w, _ in read_instance(r.instance).soft if w > 0}
        kind = "c really weighted" if len(weights) > 1 else "c not weighted"
        if kind not in lines:
            fail(f"{r.label}: no {kind!r} line")
        if fixture == "all_weights_7.wcnf":
            for line in r.lines():
                if line.startswith("o ") and int(line[2:]) % 7 != 0:
                    fail(f"{r.label}: cost line {line!r} is not in the instance's weights")
        r.cleanup()


def planted_instance(seed, nvars, nclauses):
    """Hard 3-clauses and soft units, all satisfied by a planted assignment."""
    rng = random.Random(seed)
    planted = [rng.random() < 0.5 for _ in range(nvars + 1)]
    hard, soft = [], []
    for _ in range(nclauses):
        vs = rng.sample(range(1, nvars + 1), 3)
        c = [v if rng.random() < 0.5 else -v for v in vs]
        if not any((l > 0) == planted[abs(l)] for l in c):
            c[0] = -c[0]
        hard.append(c)
    for v in range(1, nvars + 1):
        if rng.random() < 0.6:
            soft.append((rng.randint(1, 9), [v if planted[v] else -v]))
    used = {abs(l) for c in hard for l in c} | {abs(c[1][0]) for c in soft}
    assert max(used) == nvars
    return hard, soft


def group_twins(build, work):
    hard, soft = planted_instance(17, 150, 450)
    top = sum(w for w, _ in soft) + 1
    old = os.path.join(work, "twin.wcnf")
    new = os.path.join(work, "twin.new.wcnf")
    with open(old, "w") as f:
        f.write(f"p wcnf 150 {len(hard) + len(soft)} {top}\n")
        for c in hard:
            f.write(f"{top} " + " ".join(map(str, c)) + " 0\n")
        for w, c in soft:
            f.write(f"{w} " + " ".join(map(str, c)) + " 0\n")
    with open(new, "w") as f:
        for c in hard:
            f.write("h " + " ".join(map(str, c)) + " 0\n")
        for w, c in soft:
            f.write(f"{w} " + " ".join(map(str, c)) + " 0\n")
    files = [old, new]
    for name, opener in ((".gz", gzip.open), (".xz", lzma.open), (".bz2", bz2.open)):
        with open(new, "rb") as src, opener(new + name, "wb") as dst:
            dst.write(src.read())
        files.append(new + name)
    with open(old, "rb") as src, lzma.open(old + ".xz", "wb") as dst:
        dst.write(src.read())
    files.append(old + ".xz")
    runs = [Run(p, f) for p in programs(build) for f in files]
    for r in runs:
        r.start()
    for r in runs:
        r.stop()
        r.wait(20)
    by_program = {}
    check_answers([(r, ["--optimum", "0"]) for r in runs])
    for r in runs:
        if r.status != 30:
            fail(f"{r.label}: planted instance ended with status {r.status}, not 30")
        # The run itself: cost lines, final lines and the flip count.
        stats = [l for l in r.text.splitlines() if l.startswith("c ") and "\t|\t" in l and not l.startswith("c #")]
        flips = [s.split("\t")[6] for s in stats]
        by_program.setdefault(r.program, []).append((r, r.lines(), flips))
        r.cleanup()
    for program, results in by_program.items():
        first, first_lines, first_flips = results[0]
        if len([l for l in first_lines if l.startswith("o ")]) < 2:
            fail(f"{first.label}: expected several cost lines on the way to 0: {first_lines}")
        for r, lines, flips in results[1:]:
            if lines != first_lines or flips != first_flips:
                fail(f"{r.label}: differs from {first.label}: {lines} {flips} vs {first_lines} {first_flips}")


def group_optimum(build, work):
    runs = [Run(p, os.path.join(FIXTURES, f)) for p in programs(build)
            for f in ("all_satisfiable.wcnf", "empty.wcnf", "comments_only.wcnf")]
    for r in runs:
        r.start()
    for r in runs:
        r.stop()
        r.wait(10)
    check_answers([(r, ["--optimum", "0"]) for r in runs])
    for r in runs:
        lines = r.lines()
        empty = os.path.basename(r.instance) != "all_satisfiable.wcnf"
        expected_v = "v " if empty else None
        ok = (r.status == 30 and len(lines) == 4 and lines[0] == "o 0" and lines[1] == "o 0"
              and lines[2].startswith("v ") and lines[3] == "s OPTIMUM FOUND"
              and (expected_v is None or lines[2] == expected_v))
        if not ok:
            fail(f"{r.label}: cost-0 path gave status {r.status} and lines {lines}")
        # The new best, then the one final report: statistics, o, v, s.
        kinds = ["#" if l.startswith("c # Finished at time") else l[0]
                 for l in r.text.splitlines() if l.startswith(("o", "v", "s", "c # Finished at time"))]
        if kinds != ["o", "#", "o", "v", "s"]:
            fail(f"{r.label}: expected o, statistics, o, v, s; got {kinds}")
        r.cleanup()


# Bad input -> the text after "c error: PATH".
MALFORMED = [
    ("p wcnf 2 1 5\n5 1 2\n", ":2: clause not terminated by 0"),
    ("p wcnf 2 1 5\n5 1 3 0\n", ":2: variable 3 out of range 1..2"),
    ("p wcnf 2 1 5\n5 1 0\n5 2 0\n", ":3: more clause lines than the header declares (1)"),
    ("p wcnf two 1 5\n", ":1: malformed header, expected \"p wcnf NVARS NCLAUSES [TOP]\" or \"p cnf NVARS NCLAUSES\""),
    ("c new format\n3 1 x 0\n", ":2: literal is not an integer"),
    ("-4 1 0\n", ":1: weight out of range 0..2^63-1"),
    ("9223372036854775000 1 0\n9000 2 0\n", ":2: sum of soft weights overflows 64 bits"),
    # Once read wrongly: the clause after the first 0 was dropped, or the
    # clauses before a late header.
    ("p wcnf 2 3 100\n100 1 2 0\n5 -1 0 3 -2 0\n", ":3: text after the terminating 0 of the clause"),
    ("h 1 2 0\np wcnf 2 2 100\n5 -1 0\n", ":2: header after clause lines (the first clause is on line 1)"),
    ("p wcnf 2 2 100\n100 1 2 0\np wcnf 2 2 100\n", ":3: second header (the first is on line 1)"),
    ("p wcnf 2 1 18446744073709551616\n", ":1: top weight 18446744073709551616 out of range 1..2^63-1"),
]


def group_malformed(build, work):
    banner = ["c this is drift-ls solver", "c seed 1"]
    program = os.path.join(build, "drift-ls")
    cases = []
    for i, (text, message) in enumerate(MALFORMED):
        path = os.path.join(work, f"bad{i}.wcnf")
        with open(path, "w") as f:
            f.write(text)
        cases.append(([program, path], [*banner, f"c error: {path}{message}"]))
    # A file that cannot be opened: the invalid-filename line, then the
    # system's reason.
    missing = os.path.join(work, "missing.wcnf")
    unreadable = os.path.join(work, "unreadable.wcnf")
    with open(unreadable, "w") as f:
        f.write("p wcnf 1 1 2\n2 1 0\n")
    os.chmod(unreadable, 0)
    invalid = "c the input filename {} is invalid, please input the correct filename."
    reasons = [(missing, errno.ENOENT), (work, errno.EISDIR)]
    if os.geteuid() != 0:  # root reads any file
        reasons.append((unreadable, errno.EACCES))
    for path, code in reasons:
        cases.append(([program, path], [*banner, invalid.format(path), f"c error: {path}: {os.strerror(code)}"]))
    for argv, expected in cases:
        p = subprocess.run(argv, capture_output=True, text=True, timeout=10)
        lines = p.stdout.splitlines()
        if p.returncode != 255 or lines != expected or p.stderr:
            fail(f"{argv}: status {p.returncode}, output {lines}, stderr {p.stderr!r}; expected {expected!r}")


def group_reading(build, work):
    """A stop request while the instance is still being read: "s UNKNOWN", 40.
    The instance comes through a named pipe, so the program is known to be
    inside the reader when the signal arrives."""
    for name in programs(build):
        fifo = os.path.join(work, os.path.basename(name) + ".fifo")
        os.mkfifo(fifo)
        p = subprocess.Popen([name, fifo], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        fd, deadline = None, time.monotonic() + REPORT_LIMIT
        while fd is None and p.poll() is None and time.monotonic() < deadline:
            try:  # succeeds once the program has opened the pipe for reading
                fd = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
            except OSError:
                time.sleep(0.01)
        if fd is None:
            p.kill()
            out, err = p.communicate()
            fail(f"{name}: never opened its input: status {p.returncode}, {out!r} {err!r}")
            continue
        os.set_blocking(fd, True)
        os.write(fd, b"p wcnf 3 3 10\n10 1 2 0\n")
        time.sleep(0.2)
        p.send_signal(signal.SIGTERM)
        time.sleep(0.1)
        try:  # the rest comes after the stop, when the run may have ended
            os.write(fd, b"3 -1 0\n")
        except BrokenPipeError:
            pass
        os.close(fd)
        try:
            out, err = p.communicate(timeout=REPORT_LIMIT)
        except subprocess.TimeoutExpired:
            p.kill()
            out, err = p.communicate()
            fail(f"{name}: no report after a stop request while reading")
        lines = [l for l in out.decode().splitlines() if not l.startswith("c")]
        if p.returncode != 40 or lines != ["s UNKNOWN"] or err:
            fail(f"{name}: stop while reading gave status {p.returncode}, lines {lines}, stderr {err!r}")


GROUPS = {"reading": group_reading, "answers": group_answers, "twins": group_twins, "optimum": group_optimum, "malformed": group_malformed}


def main(argv):
    if len(argv) != 3 or argv[2] not in GROUPS:
        print(__doc__)
        return 2
    with tempfile.TemporaryDirectory(prefix="drift-e2e-") as work:
        GROUPS[argv[2]](os.path.abspath(argv[1]), work)
    if failures:
        print(f"{len(failures)} failure(s)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
