#!/usr/bin/env python3
"""web/wasm/asyncify_only.py on small modules written here: which functions
it lists as suspendable by a wait, through each kind of call.

    python3 test_asyncify_only.py
"""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "web", "wasm", "asyncify_only.py")

# The JS glue's import table as emcc writes it: minified field -> JS name.
GLUE = 'var asmLibraryArg={"a":__asyncjs__ts_wait,"b":_emscripten_sleep,"c":ts_now_ms,"d":invoke_vi,"e":invoke_v};'

IMPORTS = """
 (type $v (func))
 (type $vi (func (param i32)))
 (type $ii (func (param i32) (result i32)))
 (import "a" "a" (func $ts_wait (param i32)))
 (import "a" "b" (func $emscripten_sleep (param i32)))
 (import "a" "c" (func $ts_now_ms (result f64)))
 (import "a" "d" (func $invoke_vi (param i32 i32)))
 (import "a" "e" (func $invoke_v (param i32)))
 (memory 1)
 (table 8 8 funcref)
"""

# (module body, functions expected listed); every other function is expected not listed.
CASES = [
    ("a direct chain up from a waiting import, a sleep, not a clock", """
 (func $wait (call $ts_wait (i32.const 1)))
 (func $sleep (call $emscripten_sleep (i32.const 1)))
 (func $clock (drop (call $ts_now_ms)))
 (func $caller (call $wait))
 (func $top (call $caller) (call $clock))
 (func $aside (call $clock))
""", {"wait", "sleep", "caller", "top"}),
    ("a trampoline to a constant table slot follows that slot only", """
 (elem (i32.const 1) $waits $quiet)
 (func $waits (param i32) (call $ts_wait (local.get 0)))
 (func $quiet (param i32) (nop))
 (func $via_waits (call $invoke_vi (i32.const 1) (i32.const 0)))
 (func $via_quiet (call $invoke_vi (i32.const 2) (i32.const 0)))
""", {"waits", "via_waits"}),
    ("a call through a pointer reaches the table's functions of its type only", """
 (elem (i32.const 1) $waits $other_type)
 (func $waits (param i32) (call $ts_wait (local.get 0)))
 (func $other_type (param i32) (result i32) (local.get 0))
 (func $same_type (param i32) (call_indirect (type $vi) (local.get 0) (local.get 0)))
 (func $by_type (param i32) (drop (call_indirect (type $ii) (local.get 0) (local.get 0))))
 (func $not_in_table (param i32) (call $ts_wait (local.get 0)))
 (func $no_wait_type (call_indirect (type $v) (i32.const 0)))
""", {"waits", "same_type", "not_in_table"}),
    ("a trampoline through a pointer reaches the table's functions of its type", """
 (elem (i32.const 1) $waits)
 (func $waits (param i32) (call $ts_wait (local.get 0)))
 (func $through (param i32) (call $invoke_vi (local.get 0) (i32.const 0)))
 (func $through_void (param i32) (call $invoke_v (local.get 0)))
""", {"waits", "through"}),
    ("names with dots come out with a star for each dot", """
 (func $f.1 (call $ts_wait (i32.const 1)))
""", {"f*1"}),
]


def run(body):
    with tempfile.TemporaryDirectory() as tmp:
        wat, wasm = os.path.join(tmp, "m.wat"), os.path.join(tmp, "m.wasm")
        js, out = os.path.join(tmp, "m.js"), os.path.join(tmp, "out.txt")
        with open(wat, "w") as f:
            f.write("(module" + IMPORTS + body + ")\n")
        with open(js, "w") as f:
            f.write(GLUE)
        subprocess.run(["wasm-as", "-g", wat, "-o", wasm], check=True)
        result = subprocess.run([sys.executable, SCRIPT, wasm, js, out], capture_output=True, text=True)
        listed = set(open(out).read().split()) if result.returncode == 0 else None
        return result, listed


class AsyncifyOnly(unittest.TestCase):
    def test_cases(self):
        for what, body, expected in CASES:
            with self.subTest(what):
                result, listed = run(body)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(listed, expected)

    def test_a_module_that_never_waits_is_refused(self):
        result, _ = run(" (func $quiet (drop (call $ts_now_ms)))\n")
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("no function reaches a wait", result.stderr)

    def test_glue_without_its_import_table_is_refused(self):
        with tempfile.TemporaryDirectory() as tmp:
            wat, wasm, js = (os.path.join(tmp, n) for n in ("m.wat", "m.wasm", "m.js"))
            with open(wat, "w") as f:
                f.write("(module" + IMPORTS + " (func $w (call $ts_wait (i32.const 1))))\n")
            open(js, "w").write("var nothing = 1;")
            subprocess.run(["wasm-as", "-g", wat, "-o", wasm], check=True)
            result = subprocess.run([sys.executable, SCRIPT, wasm, js, os.path.join(tmp, "o")],
                                    capture_output=True, text=True)
            self.assertNotEqual(result.returncode, 0)
            self.assertIn("no import table", result.stderr)


if __name__ == "__main__":
    unittest.main()
