#!/usr/bin/env python3
"""Runs under resource limits end with a report or a clear error, never an abort.

Usage: test_limits.py BUILD_DIR GROUP [--sanitized]
  memory  drift-lin and drift-cor on a generated instance of 400000 clauses
          under address-space limits (RLIMIT_AS, as "ulimit -v") from far too
          little to plenty: each run ends with "c error: out of memory" and
          status 255 before any solution, or with a final report that
          tests/tools/check_answer.py accepts; the levels must show all three
          outcomes (error, SAT side switched off with a report, normal run).
          Skipped with --sanitized: the sanitizers reserve more address space
          than any limit allows.
  cpu     under "ulimit -t 2" (soft and hard limit equal) the run stops by
          SIGXCPU with a checked final report, before the kernel's SIGKILL.
  pipe    the reader of the output pipe goes away after the first cost line
          (and, on hard clauses that are unsatisfiable, after the first line):
          the run ends within a second, killed by SIGPIPE.
Exits 0 when every check passes, otherwise prints the failures and exits 1.
"""
import os
import random
import resource
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
import check_answer  # noqa: E402
from processes import stop  # noqa: E402

PROGRAMS = ["drift-lin", "drift-cor"]
MEMORY_LEVELS_KB = [30000, 60000, 120000, 160000, 1000000]
SAT_SIDE_OFF = "c out of memory on the SAT side: SAT-based steps off for the rest of the run"
OUT_OF_MEMORY = "c error: out of memory"
SEARCH_LIMIT = 20.0  # seconds until the first cost line
REPORT_LIMIT = 10.0  # seconds between the signal and the end of the process

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message, flush=True)


def write_planted(path, nvars, nclauses, seed=1):
    """Hard 3-literal clauses that a hidden assignment satisfies, soft units."""
    rng = random.Random(seed)
    planted = [rng.random() < 0.5 for _ in range(nvars + 1)]
    lines = [f"p wcnf {nvars} {nclauses} 2"]
    for i in range(nclauses):
        if i % 2 == 0:
            a, b, c = (rng.randint(1, nvars) for _ in range(3))
            lines.append(f"2 {a if planted[a] else -a} {rng.choice((b, -b))} {rng.choice((c, -c))} 0")
        else:
            v = rng.randint(1, nvars)
            lines.append(f"1 {rng.choice((v, -v))} 0")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def run_until_cost_line(argv, out_path, limits=None):
    """Runs, sends SIGTERM once a cost line appeared (or the search limit
    passed), returns (exit status, output)."""
    with open(out_path, "wb") as out:
        proc = subprocess.Popen(argv, stdout=out, stderr=subprocess.STDOUT, preexec_fn=limits)
        start = time.monotonic()
        while proc.poll() is None and time.monotonic() - start < SEARCH_LIMIT:
            with open(out_path, "rb") as f:
                if b"\no " in f.read():
                    break
            time.sleep(0.05)
        stop(proc, REPORT_LIMIT)
    with open(out_path, "r", errors="replace") as f:
        return proc.returncode, f.read()


def check_run(what, inst, status, output):
    """The common rules: no abort, and either the error line or a checked report."""
    if status < 0 or status in (134, 139) or "terminate called" in output:
        fail(f"{what}: ended by signal or abort (status {status})")
        return None
    if status == 255:
        if OUT_OF_MEMORY not in output.splitlines() or any(l.startswith("o ") for l in output.splitlines()):
            fail(f"{what}: status 255 without the error line, or after a solution")
        return "error"
    problem = check_answer.check(inst, output, status, None, False)
    if problem:
        fail(f"{what}: {problem}")
        return None
    if output.count(SAT_SIDE_OFF) > 1:
        fail(f"{what}: the SAT side was switched off twice")
    return "off" if SAT_SIDE_OFF in output else "normal"


def memory(build, tmp, sanitized):
    if sanitized:
        print("memory: skipped under the sanitizers")
        return
    path = os.path.join(tmp, "planted.wcnf")
    write_planted(path, 100000, 400000)
    inst = check_answer.read_instance(path)
    for name in PROGRAMS:
        seen = set()
        for level in MEMORY_LEVELS_KB:
            def limit(level=level):
                resource.setrlimit(resource.RLIMIT_AS, (level * 1024, level * 1024))
            status, output = run_until_cost_line([os.path.join(build, name), path],
                                                 os.path.join(tmp, f"{name}-{level}.out"), limit)
            outcome = check_run(f"{name} under {level} KB", inst, status, output)
            print(f"memory: {name} under {level} KB: status {status}, {outcome}")
            seen.add(outcome)
        for outcome in ("error", "off", "normal"):
            if outcome not in seen:
                fail(f"{name}: no memory level gave the outcome '{outcome}' (levels {MEMORY_LEVELS_KB} KB)")


def cpu(build, tmp):
    path = os.path.join(tmp, "planted.wcnf")
    write_planted(path, 20000, 80000, seed=2)
    inst = check_answer.read_instance(path)

    def limit():
        resource.setrlimit(resource.RLIMIT_CPU, (2, 2))
    for name in PROGRAMS:
        with open(os.path.join(tmp, name + ".cpu"), "wb") as out:
            proc = subprocess.run([os.path.join(build, name), path], stdout=out, stderr=subprocess.STDOUT,
                                  preexec_fn=limit, timeout=60)
        with open(os.path.join(tmp, name + ".cpu"), "r", errors="replace") as f:
            output = f.read()
        if proc.returncode not in (10, 30, 40):
            fail(f"{name} under a 2 s CPU limit: status {proc.returncode}, no final report")
            continue
        if check_run(f"{name} under a 2 s CPU limit", inst, proc.returncode, output) is not None:
            print(f"cpu: {name} stopped by SIGXCPU with status {proc.returncode}")


def pipe(build, tmp):
    satisfiable = os.path.join(tmp, "planted.wcnf")
    write_planted(satisfiable, 20000, 80000, seed=3)
    # Hard clauses too hard to refute within the test: 13 pigeons, 12 holes.
    unsatisfiable = os.path.join(tmp, "unsat.wcnf")
    pigeons, holes = 13, 12
    var = lambda p, h: p * holes + h + 1
    clauses = [[var(p, h) for h in range(holes)] for p in range(pigeons)]
    clauses += [[-var(p, h), -var(q, h)] for h in range(holes) for p in range(pigeons) for q in range(p)]
    with open(unsatisfiable, "w") as f:
        f.write(f"p wcnf {pigeons * holes} {len(clauses) + 1} 5\n")
        f.writelines("5 " + " ".join(map(str, c)) + " 0\n" for c in clauses)
        f.write("1 1 0\n")
    for name in PROGRAMS:
        for path, wanted in ((satisfiable, b"o "), (unsatisfiable, b"c ")):
            proc = subprocess.Popen([os.path.join(build, name), path], stdout=subprocess.PIPE)
            start = time.monotonic()
            line = b""
            while not line.startswith(wanted) and time.monotonic() - start < SEARCH_LIMIT:
                line = proc.stdout.readline()
                if not line:
                    break
            proc.stdout.close()  # the reader goes away
            closed = time.monotonic()
            try:
                status = proc.wait(timeout=REPORT_LIMIT)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
                fail(f"{name} on {os.path.basename(path)}: still running {REPORT_LIMIT} s after the pipe closed")
                continue
            took = time.monotonic() - closed
            if status != -signal.SIGPIPE:
                fail(f"{name} on {os.path.basename(path)}: status {status} after the pipe closed, not SIGPIPE")
            elif took > 1.0:
                fail(f"{name} on {os.path.basename(path)}: {took:.2f} s to end after the pipe closed")
            else:
                print(f"pipe: {name} on {os.path.basename(path)} ended by SIGPIPE {took:.3f} s after the close")


def main(argv):
    if len(argv) < 3 or argv[2] not in ("memory", "cpu", "pipe"):
        print(__doc__)
        return 2
    build, group = argv[1], argv[2]
    with tempfile.TemporaryDirectory(prefix="drift-limits-") as tmp:
        if group == "memory":
            memory(build, tmp, "--sanitized" in argv[3:])
        elif group == "cpu":
            cpu(build, tmp)
        else:
            pipe(build, tmp)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
