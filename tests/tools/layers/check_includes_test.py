#!/usr/bin/python3
"""The include checker (tools/layers/check_includes.py) on the fixture tree beside this file.

The fixture as committed has one bad edge: engine/base/Log.hpp includes the scene above it. Each case below
copies the fixture, changes it a little, runs the checker and compares its exit status and its problem lines.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKER = os.path.join(HERE, "..", "..", "..", "tools", "layers", "check_includes.py")
FIXTURE = os.path.join(HERE, "fixture")


def edit(root, path, old, new):
    path = os.path.join(root, path)
    with open(path, encoding="utf-8") as f:
        text = f.read()
    if old not in text:
        raise AssertionError(f"{path}: no {old!r}")
    with open(path, "w", encoding="utf-8") as f:
        f.write(text.replace(old, new))


def write(root, path, text):
    path = os.path.join(root, path)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def drop_bad_edge(root):
    edit(root, "src/engine/base/Log.hpp", '#include "engine/scene/Node.hpp"\n', "")


def clean_tree_and(*changes):
    """The fixture without its bad edge, then these changes (each a function of the tree's root)."""

    def change(root):
        drop_bad_edge(root)
        for each in changes:
            each(root)

    return change


def ref_includes(line):
    return lambda root: edit(root, "src/engine/base/Ref.hpp", "#pragma once\n", f"#pragma once\n{line}\n")


def not_allowed(where, include, edge="engine/base -> engine/scene"):
    return f"{where}: {edge} (#include {include}) is not allowed by docs/architecture.md"


# (name, change to the fixture, checker arguments, exit status, the problem lines it prints)
CASES = [
    ("one bad edge", None, [], 1, [not_allowed("src/engine/base/Log.hpp:5", '"engine/scene/Node.hpp"')]),
    ("no bad edge", drop_bad_edge, ["--cmake", "modules.cmake"], 0, []),
    ("a game folder includes SDL",
     clean_tree_and(lambda root: edit(root, "src/app/Game.hpp", "#include <string>", "#include <SDL_ttf.h>")), [],
     1, ["src/app/Game.hpp:6: app includes <SDL_ttf.h>, which only engine/scene may include "
         "(docs/architecture.md)"]),
    ("a folder without a row", clean_tree_and(lambda root: write(root, "src/net/Rpc.hpp", '#include "app/Game.hpp"\n')),
     [], 1, ["src/net: the folder has no row in the layer table of docs/architecture.md"]),
    ("an include beside the file counts by where it is", clean_tree_and(ref_includes('#include "../scene/Node.hpp"')),
     [], 1, [not_allowed("src/engine/base/Ref.hpp:2", '"../scene/Node.hpp"')]),
    ("a header of src/ between angle brackets", clean_tree_and(ref_includes("#include <engine/scene/Node.hpp>")), [],
     1, [not_allowed("src/engine/base/Ref.hpp:2", "<engine/scene/Node.hpp>")]),
    ("the table allows a circle",
     clean_tree_and(lambda root: edit(root, "docs/architecture.md", "| `engine/base` | references, the log | — |",
                                      "| `engine/base` | references, the log | `engine/scene` |")),
     [], 1, ["docs/architecture.md: the layer table allows a circle: engine/base -> engine/scene -> engine/base"]),
    # The game's folders are held to the same rule: two folders that include each other fail.
    ("a circle among the game folders",
     clean_tree_and(lambda root: edit(root, "docs/architecture.md", "| `app` | the game | `engine/*` |",
                                      "| `app` | the game | `engine/*`, `menu` |\n| `menu` | the menus | `app` |"),
                    lambda root: write(root, "src/menu/Menu.hpp", '#include "app/Game.hpp"\n'),
                    lambda root: write(root, "src/app/Start.hpp", '#include "menu/Menu.hpp"\n')),
     [], 1, ["docs/architecture.md: the layer table allows a circle: app -> menu -> app"]),
    ("CMake does not link an included module",
     clean_tree_and(lambda root: edit(root, "modules.cmake", "scene MODULES base LIBS", "scene LIBS")),
     ["--cmake", "modules.cmake"], 1,
     ["modules.cmake: engine/scene includes engine/base but does not link it (MODULES)"]),
    ("CMake does not link a folder a game folder includes",
     clean_tree_and(lambda root: edit(root, "modules.cmake", "app USES engine/*", "app USES engine/base")),
     ["--cmake", "modules.cmake"], 1,
     ["modules.cmake: app includes engine/scene but does not link it (USES)"]),
    ("CMake links a folder the table does not allow",
     clean_tree_and(lambda root: edit(root, "modules.cmake", "app USES engine/*", "app USES engine/* PRIVATE_USES net")),
     ["--cmake", "modules.cmake"], 1,
     ["modules.cmake: app links net, which docs/architecture.md does not allow"]),
    ("CMake links a folder whose headers are not included",
     clean_tree_and(lambda root: edit(root, "docs/architecture.md", "| `app` | the game | `engine/*` |",
                                      "| `app` | the game | `engine/*`, `host` |\n| `host` | the host | — |"),
                    lambda root: edit(root, "modules.cmake", "app USES engine/*", "app USES engine/* host")),
     ["--cmake", "modules.cmake"], 1,
     ["modules.cmake: app links host but includes nothing of it"]),
    ("a game folder without its library",
     clean_tree_and(lambda root: edit(root, "modules.cmake", "habit_folder_library(app USES engine/*)\n", "")),
     ["--cmake", "modules.cmake"], 1, ["modules.cmake: no habit_folder_library(app ...)"]),
]


class CheckIncludesTest(unittest.TestCase):
    def test_cases(self):
        for name, change, arguments, status, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as work:
                root = os.path.join(work, "tree")
                shutil.copytree(FIXTURE, root)
                if change:
                    change(root)
                run = subprocess.run([sys.executable, CHECKER, "--root", root, *arguments],
                                     capture_output=True, text=True)
                problems = [line for line in run.stdout.splitlines() if not line.startswith("check_includes:")]
                self.assertEqual((run.returncode, problems), (status, expected),
                                 f"{name}: stdout {run.stdout!r} stderr {run.stderr!r}")


if __name__ == "__main__":
    unittest.main()
