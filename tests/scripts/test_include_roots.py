#!/usr/bin/env python3
"""What each compiled source file of src/ and tools/cu-sim can include, from the build's compile commands.

A file of src/<folder> must reach, through its include directories, exactly its own folder and the folders its
row of cmake/layers.txt names: a header of any other project folder must not be found. A file of tools/cu-sim
must reach nothing of src/. Run after a configure; lists every mismatch and fails.
usage: test_include_roots.py <source dir> <compile_commands.json>
"""
import json
import os
import shlex
import sys

source, database = sys.argv[1], sys.argv[2]
src = os.path.realpath(os.path.join(source, "src"))
simulator = os.path.realpath(os.path.join(source, "tools", "cu-sim"))

allowed = {}
with open(os.path.join(source, "cmake", "layers.txt")) as table:
    for line in table:
        words = line.split()
        if words and not words[0].startswith("#") and words[0].startswith("src/"):
            allowed[words[0][len("src/"):]] = set(words[1:])


def sample_header(folder):
    """One header of a project folder, or None if it has none (yet)."""
    path = os.path.join(src, folder)
    headers = sorted(f for f in os.listdir(path) if f.endswith(".h")) if os.path.isdir(path) else []
    return headers[0] if headers else None


samples = {folder: sample_header(folder) for folder in allowed}
samples = {folder: header for folder, header in samples.items() if header}


def include_dirs(entry):
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    dirs = []
    for i, arg in enumerate(args):
        if arg in ("-I", "-isystem", "-iquote", "-idirafter") and i + 1 < len(args):
            dirs.append(args[i + 1])
        elif arg.startswith("-I") and len(arg) > 2:
            dirs.append(arg[2:])
    return [os.path.join(entry["directory"], d) for d in dirs]


problems = []
checked = set()
for entry in json.load(open(database)):
    file = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    if not file.startswith(src + os.sep) and not file.startswith(simulator + os.sep):
        continue
    dirs = include_dirs(entry)
    if file.startswith(src + os.sep):
        own = os.path.relpath(os.path.dirname(file), src)
        may = allowed.get(own)
        if may is None:
            problems.append(f"{file}: its folder {own} has no row in cmake/layers.txt")
            continue
        may = may | {own}
    else:
        own, may = "tools/cu-sim", set()
    checked.add(own)
    for folder, header in samples.items():
        found = [d for d in dirs if os.path.exists(os.path.join(d, folder, header))]
        if found and folder not in may:
            problems.append(f"{file}: finds {folder}/{header} through {found[0]}")
        if not found and folder in may:
            problems.append(f"{file}: cannot find {folder}/{header}")

if not checked:
    problems.append(f"{database}: no compile command of src/ or tools/cu-sim")
if problems:
    print("include roots: %d mismatches with cmake/layers.txt:" % len(problems))
    print("\n".join("  " + p for p in problems))
    sys.exit(1)
print("include roots match cmake/layers.txt in:", " ".join(sorted(checked)))
