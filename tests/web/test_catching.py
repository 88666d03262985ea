#!/usr/bin/env python3
"""web/wasm/catching.py on a small program tree written here: when the list
of the functions that catch is accepted, and each way it can be wrong.

    python3 test_catching.py
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "web", "wasm", "catching.py")

SOURCE = """\
#include <new>
#include <string>
struct Exit {};
void Print(const std::string& text) {
  try {
    std::string copy = text;
  } catch (const std::bad_alloc&) {
  }
}
int Run(int code,
        int more) {
  try {
    throw Exit{};
  } catch (const Exit&) {
    return code + more;
  }
}
int main() {
  try {
    return Run(0, 0);
  } catch (...) {
    return 1;
  }
}
"""
EXTRA_CATCH = "void Other() {\n  try {\n  } catch (int) {\n  }\n}\n"
PRINT = "_Z5PrintRKNSt3__212basic_stringIcNS_11char_traitsIcEENS_9allocatorIcEEEE"
RUN = "_Z3Runii"
# The probe's function names as emscripten writes them, demangled.
PROBE_WITH_PRINT = "(module (func $Print\\28std::string\\20const&\\29) (func $main))"
PROBE_WITHOUT_PRINT = "(module (func $main))"


class Catching(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.tmp)
        os.makedirs(os.path.join(self.tmp, "screen"))
        os.makedirs(os.path.join(self.tmp, "app"))

    def check(self, probe, catchers, inlinable, extra=""):
        source = os.path.join(self.tmp, "screen", "program.cpp")
        with open(source, "w") as f:
            f.write(SOURCE + extra)
        with open(os.path.join(self.tmp, "app", "web_main.cpp"), "w") as f:
            f.write("// no catch here\n")
        obj = os.path.join(self.tmp, "program.o")
        subprocess.run(["em++", "-c", "-std=c++20", "-fexceptions", source, "-o", obj], check=True)
        wat, wasm = os.path.join(self.tmp, "p.wat"), os.path.join(self.tmp, "p.wasm")
        with open(wat, "w") as f:
            f.write(probe)
        subprocess.run(["wasm-as", "-g", wat, "-o", wasm], check=True)
        stamp = os.path.join(self.tmp, "stamp")
        result = subprocess.run([sys.executable, SCRIPT, self.tmp, wasm, stamp, obj] + catchers + ["--"] + inlinable,
                                capture_output=True, text=True)
        return result, os.path.exists(stamp)

    def test_a_complete_list_is_accepted(self):
        for what, probe in (("Run inlined into main", PROBE_WITH_PRINT),
                            ("Run a function of its own", PROBE_WITH_PRINT.replace("(func $main)",
                                                                                  "(func $main) (func $Run\\28int\\2c\\20int\\29)"))):
            with self.subTest(what):
                result, stamped = self.check(probe, ["main", RUN, PRINT], ["main", "Run"])
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertTrue(stamped)

    def test_each_wrong_list_is_refused(self):
        cases = [
            ("a catch in a function not listed", PROBE_WITH_PRINT, ["main", RUN, PRINT], ["main", "Run"],
             EXTRA_CATCH, "screen/program.cpp:27: a catch in Other"),
            ("a function with a catch left out", PROBE_WITH_PRINT, ["main", PRINT], ["main"], "",
             "a catch in Run"),
            ("a name that is not the function's", PROBE_WITH_PRINT, ["main", RUN, "_Z5Printi"], ["main", "Run"], "",
             "_Z5Printi (Print) is not defined in the program"),
            ("a listed function inlined into one that does not catch", PROBE_WITHOUT_PRINT, ["main", RUN, PRINT],
             ["main", "Run"], "", "Print is not a function of its own"),
        ]
        for what, probe, catchers, inlinable, extra, message in cases:
            with self.subTest(what):
                result, stamped = self.check(probe, catchers, inlinable, extra)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(message, result.stderr)
                self.assertFalse(stamped)


if __name__ == "__main__":
    unittest.main()
