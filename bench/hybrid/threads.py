#!/usr/bin/env python3
"""Memory and stop time of threaded runs on the largest shared instances.

Usage: threads.py [--build DIR] [--instances DIR] [--count K] [--threads 1,2,4]
                  [--programs drift-lin,drift-cor] [--seconds S]

For each of the K instances of the manifest with the most clauses, each
program and each thread count: runs PROGRAM --threads N on the instance
(decompressed first, so that reading takes no extra memory), reads its peak
resident memory (VmHWM) after S seconds, sends SIGTERM and measures the wall
time from the signal to the end of the process; every answer is checked with
tests/tools/check_answer.py. Prints one line per run: the peak in MB, the
memory each worker beyond the first adds ((peak(N) - peak(1)) / (N - 1)), the
ratio to one thread's peak, and the seconds from the signal to the "s" line
of the final report and to the end of the process. Run it pinned to N cores at
least (taskset), one run at a time.
"""
import argparse
import csv
import lzma
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
CHECKER = os.path.join(ROOT, "tests", "tools", "check_answer.py")
sys.path.insert(0, os.path.join(ROOT, "bench", "localsearch"))
from bench import peak_rss_kb  # noqa: E402


def largest(instances, count):
    with open(os.path.join(instances, "manifest.csv")) as f:
        rows = [r for r in csv.DictReader(f) if r["format"].startswith("wcnf")]
    rows.sort(key=lambda r: -int(r["nclauses"]))
    return [r["path"] for r in rows[:count]]


def plain_copy(path, tmp):
    if not path.endswith(".xz"):
        return path
    target = os.path.join(tmp, os.path.basename(path)[:-3])
    with lzma.open(path, "rb") as src, open(target, "wb") as dst:
        shutil.copyfileobj(src, dst)
    return target


def run_stopped(exe, path, threads, seconds):
    """Runs exe (with --threads when threads > 1) on path, reads VmHWM after `seconds`, sends
    SIGTERM; returns (output file, exit status, seconds from the signal to the "s" line, seconds
    from the signal to the end, peak KB)."""
    options = ["--threads", str(threads)] if threads > 1 else []
    out = tempfile.NamedTemporaryFile(prefix="drift-threads-", suffix=".out", delete=False)
    p = subprocess.Popen([exe, *options, path], stdout=out, stderr=subprocess.DEVNULL)
    time.sleep(seconds)
    rss = peak_rss_kb(p.pid)
    t0 = time.monotonic()
    p.send_signal(signal.SIGTERM)
    reported = None
    with open(out.name, "rb") as seen:
        while p.poll() is None:
            if reported is None and b"\ns " in seen.read():
                reported = time.monotonic() - t0
            seen.seek(max(0, seen.tell() - 2))
            time.sleep(0.0005)
    elapsed = time.monotonic() - t0
    out.close()
    return out.name, p.returncode, elapsed if reported is None else reported, elapsed, rss


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--instances", default=os.path.join(ROOT, "..", "shared", "instances"))
    ap.add_argument("--count", type=int, default=3)
    ap.add_argument("--threads", default="1,2,4")
    ap.add_argument("--programs", default="drift-lin,drift-cor")
    ap.add_argument("--seconds", type=float, default=5)
    args = ap.parse_args()
    counts = [int(t) for t in args.threads.split(",")]
    bad = 0
    print(f"{'instance':44} {'program':10} {'threads':>7} {'peak MB':>9} {'MB/worker':>10} {'x one':>6} "
          f"{'report s':>8} {'exit s':>7}  answer")
    with tempfile.TemporaryDirectory(prefix="drift-threads-") as tmp:
        for rel in largest(args.instances, args.count):
            path = plain_copy(os.path.join(args.instances, rel), tmp)
            for program in args.programs.split(","):
                one = None
                for n in counts:
                    exe = os.path.join(args.build, program)
                    out, code, reported, elapsed, rss = run_stopped(exe, path, n, args.seconds)
                    judged = subprocess.run([sys.executable, CHECKER, path, out, str(code)],
                                            capture_output=True, text=True)
                    os.unlink(out)
                    verdict = "ok" if judged.returncode == 0 else "WRONG " + judged.stdout.strip()
                    bad += judged.returncode != 0
                    mb = rss / 1024
                    if n == 1:
                        one = mb
                    extra = f"{(mb - one) / (n - 1):10.1f}" if one and n > 1 else f"{'-':>10}"
                    ratio = f"{mb / one:6.2f}" if one else f"{'-':>6}"
                    print(f"{rel[:44]:44} {program:10} {n:7d} {mb:9.1f} {extra} {ratio} "
                          f"{reported:8.3f} {elapsed:7.3f}  {verdict}", flush=True)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
