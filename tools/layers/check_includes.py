#!/usr/bin/python3
"""Holds the includes of src/ to the layer tables of docs/architecture.md.

Every `#include "..."` of a .cpp or .hpp below src/ is an edge from the file's folder (engine/<module>, host,
host/jni, or a top-level folder such as app) to the folder of the included file (tools/<folder> for the
sample service's library). An edge is allowed when the folder's row of a layer table names the included folder,
or a pattern such as `engine/*` that matches it (a folder may always include itself). Outside headers
(`#include <SDL...>` and the like) are held to the table of outside headers; a header of src/ named between
angle brackets counts as a quoted one. The tables are read from the document, so the document is the one home
of the rule. Also checked:
- every folder of src/ that holds code has a row, and every row names only folders that have one;
- the allowed edges form no circle;
- with --cmake: each engine module's `habit_engine_module(NAME MODULES ...)` links exactly the modules its
  files include, and only ones the table allows; each other folder's `habit_folder_library(FOLDER USES ...
  PRIVATE_USES ...)` names only folders (or patterns such as `engine/*`) its row allows, covers every folder
  its files include, and names none of which they include nothing.

Usage: check_includes.py [--root DIR] [--cmake FILE] [--edges]
  --root DIR    the tree holding src/ and docs/architecture.md (default: this repository)
  --cmake FILE  the CMake file declaring the engine modules and the folder libraries (relative to the root)
  --edges       print the folder edges found in src/ (to write or review the table)
Exit status: 0 when every include is allowed, 1 when one is not (each printed as file:line) or another check
fails, 2 when the document or the CMake file cannot be read as such.
"""
import argparse
import fnmatch
import os
import re
import sys

DOC = "docs/architecture.md"
SOURCE_SUFFIXES = (".cpp", ".hpp")
LAYER_HEADER = ("folder", "may include")
OUTSIDE_HEADER = ("outside headers", "may be included in")

INCLUDE = re.compile(r'^\s*#\s*include\s*(([<"])([^>"]+)[>"])')
TICKED = re.compile(r"`([^`]+)`")
HEADING = re.compile(r"^#+\s+(.*)$")
CMAKE_MODULE = re.compile(r"habit_engine_module\(\s*(\w+)([^)]*)\)", re.S)
CMAKE_FOLDER = re.compile(r"habit_folder_library\(\s*([\w/-]+)([^)]*)\)", re.S)
FOLDER_KEYWORDS = ("TARGET", "USES", "PRIVATE_USES", "LIBS", "EXCLUDE")


class BadInput(Exception):
    pass


def cells(line):
    return [cell.strip() for cell in line.strip().strip("|").split("|")]


def read_tables(doc_path):
    """Returns (layer rows, outside-header rows); each row keeps its line for messages.

    layer rows: {folder: (set of folders it may include, line)}
    outside rows: [(header glob, set of folders, line)]
    """
    try:
        with open(doc_path, encoding="utf-8") as f:
            lines = f.read().splitlines()
    except OSError as error:
        raise BadInput(f"{doc_path}: cannot read the layer table ({error.strerror})")
    layers, outside = {}, []
    kind = None
    for number, line in enumerate(lines, 1):
        if HEADING.match(line):
            kind = None
            continue
        if not line.lstrip().startswith("|"):
            kind = None
            continue
        row = cells(line)
        lowered = tuple(cell.lower() for cell in row)
        if kind is None:
            if LAYER_HEADER[0] in lowered[:1] and LAYER_HEADER[1] in lowered:
                kind, column = "layers", lowered.index(LAYER_HEADER[1])
            elif OUTSIDE_HEADER[0] in lowered[:1] and OUTSIDE_HEADER[1] in lowered:
                kind, column = "outside", lowered.index(OUTSIDE_HEADER[1])
            else:
                kind, column = "other", 0
            continue
        if kind == "other" or set(line.strip()) <= set("|-: "):
            continue
        if len(row) <= column:
            raise BadInput(f"{doc_path}:{number}: the row has no '{row and row[0]}' column")
        names = TICKED.findall(row[0])
        allowed = set(TICKED.findall(row[column]))
        if kind == "layers":
            if len(names) != 1:
                raise BadInput(f"{doc_path}:{number}: a layer row names one folder in backticks")
            folder = names[0]
            if folder in layers:
                raise BadInput(f"{doc_path}:{number}: {folder} has a row already (line {layers[folder][1]})")
            layers[folder] = (allowed, number)
        else:
            for name in names:
                outside.append((name.strip("<>"), allowed, number))
    if not layers:
        raise BadInput(f"{doc_path}: no layer table (a table whose header is '| folder | ... | may include |')")
    return layers, outside


def folder_of(relative, folders):
    """The folder a path below src/ belongs to (the longest folder of the table that holds it), or a guess."""
    parts = relative.split("/")[:-1]
    for length in range(len(parts), 0, -1):
        candidate = "/".join(parts[:length])
        if candidate in folders:
            return candidate
    if not parts:
        return None
    # Not in the table: name it as the table would (engine modules and host/jni count on their own).
    if parts[0] == "engine" and len(parts) > 1:
        return "engine/" + parts[1]
    if parts[:2] == ["host", "jni"]:
        return "host/jni"
    return parts[0]


def sources(src):
    for directory, subdirectories, files in os.walk(src):
        subdirectories.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(directory, name)


def included_folder(src, including, target, folders):
    """The folder of a quoted include, resolved as the build does: beside the file, then src/, then tools/
    (the sample service's library: its folder is named tools/<folder>). An include found nowhere counts as
    a path below src/."""
    beside = os.path.normpath(os.path.join(os.path.dirname(including), target))
    if os.path.isfile(beside) and os.path.relpath(beside, src).split(os.sep)[0] != os.pardir:
        return folder_of(os.path.relpath(beside, src).replace(os.sep, "/"), folders)
    target = os.path.normpath(target).replace(os.sep, "/")
    if not os.path.isfile(os.path.join(src, target)):
        tools = os.path.join(os.path.dirname(src), "tools")
        if os.path.isfile(os.path.join(tools, target)):
            return "tools/" + target.split("/")[0]
    return folder_of(target, folders)


def scan(src, folders):
    """Yields (file relative to the root, line, from folder, kind, include, to folder or None); the include is
    the header's name for an outside header, else as written with its quotes or brackets."""
    root = os.path.dirname(src)
    for path in sources(src):
        relative = os.path.relpath(path, src).replace(os.sep, "/")
        source_folder = folder_of(relative, folders)
        shown = os.path.relpath(path, root).replace(os.sep, "/")
        with open(path, encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                written, quote, target = match.groups()
                # A header of src/ counts wherever it is named, also between angle brackets.
                if quote == '"' or os.path.isfile(os.path.join(src, target)):
                    target_folder = included_folder(src, path, target, folders)
                    yield shown, number, source_folder, "local", written, target_folder
                else:
                    yield shown, number, source_folder, "outside", target, None


def find_circle(edges):
    """A circle of the graph {folder: set of folders} as a list of folders, or None."""
    state = {}
    stack = []

    def visit(node):
        state[node] = "open"
        stack.append(node)
        for following in sorted(edges.get(node, ())):
            if state.get(following) == "open":
                return stack[stack.index(following):] + [following]
            if following not in state:
                found = visit(following)
                if found:
                    return found
        stack.pop()
        state[node] = "done"
        return None

    for node in sorted(edges):
        if node not in state:
            found = visit(node)
            if found:
                return found
    return None


def read_cmake_modules(path):
    try:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    except OSError as error:
        raise BadInput(f"{path}: cannot read ({error.strerror})")
    modules = {}
    for match in CMAKE_MODULE.finditer(text):
        words = match.group(2).split()
        linked = set()
        if "MODULES" in words:
            for word in words[words.index("MODULES") + 1:]:
                if word.isupper():
                    break
                linked.add("engine/" + word)
        modules["engine/" + match.group(1)] = linked
    return modules


def read_cmake_folders(path):
    """{folder: set of the folders (or patterns) its habit_folder_library(...) USES or PRIVATE_USES}"""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    folders = {}
    for match in CMAKE_FOLDER.finditer(text):
        linked, keyword = set(), None
        for word in match.group(2).split():
            if word in FOLDER_KEYWORDS:
                keyword = word
            elif keyword in ("USES", "PRIVATE_USES"):
                linked.add(word)
        folders[match.group(1)] = linked
    return folders


def check(root, cmake=None, show_edges=False):
    doc_path = os.path.join(root, DOC)
    src = os.path.join(root, "src")
    layers, outside = read_tables(doc_path)
    folders = set(layers)
    problems = []

    for folder, (allowed, number) in sorted(layers.items()):
        for name in sorted(allowed):
            if not fnmatch.filter(folders, name):
                problems.append(f"{DOC}:{number}: {folder} may include {name}, which matches no row")
    # Each row's patterns spelled out as the folders they name.
    allows = {folder: {name for pattern in allowed for name in fnmatch.filter(folders, pattern)}
              for folder, (allowed, _) in layers.items()}

    found = {}
    seen_folders = set()
    for shown, number, source, kind, target, target_folder in scan(src, folders):
        if source is None:
            continue
        seen_folders.add(source)
        if kind == "local":
            if target_folder is None or target_folder == source:
                continue
            found.setdefault(source, set()).add(target_folder)
            if source in layers and target_folder not in allows[source]:
                problems.append(f'{shown}:{number}: {source} -> {target_folder} (#include {target}) '
                                f"is not allowed by {DOC}")
        else:
            for pattern, allowed, _ in outside:
                if fnmatch.fnmatchcase(target, pattern) and not any(
                        fnmatch.fnmatchcase(source, name) for name in allowed):
                    problems.append(f"{shown}:{number}: {source} includes <{target}>, which only "
                                    f"{', '.join(sorted(allowed)) or 'no folder'} may include ({DOC})")

    for folder in sorted(seen_folders - folders):
        problems.append(f"src/{folder}: the folder has no row in the layer table of {DOC}")

    circle = find_circle(allows)
    if circle:
        problems.append(f"{DOC}: the layer table allows a circle: {' -> '.join(circle)}")

    if cmake:
        declared = read_cmake_modules(os.path.join(root, cmake))
        for module in sorted(folder for folder in seen_folders if folder.startswith("engine/")):
            if module not in declared:
                problems.append(f"{cmake}: no habit_engine_module({module[len('engine/'):]} ...)")
                continue
            linked = declared[module]
            used = found.get(module, set())
            allowed = allows.get(module, set())
            for name in sorted(linked - allowed):
                problems.append(f"{cmake}: {module} links {name}, which {DOC} does not allow")
            for name in sorted(used - linked):
                problems.append(f"{cmake}: {module} includes {name} but does not link it (MODULES)")
            for name in sorted((linked & allowed) - used):
                problems.append(f"{cmake}: {module} links {name} but includes nothing of it")
        problems += check_folder_libraries(cmake, read_cmake_folders(os.path.join(root, cmake)),
                                           sorted(folder for folder in seen_folders
                                                  if not folder.startswith("engine/")),
                                           found, layers)

    if show_edges:
        for source in sorted(found):
            print(f"{source} -> {', '.join(sorted(found[source]))}")
    return problems


def check_folder_libraries(cmake, declared, folders, found, layers):
    """The problems of the folder libraries: each folder below src/ outside the engine is declared, and links
    what its row allows and its files include."""
    problems = []
    for folder in folders:
        if folder not in declared:
            problems.append(f"{cmake}: no habit_folder_library({folder} ...)")
            continue
        linked = declared[folder]
        used = found.get(folder, set())
        row = layers.get(folder, (set(), 0))[0]
        for name in sorted(linked):
            # A link is allowed when the row names it, or names a pattern that covers every folder it does.
            if name not in row and not any(fnmatch.fnmatchcase(name, pattern) for pattern in row):
                problems.append(f"{cmake}: {folder} links {name}, which {DOC} does not allow")
            elif not any(fnmatch.fnmatchcase(included, name) for included in used):
                problems.append(f"{cmake}: {folder} links {name} but includes nothing of it")
        for included in sorted(used):
            if not any(fnmatch.fnmatchcase(included, name) for name in linked):
                problems.append(f"{cmake}: {folder} includes {included} but does not link it (USES)")
    return problems


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    repository = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser.add_argument("--root", default=repository)
    parser.add_argument("--cmake")
    parser.add_argument("--edges", action="store_true")
    args = parser.parse_args(argv)
    try:
        problems = check(args.root, args.cmake, args.edges)
    except BadInput as error:
        print(f"check_includes: {error}", file=sys.stderr)
        return 2
    for problem in problems:
        print(problem)
    if problems:
        print(f"check_includes: {len(problems)} problem(s) with the layer rule of {DOC}")
        return 1
    print(f"check_includes: every include of src/ follows {DOC}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
