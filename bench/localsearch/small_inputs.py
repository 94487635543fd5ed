#!/usr/bin/env python3
"""Peak memory and stop latency of drift-lin on small inputs that declare or
hold much more than they are: huge header counts, a far variable index, a
truncated file, endless or binary streams.

Usage: small_inputs.py BUILD_DIR [BUILD_DIR ...] [--after S] [--memory-mb M]

Each input runs with -t 1 and is also sent SIGTERM after S seconds (default
0.5) unless it has ended; printed per build and input: the exit status, the
seconds from the signal to the end (or "-" when it ended before), the peak
resident memory (VmHWM, looked at every 2 ms while it runs) and the last
line of the output. Every run is held to M MB of address space (default
4096) and 30 s, so that an older build cannot take the machine down: a run
that meets the bound ends with its own out-of-memory report.
"""
import argparse
import os
import signal
import subprocess
import sys
import tempfile
import time

INPUTS = [
    ("p wcnf 2000000000, two clauses", "p wcnf 2000000000 2 10\n10 1 2 0\n3 -1 0\n"),
    ("p wcnf 300000000, two clauses", "p wcnf 300000000 2 10\n10 1 2 0\n3 -1 0\n"),
    ("p wcnf 100000000, two clauses", "p wcnf 100000000 2 10\n10 1 2 0\n3 -1 0\n"),
    ("one clause on variable 10000000", "p wcnf 10000000 1 10\n10 10000000 0\n"),
    ("2 of 5 declared clauses", "p wcnf 2 5 10\n10 1 2 0\n3 -1 0\n"),
    ("/dev/urandom", None),
    ("/dev/zero", None),
    ("100 MB of zero bytes", 100 << 20),
]
TIME_LIMIT = "1"
RUN_BOUND = 30.0


def peak_kb(pid):
    """The peak resident memory of the running program since its exec (VmHWM)."""
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def run(program, path, after, memory_mb):
    # prlimit sets the bound and execs the program: the child's peak is the
    # program's alone.
    with tempfile.TemporaryFile() as out:
        p = subprocess.Popen(["prlimit", f"--as={memory_mb << 20}", program, "-t", TIME_LIMIT, path], stdout=out,
                             stderr=subprocess.STDOUT)
        start = time.monotonic()
        signalled = None
        status, usage = None, None
        peak = 0
        while True:
            peak = max(peak, peak_kb(p.pid))
            pid, st, usage = os.wait4(p.pid, os.WNOHANG)
            if pid:
                status = os.waitstatus_to_exitcode(st)
                break
            now = time.monotonic()
            if signalled is None and now - start >= after:
                p.send_signal(signal.SIGTERM)
                signalled = now
            if now - start > RUN_BOUND:
                p.kill()
            time.sleep(0.002)
        end = time.monotonic()
        out.seek(0)
        lines = out.read().decode(errors="replace").splitlines()
    latency = "-" if signalled is None else f"{end - signalled:.3f}"
    last = lines[-1].replace(os.path.dirname(path) + "/", "")[:70] if lines else ""
    return status, latency, peak // 1024, last


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("builds", nargs="+")
    ap.add_argument("--after", type=float, default=0.5)
    ap.add_argument("--memory-mb", type=int, default=4096)
    args = ap.parse_args()
    with tempfile.TemporaryDirectory(prefix="drift-small-") as work:
        paths = []
        for i, (name, text) in enumerate(INPUTS):
            if text is None:
                paths.append((name, name))
                continue
            path = os.path.join(work, f"input{i}.wcnf")
            with open(path, "wb") as f:
                if isinstance(text, int):
                    for _ in range(text >> 20):
                        f.write(bytes(1 << 20))
                else:
                    f.write(text.encode())
            paths.append((name, path))
        print(f"drift-lin -t {TIME_LIMIT}, SIGTERM after {args.after} s, {args.memory_mb} MB address space")
        for build in args.builds:
            print(f"== {build}")
            for name, path in paths:
                status, latency, peak, last = run(os.path.join(build, "drift-lin"), path, args.after,
                                                  args.memory_mb)
                print(f"  {name:34} exit {status:4}  stop {latency:>6} s  peak {peak:6} MB  {last}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
