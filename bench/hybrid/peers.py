"""How the anytime benchmark feeds Debian's clasp and z3 and reads their answers.

Each peer gets its input in a form it reads (clasp: the `p wcnf` format,
uncompressed; z3: SMT-LIB with one assert-soft per soft clause, since its
DIMACS front end prints no model), and its output is translated into drift's
own protocol (o lines, a v bit string, an s line) so that one checker,
tests/tools/check_answer.py, judges every program alike.
"""
import re

from check_answer import cost_of, satisfied

# clasp reads clause weights as signed 32-bit numbers and rejects larger ones.
CLASP_WEIGHT_LIMIT = 2 ** 31


def clasp_reads(inst):
    """None when clasp can read the instance, otherwise the reason it cannot."""
    heavy = max((w for w, _ in inst.soft), default=0)
    if heavy >= CLASP_WEIGHT_LIMIT:
        return f"soft weight {heavy} is 2^31 or more"
    return None


def needs_conversion_for_clasp(path):
    """clasp reads plain files with a p line only."""
    if path.endswith((".gz", ".xz", ".bz2")):
        return True
    with open(path) as f:
        for line in f:
            if line.startswith("p"):
                return False
            if line.strip() and not line.startswith("c"):
                return True
    return True


def write_old_format(inst, path):
    """The instance as `p wcnf` with hard clauses weighted one above all soft weight."""
    top = sum(w for w, _ in inst.soft) + 1
    with open(path, "w") as f:
        f.write(f"p wcnf {inst.nvars} {len(inst.hard) + len(inst.soft)} {top}\n")
        for c in inst.hard:
            f.write(f"{top} {' '.join(map(str, c))} 0\n")
        for w, c in inst.soft:
            f.write(f"{w} {' '.join(map(str, c))} 0\n")


def _smt_clause(clause):
    if not clause:
        return "false"
    lits = [f"x{l}" if l > 0 else f"(not x{-l})" for l in clause]
    return lits[0] if len(lits) == 1 else "(or " + " ".join(lits) + ")"


def write_smt2(inst, path, timeout_ms):
    """The instance for z3's optimiser; with the timeout z3 answers unknown with its best model."""
    with open(path, "w") as f:
        f.write(f"(set-option :timeout {int(timeout_ms)})\n")
        for v in range(1, inst.nvars + 1):
            f.write(f"(declare-const x{v} Bool)\n")
        for c in inst.hard:
            f.write(f"(assert {_smt_clause(c)})\n")
        for w, c in inst.soft:
            if w > 0 and c:
                f.write(f"(assert-soft {_smt_clause(c)} :weight {w})\n")
        f.write("(check-sat)\n(get-objectives)\n(get-model)\n")


def _bits_from_literals(nvars, literals):
    bits = ["0"] * nvars
    for lit in literals:
        if 0 < abs(lit) <= nvars and lit > 0:
            bits[lit - 1] = "1"
    return "".join(bits)


def clasp_answer(nvars, lines):
    """clasp's output lines (o, v literal lines, s) in drift's protocol: (text, exit status).

    clasp run with --quiet=1,0 prints every o line and the last model at the end;
    variables it leaves out are false."""
    out, literals, status = [], None, None
    for line in lines:
        if line.startswith("o "):
            out.append(line.strip())
        elif line.startswith("v"):
            literals = (literals or []) + [int(t) for t in line.split()[1:] if t != "0"]
        elif line.startswith("s "):
            status = line[2:].strip()
    if literals is not None:
        out.append("v " + _bits_from_literals(nvars, literals))
    if status is not None:
        out.append("s " + status)
    return "\n".join(out) + "\n", status


_OBJECTIVE = re.compile(r"\(objectives\s*\(\s*(?:\(interval\s+(\d+)\s+(\d+)\)|(\d+))\s*\)")
_MODEL_VALUE = re.compile(r"define-fun x(\d+) \(\) Bool\s+(true|false)")


def z3_answer(inst, text):
    """z3's answer to write_smt2's query in drift's protocol: (text, status).

    "sat" is a proven optimum, claimed with the objective's value; "unsat"
    proven infeasibility. "unknown" (the timeout) claims no cost: the model
    it gives, when that satisfies the hard clauses, is its best solution so
    far, reported with the model's own cost. The claimed optimum adds the
    soft clauses left out of the query (empty ones, falsified by every model)."""
    words = text.split()
    verdict = words[0] if words else ""
    if verdict == "unsat":
        return "s UNSATISFIABLE\n", "UNSATISFIABLE"
    values = {int(m.group(1)): m.group(2) == "true" for m in _MODEL_VALUE.finditer(text)}
    bits = "".join("1" if values.get(v, False) else "0" for v in range(1, inst.nvars + 1))
    if verdict == "sat":
        match = _OBJECTIVE.search(text)
        claimed = 0 if match is None else int(match.group(3) or match.group(2))
        claimed += sum(w for w, c in inst.soft if not c)
        return f"o {claimed}\nv {bits}\ns OPTIMUM FOUND\n", "OPTIMUM FOUND"
    if verdict == "unknown" and values and all(satisfied(c, bits) for c in inst.hard):
        return f"o {cost_of(inst, bits)}\nv {bits}\ns SATISFIABLE\n", "SATISFIABLE"
    return "s UNKNOWN\n", "UNKNOWN"
