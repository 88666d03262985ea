#!/usr/bin/env python3
"""Lists the functions of the browser module that a wait can suspend:

    python3 asyncify_only.py PROBE.wasm PROBE.js OUT.txt

PROBE is the module linked with its function names and nothing instrumented
yet. Asyncify on its own assumes that every call through a pointer (a virtual
call of the host, a std::function, the JS trampoline of a call that may
throw) can reach a wait, and so instruments nearly every function. Here the
calls through a pointer are followed by their type instead: a call can reach
only the functions of the table with exactly its signature (WebAssembly
checks that at every call). A function is listed when it calls, directly, a
waiting import of the page (EM_ASYNC_JS, emscripten_sleep) or a listed
function, or calls through a pointer a signature that a listed function of
the table has. Repeated until nothing more is added. OUT gets one name a line,
for emcc's -sASYNCIFY_ONLY=@OUT.
"""
import re
import subprocess
import sys
import tempfile

# The imports of the page that suspend the program: EM_ASYNC_JS functions
# and emscripten's own sleep, by their name in the JS glue.
WAITING_JS = re.compile(r"^(__asyncjs__\w+|_emscripten_sleep)$")
# The trampolines of calls that may throw: invoke_<result><params>(fp, ...).
INVOKE = re.compile(r"^(?:legalimport\$)?invoke_([vijfd])([ijfd]*)$")
LETTER = {"i": "i32", "j": "i64", "f": "f32", "d": "f64"}


def unescape(name):
    return re.sub(r"\\([0-9a-fA-F]{2})", lambda m: chr(int(m.group(1), 16)), name)


def signature(params, results):
    return "_".join(params or ["none"]) + "_=>_" + "_".join(results or ["none"])


def invoke_signature(result, params):
    return signature([LETTER[c] for c in params], [] if result == "v" else [LETTER[result]])


def waiting_imports(js_path, wat):
    glue = open(js_path, encoding="utf-8").read()
    table = re.search(r"asmLibraryArg\s*=\s*\{([^}]*)\}", glue)
    if table is None:
        sys.exit("asyncify_only.py: the JS glue has no import table (asmLibraryArg)")
    fields = {}
    for field, js_name in re.findall(r'"?([\w$]+)"?\s*:\s*([\w$]+)', table.group(1)):
        fields[field] = js_name
    waiting = set()
    for field, name in re.findall(r'^ \(import "[^"]*" "([^"]*)" \(func \$([^\s)]+)', wat, re.M):
        if WAITING_JS.match(fields.get(field, "")):
            waiting.add(name)
    if not waiting:
        sys.exit("asyncify_only.py: the module imports nothing that waits: nothing to suspend")
    return waiting


def parse_types(wat):
    """The module's type names -> their signatures, in the form of parse_functions."""
    types = {}
    for name, body in re.findall(r"^ \(type \$(\S+) \(func(.*)\)\)\s*$", wat, re.M):
        params = [t for p in re.findall(r"\(param ([^)]*)\)", body) for t in p.split()]
        results = [t for r in re.findall(r"\(result ([^)]*)\)", body) for t in r.split()]
        types[name] = signature(params, results)
    return types


def parse_functions(wat):
    """name -> (signature, direct callees, signatures called through a pointer)."""
    types = parse_types(wat)
    functions = {}
    current = None
    lines = wat.split("\n")
    for i, line in enumerate(lines):
        head = re.match(r"^ \(func \$([^\s)]+)(.*)$", line)
        if head:
            params = re.findall(r"\(param (?:\$\S+ )?([^)]*)\)", head.group(2))
            params = [t for p in params for t in p.split()]
            results = [t for r in re.findall(r"\(result ([^)]*)\)", head.group(2)) for t in r.split()]
            current = (signature(params, results), set(), set())
            functions[head.group(1)] = current
            continue
        if current is None:
            continue
        call = re.search(r"\(call \$([^\s)]+)", line)
        if call:
            callee = call.group(1)
            invoke = INVOKE.match(callee)
            if invoke is None:
                current[1].add(callee)
                continue
            pointer = re.match(r"^\s*\(i32\.const (\d+)\)", lines[i + 1]) if i + 1 < len(lines) else None
            if pointer:
                current[1].add(("table", int(pointer.group(1))))
            else:
                current[2].add(invoke_signature(*invoke.groups()))
            continue
        indirect = re.search(r"\(call_indirect (?:\$\S+ )?\(type \$(\S+)\)", line)
        if indirect:
            current[2].add(types.get(indirect.group(1), indirect.group(1)))
    return functions


def parse_table(wat):
    table = {}
    for start, names in re.findall(r"^ \(elem (?:\$\S+ )?\(i32\.const (\d+)\)((?: \$\S+)*)\)", wat, re.M):
        for k, name in enumerate(names.split()):
            table[int(start) + k] = name[1:]
    return table


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: asyncify_only.py PROBE.wasm PROBE.js OUT.txt")
    wasm, js, out = sys.argv[1:]
    with tempfile.NamedTemporaryFile(suffix=".wat") as wat_file:
        subprocess.run(["wasm-dis", wasm, "-o", wat_file.name], check=True)
        wat = open(wat_file.name, encoding="utf-8").read()
    waiting = waiting_imports(js, wat)
    functions = parse_functions(wat)
    table = parse_table(wat)
    listed = set()
    changed = True
    while changed:
        changed = False
        in_table = {functions[n][0] for n in table.values() if n in listed and n in functions}
        for name, (_, callees, pointer_calls) in functions.items():
            if name in listed:
                continue
            reaches = any((table.get(c[1]) in listed) if isinstance(c, tuple) else (c in listed or c in waiting)
                          for c in callees)
            if reaches or pointer_calls & in_table:
                listed.add(name)
                changed = True
    if not listed:
        sys.exit("asyncify_only.py: no function reaches a wait: the probe's names are missing")
    with open(out, "w", encoding="utf-8") as f:
        for name in sorted(listed):
            # emcc reads a '.' in a name as a space: a '*' stands for it.
            f.write(unescape(name).replace(".", "*") + "\n")


if __name__ == "__main__":
    main()
