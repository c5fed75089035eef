#!/usr/bin/python3
"""The creation checker (tools/ownership/check_creation.py) on the fixture tree beside this file.

The fixture as committed has one bad line: src/menu/Screen.cc makes a `Box` with `new` instead of
`Box::create`. Each case copies the fixture, changes it a little, runs the checker and compares its exit
status and its problem lines.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKER = os.path.join(HERE, "..", "..", "..", "tools", "ownership", "check_creation.py")
FIXTURE = os.path.join(HERE, "fixture")
SCREEN = "src/menu/Screen.cc"


def edit(old, new, path=SCREEN):
    def change(root):
        full = os.path.join(root, path)
        with open(full, encoding="utf-8") as f:
            text = f.read()
        if old not in text:
            raise AssertionError(f"{full}: no {old!r}")
        with open(full, "w", encoding="utf-8") as f:
            f.write(text.replace(old, new))

    return change


def outside(line, name="Box"):
    return (f"{SCREEN}:{line}: new {name} outside its factory: create it with {name}::create(...), which "
            "autoreleases it (docs/architecture.md, Ownership)")


# (name, change to the fixture, exit status, the problem lines it prints)
CASES = [
    ("a counted class made with new beside its factory's callers", None, 1, [outside(7)]),
    ("made by its factory", edit("new Box(4)", "Box::create(4)"), 0, []),
    # Panel has no factory of its own: nowhere may make one with `new`.
    ("a counted base without a factory", edit("new Box(4)", "new Panel()"), 1, [outside(7, "Panel")]),
    # A base named with its template arguments still makes the class counted.
    ("derived through a template's base",
     lambda root: (edit("class Panel : public engine::Ref {};",
                        "template <typename A, typename B> class Pair {};\n"
                        "class Panel : public Pair<int, long>, public engine::Ref {};", "src/ui/Box.hpp")(root),
                   edit("new Box(4)", "new Panel()")(root)),
     1, [outside(7, "Panel")]),
]


class CheckCreation(unittest.TestCase):
    def test_cases(self):
        for name, change, status, lines in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as work:
                root = os.path.join(work, "tree")
                shutil.copytree(FIXTURE, root)
                if change:
                    change(root)
                run = subprocess.run([sys.executable, CHECKER, "--root", root, "src"], capture_output=True,
                                     text=True)
                self.assertEqual(run.returncode, status, run.stdout + run.stderr)
                self.assertEqual(run.stdout.splitlines(), lines)


if __name__ == "__main__":
    unittest.main()
