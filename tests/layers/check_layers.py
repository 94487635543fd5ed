#!/usr/bin/env python3
"""Checks the layering of src/: every quoted #include of a file under src/X
names a file of X itself or of a directory in a lower layer (or of the same
layer), and no two directories include each other, directly or round a
longer loop. The public headers in include/drift belong to src/api's layer.

The layers, lowest first (the README's layout shows the same order):
"""
import os
import re
import sys
import tempfile
import unittest

LAYERS = [
    ["common"],
    ["kestrel", "localsearch"],
    ["maxsat"],
    ["bridge"],
    ["api", "python", "app"],
]
__doc__ += "".join("  %d. %s\n" % (k, ", ".join("src/" + d for d in layer)) for k, layer in enumerate(LAYERS))

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
PUBLIC = "include"  # include/drift: the library's public headers, in src/api's layer


def layer_of(directory):
    for k, layer in enumerate(LAYERS):
        if directory in layer or (directory == PUBLIC and "api" in layer):
            return k
    return None


def tree_files(root):
    """Every file of src/ and include/drift, relative to root, with its directory."""
    owner = {}
    for base, _, names in os.walk(os.path.join(root, "src")):
        for name in names:
            path = os.path.relpath(os.path.join(base, name), root)
            owner[path] = path.split(os.sep)[1]
    for base, _, names in os.walk(os.path.join(root, "include")):
        for name in names:
            owner[os.path.relpath(os.path.join(base, name), root)] = PUBLIC
    return owner


def resolve(owner, including, name):
    """The file an include names: beside the including file, or else the one
    file of the tree whose path ends with it (the include paths of the
    build); None when there is no such file, a list when several match."""
    beside = os.path.normpath(os.path.join(os.path.dirname(including), name))
    if beside in owner:
        return beside
    hits = [p for p in owner if p.endswith(os.sep + name)]
    if len(hits) == 1:
        return hits[0]
    return hits or None


def problems(root):
    owner = tree_files(root)
    found = []
    edges = {}
    for d in sorted({d for d in owner.values()}):
        if d != PUBLIC and layer_of(d) is None:
            found.append("src/%s is in no layer of tests/layers/check_layers.py" % d)
    for path, d in sorted(owner.items()):
        if not path.endswith(SOURCE_SUFFIXES):
            continue
        with open(os.path.join(root, path), errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = resolve(owner, path, m.group(2))
                if target is None:
                    if m.group(1) == '"':
                        found.append("%s:%d: includes %s, which is no file of the tree" % (path, number, m.group(2)))
                    continue  # a system header
                if isinstance(target, list):
                    found.append("%s:%d: includes %s, which names several files: %s"
                                 % (path, number, m.group(2), ", ".join(sorted(target))))
                    continue
                to = owner[target]
                if to == d:
                    continue
                edges.setdefault(d, set()).add(to)
                if layer_of(d) is not None and layer_of(to) is not None and layer_of(to) > layer_of(d):
                    found.append("%s:%d: includes %s from %s, a layer above %s" % (path, number, target, to, d))
    # A loop of directories, each including the next.
    state = {}

    def visit(d, trail):
        state[d] = "open"
        for to in sorted(edges.get(d, ())):
            if state.get(to) == "open":
                loop = trail[trail.index(to):] + [to]
                found.append("directories include each other: " + " -> ".join(loop))
            elif to not in state:
                visit(to, trail + [to])
        state[d] = "done"

    for d in sorted(edges):
        if d not in state:
            visit(d, [d])
    return found


class Layers(unittest.TestCase):
    def test_the_tree_keeps_its_layers(self):
        self.assertEqual(problems(SOURCE_ROOT), [])

    def fixture(self, files):
        root = tempfile.mkdtemp()
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write(text)
        return problems(root)

    def test_faults_are_found(self):
        cases = [
            ("an include from a layer above",
             {"src/localsearch/rambler.h": '#include "../bridge/run.h"\n', "src/bridge/run.h": ""},
             ["src/localsearch/rambler.h:1: includes src/bridge/run.h from bridge, a layer above localsearch"]),
            ("the same through the include path",
             {"src/common/a.cpp": '#include <vector>\n#include "core/Solver.h"\n', "src/kestrel/core/Solver.h": ""},
             ["src/common/a.cpp:2: includes src/kestrel/core/Solver.h from kestrel, a layer above common"]),
            ("two directories of one layer that include each other",
             {"src/app/a.cpp": '#include "b.h"\n', "src/api/b.h": '#include "a.h"\n', "src/app/a.h": ""},
             ["directories include each other: api -> app -> api"]),
            ("an include of no file of the tree",
             {"src/bridge/a.cpp": '#include "gone.h"\n'},
             ["src/bridge/a.cpp:1: includes gone.h, which is no file of the tree"]),
            ("a directory in no layer",
             {"src/extra/a.h": ""},
             ["src/extra is in no layer of tests/layers/check_layers.py"]),
        ]
        for what, files, expected in cases:
            with self.subTest(what):
                self.assertEqual(self.fixture(files), expected)

    def test_includes_down_and_of_public_headers_pass(self):
        self.assertEqual(self.fixture({
            "src/python/m.cpp": '#include "drift/drift.h"\n',
            "include/drift/drift.h": "",
            "src/api/s.cpp": '#include "drift/drift.h"\n#include "run.h"\n',
            "src/bridge/run.h": '#include "../localsearch/rambler.h"\n',
            "src/localsearch/rambler.h": '#include "random_generator.h"\n',
            "src/common/random_generator.h": "",
        }), [])


SOURCE_ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))

if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--list":
        # The problems of a tree (default: this one), one a line.
        for p in problems(sys.argv[2] if len(sys.argv) > 2 else SOURCE_ROOT):
            print(p)
        sys.exit(0)
    unittest.main()
