#!/usr/bin/env python3
"""Checks the list of the functions that catch exceptions in the browser module:

    python3 catching.py ROOT PROBE.wasm STAMP OBJECTS CATCHER... [-- INLINABLE...]

The module catches C++ exceptions only in the CATCHERs (mangled names, given to
emcc's EXCEPTION_CATCHING_ALLOWED): elsewhere a call is a plain call, not a
trip through a JS trampoline, and an exception passes through on its way to
a catcher. That is right only while the list is complete, so this fails:
- where a listed name is not defined in OBJECTS (';'-separated objects and
  libraries of the program): a changed signature changes the name;
- where a source of the program has a catch outside the listed functions;
- where a listed function is missing from the probe (the program linked with
  its names), inlined into a caller that does not catch, unless it is an
  INLINABLE one, whose callers are all catchers themselves.
Touches STAMP when all is well.
"""
import os
import re
import subprocess
import sys

SOURCES = ["text", "screen", "shell", "gameplay", os.path.join("host", "web"), os.path.join("app", "web_main.cpp")]


def short_name(mangled):
    if mangled == "main":
        return "main"
    m = re.match(r"_Z(\d+)", mangled)
    if m is None:
        sys.exit(f"catching.py: {mangled} is not a mangled name of a plain function")
    return mangled[m.end():m.end() + int(m.group(1))]


def source_files(root):
    for entry in SOURCES:
        path = os.path.join(root, entry)
        if os.path.isfile(path):
            yield path
            continue
        for folder, _, names in os.walk(path):
            for name in sorted(names):
                if name.endswith((".cpp", ".h")):
                    yield os.path.join(folder, name)


def catching_functions(path):
    """(line, function) of each catch in a source: the function is the last
    definition opened at the start of a line before it."""
    found = []
    function = None
    for number, line in enumerate(open(path, encoding="utf-8"), 1):
        head = re.match(r"^[A-Za-z][^;]*?\b(\w+)\([^;]*$", line)
        if head:
            function = head.group(1)
        if re.search(r"\bcatch\s*\(", line):
            found.append((number, function))
    return found


def probe_names(wasm):
    wat = subprocess.run(["wasm-dis", wasm], check=True, capture_output=True, text=True).stdout
    names = re.findall(r"^ \(func \$([^\s)]+)", wat, re.M)
    return {re.sub(r"\\([0-9a-fA-F]{2})", lambda m: chr(int(m.group(1), 16)), n).split("(")[0] for n in names}


def defined_symbols(objects):
    out = subprocess.run(["emnm", "--defined-only", "--format=just-symbols"] + objects,
                         check=True, capture_output=True, text=True).stdout
    return set(out.split())


def main():
    args = sys.argv[1:]
    if len(args) < 5:
        sys.exit("usage: catching.py ROOT PROBE.wasm STAMP OBJECTS CATCHER... [-- INLINABLE...]")
    root, wasm, stamp, objects = args[:4]
    rest = args[4:]
    catchers = rest[:rest.index("--")] if "--" in rest else rest
    inlinable = set(rest[rest.index("--") + 1:]) if "--" in rest else set()
    allowed = {short_name(c) for c in catchers}
    problems = []
    symbols = defined_symbols([o for o in objects.split(";") if o])
    for c in catchers:
        if c not in symbols:
            problems.append(f"{c} ({short_name(c)}) is not defined in the program: its name has changed")
    for path in source_files(root):
        for number, function in catching_functions(path):
            if function not in allowed:
                problems.append(f"{os.path.relpath(path, root)}:{number}: a catch in {function}, which "
                                "web/wasm/CMakeLists.txt does not list among the functions that catch")
    present = probe_names(wasm)
    for c in catchers:
        name = short_name(c)
        if name not in inlinable and name not in present:
            problems.append(f"{name} is not a function of its own in the module: inlined into a caller "
                            "that does not catch, it would catch nothing")
    if problems:
        sys.exit("catching.py: " + "\ncatching.py: ".join(problems))
    open(stamp, "w").close()


if __name__ == "__main__":
    main()
