#!/usr/bin/env python3
"""The answer checker must reject every kind of wrong answer it claims to catch."""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKER = os.path.join(HERE, "check_answer.py")

# x1 or x2 hard; soft: -x1 (3), x2 (3), -x2 (1). Optimum 1 at x1=0, x2=1.
OLD = "p wcnf 2 4 10\n10 1 2 0\n3 -1 0\n3 2 0\n1 -2 0\n"
NEW = "c same instance\nh 1 2 0\n3 -1 0\n3 2 0\n1 -2 0\n"

CASES = [
    # (name, output, exit status, extra args, accepted)
    ("optimal answer", "o 4\no 1\nv 01\ns SATISFIABLE\n", 10, ["--brute"], True),
    ("final report repeats last o", "o 1\nc stats\no 1\nv 01\ns SATISFIABLE\n", 10, [], True),
    ("o lines rise", "o 1\no 4\nv 11\ns SATISFIABLE\n", 10, [], False),
    ("o repeated mid-run", "o 4\no 4\no 1\nv 01\ns SATISFIABLE\n", 10, [], False),
    ("o differs from v cost", "o 0\nv 01\ns SATISFIABLE\n", 10, [], False),
    ("hard clause falsified", "o 3\nv 00\ns SATISFIABLE\n", 10, [], False),
    ("short v line", "o 1\nv 0\ns SATISFIABLE\n", 10, [], False),
    ("status and exit disagree", "o 1\nv 01\ns SATISFIABLE\n", 30, [], False),
    ("false optimum claim", "o 4\nv 11\ns OPTIMUM FOUND\n", 30, ["--brute"], False),
    ("cost below optimum", "o 1\nv 01\ns SATISFIABLE\n", 10, ["--optimum", "2"], False),
    ("unknown without solution", "c nothing\ns UNKNOWN\n", 40, [], True),
    ("unknown after o line", "o 1\ns UNKNOWN\n", 40, [], False),
    ("garbage line", "o 1\nhello\nv 01\ns SATISFIABLE\n", 10, [], False),
    ("two different status lines", "o 1\nv 01\ns SATISFIABLE\ns OPTIMUM FOUND\n", 10, [], False),
    ("status line repeated", "o 1\ns OPTIMUM FOUND\no 1\nv 01\ns OPTIMUM FOUND\n", 30, ["--brute"], False),
]


def run(instance_text, suffix, output, status, extra):
    with tempfile.TemporaryDirectory() as tmp:
        inst = os.path.join(tmp, "i" + suffix)
        out = os.path.join(tmp, "out")
        with open(inst, "w") as f:
            f.write(instance_text)
        with open(out, "w") as f:
            f.write(output)
        r = subprocess.run([sys.executable, CHECKER, inst, out, str(status)] + extra,
                           capture_output=True, text=True)
        return r.returncode == 0


# A header declaring more variables than a v line lists: variables up to the
# largest one used (2 here); below that limit, the declared count.
HUGE_HEADER = "p wcnf 2000000000 4 10\n10 1 2 0\n3 -1 0\n3 2 0\n1 -2 0\n"
WIDE_HEADER = "p wcnf 5 4 10\n10 1 2 0\n3 -1 0\n3 2 0\n1 -2 0\n"
LISTED_CASES = [
    (HUGE_HEADER, "v line up to the largest variable", "o 1\nv 01\ns SATISFIABLE\n", True),
    (HUGE_HEADER, "v line longer than the variables used", "o 1\nv 010\ns SATISFIABLE\n", False),
    (WIDE_HEADER, "v line of the declared count", "o 1\nv 01000\ns SATISFIABLE\n", True),
    (WIDE_HEADER, "v line of the variables used only", "o 1\nv 01\ns SATISFIABLE\n", False),
]


def main():
    failures = 0
    for text, name, output, accepted in LISTED_CASES:
        if run(text, ".wcnf", output, 10, []) != accepted:
            print(f"FAIL: {name}")
            failures += 1
    for text, suffix in ((OLD, ".wcnf"), (NEW, ".wcnf")):
        for name, output, status, extra, accepted in CASES:
            if run(text, suffix, output, status, extra) != accepted:
                print(f"FAIL: {name} ({'old' if text is OLD else 'new'} format)")
                failures += 1
    print(f"{2 * len(CASES) + len(LISTED_CASES) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
