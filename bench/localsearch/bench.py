#!/usr/bin/env python3
"""Benchmarks of the local-search engine.

Usage: bench.py [--build DIR] [--instances DIR] [--seconds S]

Needs a build with -DDRIFT_BENCH=ON (for ls_parse_bench) and drift-ls, e.g.
  cmake -S . -B build -DDRIFT_BENCH=ON && cmake --build build -j8
  python3 bench/localsearch/bench.py --build build

Measures, on one core each:
  1. parse: CPU time of Rambler::read_instance on a generated instance with
     1,000,000 clauses and 3,000,000 literals (plain text and an .xz copy),
     best of 3 reads, and the reader's peak memory per literal;
  2. flips: flips per CPU second of drift-ls on a small, a medium and a large
     instance of the shared set, each stopped with SIGTERM after S seconds
     (nflips and the CPU time come from the statistics block), with the peak
     resident memory of the run per input literal;
  3. stop: on the largest instance, the wall time from SIGTERM to the end of
     the process, for signals sent while reading and while searching; every
     answer is checked with tests/tools/check_answer.py.
"""
import argparse
import lzma
import os
import random
import re
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
CHECKER = os.path.join(ROOT, "tests", "tools", "check_answer.py")
SIZES = [("small", "coloring/col_n100_p10.wcnf"),
         ("medium", "mvc/mvc_n20000_d20.wcnf"),
         ("large", "mvc_w/mvcw_n200000_d8.wcnf.xz")]
LARGEST = "mvc_w/mvcw_n200000_d8.wcnf.xz"
STOP_AFTER = [0.05, 0.2, 0.5, 1.0, 3.0]


def generate(path, nclauses=1_000_000, nvars=250_000, seed=1):
    rng = random.Random(seed)
    top = nclauses + 1
    with open(path, "w") as f:
        f.write(f"p wcnf {nvars} {nclauses} {top}\n")
        lines = []
        for i in range(nclauses):
            a, b, c = rng.randrange(1, nvars + 1), rng.randrange(1, nvars + 1), rng.randrange(1, nvars + 1)
            w = top if i % 4 else rng.randint(1, 50)
            lines.append(f"{w} {a} -{b} {c} 0\n")
            if len(lines) == 100000:
                f.write("".join(lines))
                lines = []
        f.write("".join(lines))


def literal_count(path):
    opener = lzma.open if path.endswith(".xz") else open
    n = 0
    with opener(path, "rt") as f:
        header = None
        for line in f:
            if not line or line[0] == "c":
                continue
            if line[0] == "p":
                header = line.split()
                continue
            tok = line.split()
            if not tok:
                continue
            weighted = header is None or not (header[1] == "cnf" and len(header) < 5)
            nums = tok[1:] if weighted else tok
            n += nums.index("0") if "0" in nums else len(nums)
    return n


def peak_rss_kb(pid):
    """Peak resident memory of the running process since its exec (VmHWM)."""
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def run_stopped(program, instance, after, prefix=()):
    """Runs (after the command words of `prefix`, e.g. a taskset), sends
    SIGTERM after `after` s; returns (output file, text, status, seconds from
    the signal to the end, peak RSS in KB just before the signal)."""
    out = tempfile.NamedTemporaryFile(prefix="drift-bench-", suffix=".out", delete=False)
    p = subprocess.Popen(list(prefix) + [program, instance], stdout=out, stderr=subprocess.DEVNULL)
    time.sleep(after)
    rss = peak_rss_kb(p.pid)
    t0 = time.monotonic()
    p.send_signal(signal.SIGTERM)
    p.wait()
    elapsed = time.monotonic() - t0
    out.close()
    with open(out.name) as f:
        text = f.read()
    return out.name, text, p.returncode, elapsed, rss


def statistics(text):
    finished = re.search(r"^c # Finished at time: ([\d.]+)", text, re.M)
    values = [l for l in text.splitlines() if re.match(r"^c -?[\d.]+\t", l)]
    if not finished or not values:
        return None, None
    return float(finished.group(1)), int(values[-1].split("\t")[6])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--instances", default=os.path.join(ROOT, "..", "shared", "instances"))
    ap.add_argument("--seconds", type=float, default=10.0)
    args = ap.parse_args()
    drift_ls = os.path.join(args.build, "drift-ls")
    parse_bench = os.path.join(args.build, "ls_parse_bench")

    with tempfile.TemporaryDirectory(prefix="drift-bench-") as work:
        print("== parse (1,000,000 clauses, 3,000,000 literals)")
        plain = os.path.join(work, "big.wcnf")
        generate(plain)
        with open(plain, "rb") as src, lzma.open(plain + ".xz", "wb", preset=1) as dst:
            dst.write(src.read())
        for path in (plain, plain + ".xz"):
            r = subprocess.run([parse_bench, path, "3"], capture_output=True, text=True)
            print("  " + (r.stdout.strip() or r.stderr.strip()).replace(work + "/", ""))

    print(f"== flips (drift-ls, SIGTERM after {args.seconds:g} s)")
    for label, rel in SIZES:
        path = os.path.join(args.instances, rel)
        name, text, code, _, rss = run_stopped(drift_ls, path, args.seconds)
        cpu, flips = statistics(text)
        lits = literal_count(path)
        rate = flips / cpu if cpu else float("nan")
        print(f"  {label:6} {rel}: {flips} flips in {cpu:.2f} s CPU = {rate:,.0f} flips/s; "
              f"max RSS {rss} KB = {1024.0 * rss / lits:.1f} bytes per literal ({lits} literals); exit {code}")
        os.unlink(name)

    print(f"== stop (SIGTERM to drift-ls on {LARGEST})")
    path = os.path.join(args.instances, LARGEST)
    for after in STOP_AFTER:
        name, text, code, elapsed, _ = run_stopped(drift_ls, path, after)
        check = subprocess.run([sys.executable, CHECKER, path, name, str(code)], capture_output=True, text=True)
        verdict = "answer ok" if check.returncode == 0 else "WRONG: " + check.stdout.strip()
        status = [l for l in text.splitlines() if l.startswith("s ")]
        print(f"  signal after {after:4.2f} s: report done {elapsed:.3f} s later, "
              f"{status[-1] if status else 'no status'}, exit {code}, {verdict}")
        os.unlink(name)


if __name__ == "__main__":
    main()
