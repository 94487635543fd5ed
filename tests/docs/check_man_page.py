#!/usr/bin/env python3
"""The manual page drift(1), as cmake --install puts it into a temporary
prefix: drift.1 and the links drift-lin.1, drift-cor.1, drift-ls.1 in
share/man/man1 render without a warning (man --warnings, or groff -ww where
man is missing) and the links to the same page; the page names every
option of each installed program's --help and every exit status the help
lists, carries the programs' version, and its example prints what the page
says.

usage: check_man_page.py BUILD_DIR CMAKE
Exits 77 (skipped) when neither man nor groff is installed."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

PROGRAMS = ["drift-lin", "drift-cor", "drift-ls"]
SAFETY = 60  # seconds
BUILD = CMAKE = None
work = prefix = None


def setUpModule():
    global work, prefix
    work = tempfile.mkdtemp(prefix="drift-man-")
    prefix = os.path.join(work, "prefix")
    subprocess.run([CMAKE, "--install", BUILD, "--prefix", prefix], check=True, capture_output=True, timeout=SAFETY)


def tearDownModule():
    shutil.rmtree(work, ignore_errors=True)


def render(page):
    """The page (a path below share/man, where .so links resolve) as text of
    80 columns, and what the formatter printed on standard error."""
    env = dict(os.environ, LC_ALL="C", MANWIDTH="80")
    if shutil.which("man"):
        command = ["man", "--warnings", "-l", page]
    else:
        command = ["groff", "-man", "-ww", "-Tascii", "-P-cbou", "-rLL=80n", page]
    r = subprocess.run(command, capture_output=True, text=True, env=env, cwd=os.path.join(prefix, "share", "man"),
                       timeout=SAFETY)
    return r.returncode, r.stdout, r.stderr


def section(text, name):
    """The body of section `name` of a rendered page."""
    match = re.search(rf"^{name}\n(.*?)(?=^\S)", text, re.S | re.M)
    assert match, f"no section {name}"
    return match.group(1)


class ManPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        code, cls.text, errors = render("man1/drift.1")
        assert code == 0 and errors == "", errors

    def test_installed_pages_render_without_warnings(self):
        folder = os.path.join(prefix, "share", "man", "man1")
        self.assertEqual(sorted(os.listdir(folder)), sorted(["drift.1"] + [p + ".1" for p in PROGRAMS]))
        for program in PROGRAMS:
            code, text, errors = render(f"man1/{program}.1")
            self.assertEqual((code, errors), (0, ""), program)
            self.assertEqual(text, self.text, f"{program}.1 is no link to drift.1")
        if shutil.which("man"):  # as `man drift-lin` finds it
            env = dict(os.environ, MANPATH=os.path.join(prefix, "share", "man"))
            found = subprocess.run(["man", "-w", "drift-lin"], capture_output=True, text=True, env=env)
            self.assertEqual(found.stdout.strip(), os.path.join(folder, "drift.1"))

    def test_every_option_and_exit_status_of_the_help(self):
        options = section(self.text, "OPTIONS")
        statuses = section(self.text, "EXIT STATUS")
        for program in PROGRAMS:
            path = os.path.join(prefix, "bin", program)
            self.assertIn(program, section(self.text, "SYNOPSIS"))
            help_text = subprocess.run([path, "--help"], capture_output=True, text=True, timeout=SAFETY).stdout
            listed = re.findall(r"^ {2}(?:(-\w), )? *(--[\w-]+)", help_text, re.M)
            self.assertGreater(len(listed), 4, help_text)
            for short, long in listed:
                self.assertRegex(options, rf"(?m)^ {{7}}.*(?<![\w-]){re.escape(long)}(?![\w-])", long)
                if short:
                    self.assertRegex(options, rf"(?m)^ {{7}}{short}[ ,].*{long}", short)
            exits = re.search(r"Exit status: ([^.]*)\.", help_text.replace("\n", " ")).group(1)
            for status in re.findall(r"\d+", exits):
                self.assertRegex(statuses, rf"(?m)^ {{7}}{status} ", status)

    def test_version_in_the_footer(self):
        version = subprocess.run([os.path.join(prefix, "bin", "drift-lin"), "--version"], capture_output=True,
                                 text=True, timeout=SAFETY).stdout.split()[1]
        self.assertRegex(self.text.rstrip().splitlines()[-1], rf"^drift {re.escape(version)} ")

    def test_the_example_prints_what_the_page_says(self):
        examples = section(self.text, "EXAMPLES")
        command = re.search(r"^ +(printf .*)$", examples, re.M).group(1)
        after = examples.split(command, 1)[1]
        ending = re.search(r"and\s+exits\s+with\s+status\s+(\d+)", after)
        shown = re.findall(r"^ {14}(\S.*)$", after[:ending.start()], re.M)
        status = int(ending.group(1))
        env = dict(os.environ, PATH=os.path.join(prefix, "bin") + os.pathsep + os.environ["PATH"])
        r = subprocess.run(["sh", "-c", command], capture_output=True, text=True, env=env, timeout=SAFETY)
        self.assertEqual(r.returncode, status, r.stdout)
        self.assertEqual(r.stdout.splitlines()[-len(shown):], shown)


def main(argv):
    global BUILD, CMAKE
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    if not shutil.which("man") and not shutil.which("groff"):
        print("neither man nor groff is installed: skipped")
        return 77
    BUILD, CMAKE = argv[1:3]
    suite = unittest.defaultTestLoader.loadTestsFromModule(sys.modules[__name__])
    return 0 if unittest.TextTestRunner(verbosity=2).run(suite).wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
