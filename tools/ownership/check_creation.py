#!/usr/bin/python3
"""Every reference-counted object is made by its own class's factory.

A class that derives (directly or not) from `Ref` is created with its static `create(...)`, which allocates
it with `new` and hands it to `makeAutoreleased`; its constructors are not public. This check reads the C++
files under the given folders, finds those classes, and fails on any `new` of one outside the source file
that defines its factory (`X::create`), printing each as `file:line`. A class without a factory of its own
(an abstract base) may not be created with `new` anywhere.
"""
import argparse
import os
import re
import sys

SUFFIXES = (".cpp", ".hpp", ".h", ".cc")
# `class X final : public A, protected B {` (an attribute, an alignment or `final` may stand in between).
CLASS = re.compile(r"\b(?:class|struct)\s+(\w+)\s*(?:final\s*)?:\s*([^{;]*)\{")
BASE = re.compile(r"(?:(?:public|protected|private|virtual)\s+)*((?:\w+::)*\w+)")
NEW = re.compile(r"\bnew\s+((?:\w+::)*\w+)\s*[({;]")
# A factory's definition, at the start of a line: `Box* Box::create(` (the result may be a base class).
FACTORY = re.compile(r"^\s*(?:[\w:<>]+\s*\*\s*)(\w+)::create\w*\s*\(", re.M)


def strip(text):
    """The text with comments and string literals blanked, line breaks kept, so line numbers hold."""

    def blank(match):
        return re.sub(r"[^\n]", " ", match.group(0))

    return re.sub(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', blank, text, flags=re.S)


def sources(root, folders):
    for folder in folders:
        for directory, _, files in os.walk(os.path.join(root, folder)):
            for name in sorted(files):
                if name.endswith(SUFFIXES):
                    path = os.path.join(directory, name)
                    with open(path, encoding="utf-8") as f:
                        yield os.path.relpath(path, root), strip(f.read())


def counted_classes(files):
    bases = {}
    for _, text in files:
        for match in CLASS.finditer(text):
            # Template arguments are dropped first, so their commas do not split a base.
            listed = re.sub(r"<[^<>]*>", "", match.group(2))
            parents = (BASE.match(part.strip()) for part in listed.split(","))
            names = {parent.group(1).split("::")[-1] for parent in parents if parent}
            bases.setdefault(match.group(1), set()).update(names)
    counted = {"Ref"}
    grew = True
    while grew:
        grew = False
        for name, parents in bases.items():
            if name not in counted and parents & counted:
                counted.add(name)
                grew = True
    return counted


def problems(root, folders):
    files = list(sources(root, folders))
    counted = counted_classes(files)
    factory_files = {}
    for path, text in files:
        for match in FACTORY.finditer(text):
            factory_files.setdefault(match.group(1), set()).add(path)
    found = []
    for path, text in files:
        for match in NEW.finditer(text):
            name = match.group(1).split("::")[-1]
            if name == "Ref" or name not in counted or path in factory_files.get(name, ()):
                continue
            line = text.count("\n", 0, match.start()) + 1
            found.append(f"{path}:{line}: new {name} outside its factory: create it with {name}::create(...), "
                         "which autoreleases it (docs/architecture.md, Ownership)")
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True, help="the repository's root")
    parser.add_argument("folders", nargs="+", help="folders under the root to read, e.g. src tests")
    args = parser.parse_args()
    found = problems(args.root, args.folders)
    for line in found:
        print(line)
    if found:
        print(f"check_creation: {len(found)} object(s) made outside their class's factory", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
