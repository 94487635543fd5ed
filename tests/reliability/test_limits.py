#!/usr/bin/env python3
"""Runs under resource limits end with a report or a clear error, never an abort.

Usage: test_limits.py BUILD_DIR GROUP [--sanitized]
  memory  drift-lin and drift-cor on a generated instance of 400000 clauses
          under address-space limits (RLIMIT_AS, as "ulimit -v") from far too
          little to plenty: each run ends with "c error: out of memory",
          "s UNKNOWN" and status 40 before any solution, or with a final report that
          tests/tools/check_answer.py accepts; the levels must show all three
          outcomes (error, SAT side switched off with a report, normal run).
          Skipped with --sanitized: the sanitizers reserve more address space
          than any limit allows.
  cpu     under "ulimit -t 1" and "ulimit -t 2" (soft and hard limit equal)
          the run stops with a checked final report before the kernel's
          SIGKILL.
  pipe    the reader of the output pipe goes away after the first cost line
          (and, on hard clauses that are unsatisfiable, after the first line):
          the run ends within a second, killed by SIGPIPE.
  reading a time limit or a signal while the instance has not fully arrived
          (a silent pipe, half an instance, plain or gzip, a named pipe
          without a writer) ends the run at once with "s UNKNOWN", status 40.
  inputs  small inputs that declare or carry far more than they are, each
          run under an address-space limit of 100 MB (none with
          --sanitized): header counts of up to 2e9 variables give the
          answer of the clauses read (checked; also when SIGTERM stops a
          longer search), a variable far above the literals read and fewer
          clause lines than declared are errors naming the numbers, and
          /dev/zero, /dev/urandom and a 1 GB file of zero bytes are refused
          at their first lines at once.
  signals SIGHUP ends a search with a checked report (and stays ignored when
          the caller ignores it, as nohup does); SIGTERM 0-2 ms after the
          start gives every run its report: always when the caller held the
          signal back while starting the program, and whenever the program
          printed anything otherwise.
Exits 0 when every check passes, otherwise prints the failures and exits 1.
"""
import os
import random
import re
import resource
import signal
import subprocess
import sys
import tempfile
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
import check_answer  # noqa: E402
from processes import output_within, stop  # noqa: E402

PROGRAMS = ["drift-lin", "drift-cor"]
ALL_PROGRAMS = ["drift-ls", "drift-lin", "drift-cor"]
CPU_LIMITS = [1, 2]  # seconds, soft and hard
STOP_AFTER = 0.5  # seconds: the time limit, or the delay of a signal, while reading
PROMPT = 5.0  # seconds within which a stop while reading ends the run
EARLY_STARTS = 20  # starts per program and signal mask in the early-signal loop
MEMORY_LEVELS_KB = [30000, 60000, 120000, 160000, 1000000]
SAT_SIDE_OFF = "c out of memory on the SAT side: SAT-based steps off for the rest of the run"
OUT_OF_MEMORY = "c error: out of memory"
ERROR_LINE_START = "c error: "
SEARCH_LIMIT = 20.0  # seconds until the first cost line
REPORT_LIMIT = 10.0  # seconds between the signal and the end of the process
SMALL_INPUT_MEMORY = 100 << 20  # bytes of address space for a small input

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
    lines = output.splitlines()
    if OUT_OF_MEMORY in lines and not any(l.startswith("o ") for l in lines):
        # Before a solution: the error line, then "s UNKNOWN" and status 40.
        if status != 40 or lines[-1] != "s UNKNOWN" or lines.index(OUT_OF_MEMORY) != len(lines) - 2:
            fail(f"{what}: out of memory before a solution, but not the error line, s UNKNOWN and status 40")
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

    for seconds in CPU_LIMITS:
        def limit(seconds=seconds):
            resource.setrlimit(resource.RLIMIT_CPU, (seconds, seconds))
        for name in ALL_PROGRAMS:
            what = f"{name} under a {seconds} s CPU limit"
            with open(os.path.join(tmp, name + ".cpu"), "wb") as out:
                proc = subprocess.run([os.path.join(build, name), path], stdout=out, stderr=subprocess.STDOUT,
                                      preexec_fn=limit, timeout=60)
            with open(os.path.join(tmp, name + ".cpu"), "r", errors="replace") as f:
                output = f.read()
            if proc.returncode not in (10, 30, 40):
                fail(f"{what}: status {proc.returncode}, no final report")
                continue
            if check_run(what, inst, proc.returncode, output) is not None:
                print(f"cpu: {what} stopped with status {proc.returncode}")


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


def answer_lines(output):
    return [line for line in output.splitlines() if not line.startswith("c")]


def reading(build, tmp):
    """Each case: what standard input or the instance path delivers, which
    program, and how it is stopped ("-t" or a signal after STOP_AFTER)."""
    planted = os.path.join(tmp, "planted.wcnf")
    write_planted(planted, 2000, 8000, seed=4)
    with open(planted, "rb") as f:
        text = f.read()
    half = text[:len(text) // 2]
    packer = zlib.compressobj(wbits=31)  # gzip; the flush lets the decompressor see the half
    half_gzip = packer.compress(half) + packer.flush(zlib.Z_SYNC_FLUSH)
    fifo = os.path.join(tmp, "silent.fifo")
    os.mkfifo(fifo)
    cases = [("a silent pipe", b"", "drift-ls", "-t"),
             ("a silent pipe", b"", "drift-lin", signal.SIGINT),
             ("half an instance", half, "drift-cor", "-t"),
             ("half a gzipped instance", half_gzip, "drift-ls", signal.SIGTERM),
             ("a named pipe without a writer", None, "drift-lin", "-t"),
             ("a named pipe without a writer", None, "drift-cor", signal.SIGHUP)]
    for source, data, name, how in cases:
        what = f"{name} on {source}, stopped by {'-t' if how == '-t' else how.name}"
        argv = [os.path.join(build, name)] + (["-t", str(STOP_AFTER)] if how == "-t" else [])
        argv.append(fifo if data is None else "-")
        proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL if data is None else subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if data:
            proc.stdin.write(data)
            proc.stdin.flush()  # and the pipe stays open, silent
        time.sleep(STOP_AFTER)
        if how != "-t":
            proc.send_signal(how)
        try:
            proc.wait(timeout=PROMPT)  # with standard input still open
        except subprocess.TimeoutExpired:
            proc.kill()
            fail(f"{what}: still running {PROMPT} s after the stop")
        output = proc.communicate()[0].decode(errors="replace")
        if proc.returncode == -signal.SIGKILL:
            continue
        if (proc.returncode, answer_lines(output)) != (40, ["s UNKNOWN"]):
            fail(f"{what}: status {proc.returncode}, answer lines {answer_lines(output)}")
        else:
            print(f"reading: {what}: s UNKNOWN, 40")


def inputs(build, tmp, sanitized):
    """Each case: a name, the instance (text, or a path), the options, and
    what must come: an answer of that optimum (None: any correct answer,
    the run stopped by SIGTERM after STOP_AFTER s), or the error line after
    "c error: PATH:" (a regular expression)."""
    def limit():
        if not sanitized:
            resource.setrlimit(resource.RLIMIT_AS, (SMALL_INPUT_MEMORY, SMALL_INPUT_MEMORY))
    zeros = os.path.join(tmp, "zeros.bin")
    with open(zeros, "wb") as f:
        f.truncate(1 << 30)  # sparse: no disk, but a gigabyte to read
    planted = os.path.join(tmp, "planted.wcnf")
    write_planted(planted, 2000, 8000, seed=5)
    with open(planted) as f:
        planted_text = f.read().replace("p wcnf 2000 ", "p wcnf 2000000000 ", 1)
    two = "10 1 2 0\n3 -1 0\n"
    cases = [("2e9 declared variables", "p wcnf 2000000000 2 10\n" + two, ["-t", "5"], 0),
             ("3e8 declared variables", "p wcnf 300000000 2 10\n" + two, ["-q", "-t", "5"], 0),
             ("1e8 declared variables", "p wcnf 100000000 2 10\n" + two, ["-q", "-t", "1"], 0),
             ("2e9 declared variables, stopped", planted_text, [], None),
             ("a clause on variable 10000000", "p wcnf 10000000 1 10\n10 10000000 0\n", [],
              r"2: variable 10000000 leaves more than 524288 variables unused \(the instance has 1 literals\)"),
             ("2 of 5 declared clause lines", "p wcnf 2 5 10\n" + two, [],
              r"1: fewer clause lines than the header declares \(5\), only 2"),
             ("/dev/zero", "/dev/zero", [], r"1: weight is not an integer"),
             ("/dev/urandom", "/dev/urandom", [], r"\d+: "),
             ("1 GB of zero bytes", zeros, [], r"1: weight is not an integer")]
    for number, (what, source, options, expected) in enumerate(cases):
        path = source
        if "\n" in source:
            path = os.path.join(tmp, f"small{number}.wcnf")
            with open(path, "w") as f:
                f.write(source)
        for name in ("drift-lin",) if expected is None or isinstance(expected, int) else ("drift-lin", "drift-ls"):
            proc = subprocess.Popen([os.path.join(build, name)] + options + [path], stdout=subprocess.PIPE,
                                    stderr=subprocess.STDOUT, preexec_fn=limit)
            if expected is None:
                time.sleep(STOP_AFTER)
                proc.send_signal(signal.SIGTERM)
            output = output_within(proc, PROMPT)
            if output is None:
                fail(f"{name} on {what}: still running {PROMPT} s after the start or the stop")
                continue
            output = output.decode(errors="replace")
            if isinstance(expected, str):
                lines = output.splitlines()
                pattern = re.escape(f"{ERROR_LINE_START}{path}:") + expected
                if proc.returncode != 255 or not lines or not re.fullmatch(pattern + ".*", lines[-1]):
                    fail(f"{name} on {what}: status {proc.returncode}, last line {lines[-1:]}, expected {pattern}")
                    continue
            else:
                problem = check_answer.check(check_answer.read_instance(path), output, proc.returncode, expected,
                                             False)
                if problem:
                    fail(f"{name} on {what}: {problem} (status {proc.returncode}, {output.splitlines()[-1:]})")
                    continue
            print(f"inputs: {name} on {what}: status {proc.returncode}")


def signals(build, tmp):
    path = os.path.join(tmp, "planted.wcnf")
    write_planted(path, 2000, 8000, seed=5)
    inst = check_answer.read_instance(path)

    def start(name, caller_setup=None):
        proc = subprocess.Popen([os.path.join(build, name), path], stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, preexec_fn=caller_setup)
        started = time.monotonic()
        line = b""
        while not line.startswith(b"o ") and time.monotonic() - started < SEARCH_LIMIT:
            line = proc.stdout.readline()
            if not line:
                break
        return proc, line

    def finish(proc, what, line):
        rest = output_within(proc, REPORT_LIMIT)
        if rest is None:
            fail(f"{what}: no exit within {REPORT_LIMIT} s of the signal")
            return
        # The lines before the first cost line are comments; check_answer needs the rest.
        outcome = check_run(what, inst, proc.returncode, (line + rest).decode(errors="replace"))
        if outcome is not None and proc.returncode not in (10, 30):
            fail(f"{what}: status {proc.returncode}, not a report of the solution found")
        elif outcome is not None:
            print(f"signals: {what}: report with status {proc.returncode}")

    for name in ALL_PROGRAMS:
        proc, line = start(name)
        proc.send_signal(signal.SIGHUP)
        finish(proc, f"{name} stopped by SIGHUP", line)

    # nohup: the hangup stays ignored, SIGTERM still gets the report.
    proc, line = start("drift-ls", lambda: signal.signal(signal.SIGHUP, signal.SIG_IGN))
    proc.send_signal(signal.SIGHUP)
    time.sleep(0.3)
    if proc.poll() is not None:
        fail(f"drift-ls ended (status {proc.returncode}) on a SIGHUP that the caller ignores")
    else:
        proc.send_signal(signal.SIGTERM)
        finish(proc, "drift-ls with SIGHUP ignored, stopped by SIGTERM", line)

    # SIGTERM at once. A signal that comes while the kernel still loads the
    # program meets no handler; a caller that blocks it around the start
    # closes that gap, and the program serves it as soon as it can.
    rng = random.Random(7)
    block = lambda: signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM})
    for name in ALL_PROGRAMS:
        silent = 0
        failed_before = len(failures)
        for held_back in [True] * EARLY_STARTS + [False] * EARLY_STARTS:
            if len(failures) > failed_before:
                break  # one failing start tells enough
            delay = rng.uniform(0, 0.002)
            proc = subprocess.Popen([os.path.join(build, name), path], stdout=subprocess.PIPE,
                                    stderr=subprocess.STDOUT, preexec_fn=block if held_back else None)
            started = time.monotonic()
            while time.monotonic() - started < delay:
                pass
            proc.send_signal(signal.SIGTERM)
            output = output_within(proc, REPORT_LIMIT)
            if output is None:
                fail(f"{name}: no exit within {REPORT_LIMIT} s of a SIGTERM {delay * 1000:.2f} ms after the start")
                continue
            if proc.returncode == -signal.SIGTERM and not output and not held_back:
                silent += 1  # killed before the program ran
                continue
            what = f"{name}, SIGTERM {delay * 1000:.2f} ms after the start" + (" (held back)" if held_back else "")
            output = output.decode(errors="replace")
            if proc.returncode not in (10, 30, 40) or len([l for l in answer_lines(output) if l[:2] == "s "]) != 1:
                fail(f"{what}: status {proc.returncode}, no final report")
            else:
                check_run(what, inst, proc.returncode, output)
        print(f"signals: {name}: {2 * EARLY_STARTS} early SIGTERMs, {silent} before the program ran")


GROUPS = {"cpu": cpu, "pipe": pipe, "reading": reading, "signals": signals}


def main(argv):
    if len(argv) < 3 or argv[2] not in ("memory", "inputs") + tuple(GROUPS):
        print(__doc__)
        return 2
    build, group = argv[1], argv[2]
    with tempfile.TemporaryDirectory(prefix="drift-limits-") as tmp:
        if group in ("memory", "inputs"):
            (memory if group == "memory" else inputs)(build, tmp, "--sanitized" in argv[3:])
        else:
            GROUPS[group](build, tmp)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
