#!/usr/bin/env python3
"""Holds the C++ sources to the repository's .clang-format and .clang-tidy.

  check_style.py format --root DIR            clang-format in check mode on every C++ file of the tree
  check_style.py tidy --root DIR --build DIR  clang-tidy on every source of src/ in the build's compile database

Prints each finding as file:line and exits 1 when there is one; exits 77 (a skipped ctest) when the tool is
not installed, so a machine without clang tools still runs the rest of the tests.
"""
import argparse
import concurrent.futures
import json
import os
import shutil
import subprocess
import sys

SOURCE_DIRS = ("src", "tests", "bench", "fuzz", "tools")
SUFFIXES = (".cpp", ".hpp", ".h", ".cc")
SKIP = 77


def cpp_files(root):
    for top in SOURCE_DIRS:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs[:] = [d for d in dirs if not d.startswith((".", "build"))]
            for name in sorted(files):
                if name.endswith(SUFFIXES):
                    yield os.path.join(folder, name)


def tool(name):
    path = shutil.which(name) or shutil.which(name + "-14")
    if not path:
        print(f"{name} is not installed: style check skipped")
        sys.exit(SKIP)
    return path


def check_format(root):
    clang_format = tool("clang-format")
    files = list(cpp_files(root))
    result = subprocess.run([clang_format, "--dry-run", "--Werror", "--style=file", *files],
                            cwd=root, capture_output=True, text=True)
    findings = [line for line in result.stderr.splitlines() if ": error:" in line or ": warning:" in line]
    for line in findings:
        print(line)
    if result.returncode != 0 and not findings:
        print(result.stderr.strip() or "clang-format failed")
        return 1
    print(f"{len(files)} files checked, {len(findings)} not formatted (fix with clang-format -i)")
    return 1 if findings else 0


def check_tidy(root, build):
    clang_tidy = tool("clang-tidy")
    database = os.path.join(build, "compile_commands.json")
    if not os.path.isfile(database):
        print(f"{database} is missing (configure with CMAKE_EXPORT_COMPILE_COMMANDS=ON): skipped")
        return SKIP
    src = os.path.realpath(os.path.join(root, "src")) + os.sep
    with open(database, encoding="utf-8") as f:
        sources = sorted({os.path.realpath(entry["file"]) for entry in json.load(f)})
    sources = [path for path in sources if path.startswith(src)]

    def run(path):
        done = subprocess.run([clang_tidy, "-p", build, "--quiet", path], cwd=root, capture_output=True, text=True)
        return [line for line in done.stdout.splitlines() if ": warning:" in line or ": error:" in line]

    findings = set()
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        for lines in pool.map(run, sources):
            findings.update(lines)
    for line in sorted(findings):
        print(os.path.relpath(line.split(":", 1)[0], root) + ":" + line.split(":", 1)[1])
    print(f"{len(sources)} sources checked, {len(findings)} findings")
    return 1 if findings else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("mode", choices=("format", "tidy"))
    parser.add_argument("--root", required=True)
    parser.add_argument("--build")
    args = parser.parse_args()
    root = os.path.realpath(args.root)
    if args.mode == "format":
        return check_format(root)
    if not args.build:
        parser.error("tidy needs --build")
    return check_tidy(root, os.path.realpath(args.build))


if __name__ == "__main__":
    sys.exit(main())
