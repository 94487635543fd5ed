#!/usr/bin/env python3
"""doc/reference.md names every public name of the library in its part:
the types, enumerators, fields, member and free functions of
include/drift/drift.h in the C++ part, the functions of
include/drift/ipamir.h in the C part, and the attributes of the Python
module, of its Solver and the keyword arguments of solve() in the Python
part (when the module imports: it is on PYTHONPATH).

usage: check_reference.py"""
import os
import re
import sys
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
PARTS = {"C++": "## The C++ API", "C": "## The incremental C interface", "Python": "## The Python module"}


def reference_parts():
    """The code spans (`...`) of each part of the reference, outside its examples."""
    with open(os.path.join(ROOT, "doc", "reference.md")) as f:
        text = f.read()
    parts = {}
    for name, heading in PARTS.items():
        start = text.index(heading)
        end = text.find("\n## ", start + 1)
        part = re.sub(r"```.*?```", "", text[start:end if end >= 0 else len(text)], flags=re.S)  # examples
        parts[name] = re.findall(r"`([^`]+)`", part)
    return parts


def header(name):
    with open(os.path.join(ROOT, "include", "drift", name)) as f:
        return re.sub(r"//[^\n]*|/\*.*?\*/", "", f.read(), flags=re.S)


def without(pattern, text, replacement):
    """text with every match of pattern replaced, innermost first (nesting)."""
    while True:
        shorter = re.sub(pattern, replacement, text)
        if shorter == text:
            return text
        text = shorter


def cpp_names():
    """The public names of drift.h."""
    text = header("drift.h")
    names = set()
    for enum, values in re.findall(r"enum class (\w+) \{([^}]*)\}", text):
        names.add(enum)
        names.update(v.strip() for v in values.split(",") if v.strip())
    text = re.sub(r"enum class \w+ \{[^}]*\};", "", text)
    for kind, cls, body in re.findall(r"\b(struct|class) (\w+)[^{;]*\{(.*?)\n\};", text, re.S):
        names.add(cls)
        if kind == "class":
            body = body.split("private:")[0]
        body = without(r"<[^<>]*>", body, "")      # template arguments
        body = without(r"\{[^{}]*\}", body, ";")   # inline bodies
        for member in body.replace("public:", "").split(";"):
            member = member.strip()
            if not member or member.startswith("using") or "operator" in member:
                continue
            if "(" in member:
                name = re.search(r"(~?\w+)\s*\(", member).group(1)
                if name.lstrip("~") != cls:  # constructors and the destructor
                    names.add(name)
            else:
                names.add(re.search(r"(\w+)\s*(?:=.*)?$", member, re.S).group(1))
    rest = re.sub(r"\b(?:struct|class) \w+[^{;]*\{.*?\n\};", "", text, flags=re.S)
    names.update(re.findall(r"(\w+)\s*\([^()]*\)\s*;", rest))
    return names


def c_names():
    return set(re.findall(r"\b(ipamir_\w+)\s*\(", header("ipamir.h")))


def python_names():
    import drift  # noqa: E402 (from PYTHONPATH)
    names = {n for n in dir(drift) if not n.startswith("_")} | {"__version__"}
    names |= {n for n in dir(drift.Solver) if not n.startswith("_")}
    signature = drift.Solver.solve.__doc__.splitlines()[0]
    names |= set(re.findall(r"(\w+): ", signature)) - {"self"}
    return names


class Reference(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.parts = reference_parts()

    def check(self, part, names):
        spans = " ".join(self.parts[part])
        missing = sorted(n for n in names if not re.search(rf"(?<![\w~]){re.escape(n)}(?!\w)", spans))
        self.assertEqual(missing, [], f"not in the {part} part of doc/reference.md")

    def test_cpp_api(self):
        names = cpp_names()
        for expected in ["Solver", "add_soft", "on_improvement", "optimum", "to_string", "literals", "cost"]:
            self.assertIn(expected, names)  # the header is read as it should be
        self.check("C++", names)

    def test_ipamir(self):
        names = c_names()
        self.assertIn("ipamir_set_terminate", names)
        self.check("C", names)

    def test_python_module(self):
        try:
            names = python_names()
        except ImportError:
            self.skipTest("the Python module is not on PYTHONPATH")
        self.assertTrue({"solve", "model", "time_limit", "on_improvement"} <= names, names)
        self.check("Python", names)


if __name__ == "__main__":
    result = unittest.TextTestRunner(verbosity=2).run(unittest.defaultTestLoader.loadTestsFromTestCase(Reference))
    sys.exit(0 if result.wasSuccessful() else 1)
