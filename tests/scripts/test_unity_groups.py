"""The unity batching: sources that repeat a file-local name never share a batch, and every
batch compiles as the one translation unit a unity build makes of it."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(ROOT, "scripts", "unity-groups.py")
COMPILER = shutil.which("g++") or shutil.which("c++")

# Each kind of file-local name a source may repeat, twice, and sources that share nothing.
SOURCES = {
    "anonymous_a.cpp": "namespace app { namespace {\nint logger() { return 1; }\n}  // namespace\n"
                       "int useA() { return logger(); }\n}  // namespace app\n",
    "anonymous_b.cpp": "namespace app {\nnamespace {\nconst char* logger() { return \"b\"; }\n}\n"
                       "const char* useB() { return logger(); }\n}  // namespace app\n",
    "static_a.cpp": "static int readFile(int x) { return x; }\nint useC() { return readFile(1); }\n",
    "static_b.cpp": "static long readFile(long x) { return x + 1; }\nlong useD() { return readFile(2); }\n",
    "constant_a.cpp": "namespace app {\nconstexpr int kSampleRate = 16000;\nint useE() { return kSampleRate; }\n}\n",
    "constant_b.cpp": "namespace app {\nconst double kSampleRate = 8000.0;\ndouble useF() { return kSampleRate; }\n}\n",
    "class_a.cpp": "namespace app {\nstruct Entry { int id; };\nint useG() { return Entry{1}.id; }\n}\n",
    "class_b.cpp": "namespace app {\nstruct Entry { double weight; };\ndouble useH() { return Entry{2}.weight; }\n}\n",
    "template_a.cpp": "namespace {\ntemplate <typename T>\nT twice(T v) { return v + v; }\n}\n"
                      "int useI() { return twice(1); }\n",
    "template_b.cpp": "namespace {\ntemplate <typename T>\nT twice(T v) { return v * 2; }\n}\n"
                      "int useJ() { return twice(2); }\n",
    "alias_a.cpp": "namespace app {\nusing Clock = int;\nClock useK() { return 1; }\n}\n",
    "alias_b.cpp": "namespace app {\nusing Clock = double;\nClock useL() { return 2; }\n}\n",
    "macro_a.cpp": "#define LIMIT 3\nint useM() { return LIMIT; }\n",
    "macro_b.cpp": "#define LIMIT 4\nint useN() { return LIMIT; }\n",
    # A one-letter constant is a name like any other, though it is spelt like a macro.
    "capital_a.cpp": "namespace {\nconstexpr int N = 3;\n}\nint useCa() { return N; }\n",
    "capital_b.cpp": "namespace {\nconstexpr int N = 4;\n}\nint useCb() { return N; }\n",
    "declarators_a.cpp": "namespace {\nconstexpr int kSot = 1, kEot = 2;\n}\nint useW() { return kSot + kEot; }\n",
    "declarators_b.cpp": "namespace {\nconstexpr long kEot = 3;\n}\nlong useX() { return kEot; }\n",
    # A capital name given a value is a constant, not a macro call.
    "capital_a.cpp": "namespace app {\nnamespace {\nconstexpr int N = 4;\n}\nint useCapitalA() { return N; }\n}\n",
    "capital_b.cpp": "namespace app {\nnamespace {\nconstexpr int N = 2;\n}\nint useCapitalB() { return N; }\n}\n",
    # Xlib's macros (None, Bool, ...) break any later header using those names.
    "x11_a.cpp": "#include <X11/Xlib.h>\nint useQ() { return None; }\n",
    "x11_b.cpp": "namespace app {\nenum class Event { None, Key };\nint useR() { return static_cast<int>(Event::Key); }\n}\n",
    # A using-declaration, and a whole namespace taken in, meet a batch-mate's own name.
    "using_a.cpp": "namespace lib {\ninline int helper() { return 1; }\n}\nnamespace app {\n"
                   "using lib::helper;\nint useS() { return helper(); }\n}\n",
    "using_b.cpp": "namespace app {\nnamespace {\nint helper() { return 2; }\n}\n"
                   "int useT() { return helper(); }\n}\n",
    "directive_a.cpp": "namespace tools {\ninline int tool() { return 1; }\n}\nusing namespace tools;\n"
                       "int useU() { return tool(); }\n",
    "directive_b.cpp": "namespace {\nint tool() { return 2; }\n}\nint useV() { return tool(); }\n",
    # A file-local name meets what a batch-mate's header declares in the same namespace, but
    # not a name of another namespace.
    "header_a.cpp": '#include "language.hpp"\nint useY() { return static_cast<int>(app::Language::en); }\n',
    "header_b.cpp": "namespace app {\nnamespace {\nstruct Language { int code; };\n}\n"
                    "int useZ() { return Language{1}.code; }\n}\n",
    "elsewhere_a.cpp": '#include "level.hpp"\nint useLevelA() { return lib::level(); }\n',
    "elsewhere_b.cpp": "namespace app {\nnamespace {\nint level() { return 2; }\n}\n"
                       "int useLevelB() { return level(); }\n}\n",
    # The same namespace alias, a macro call at file scope and qualified member definitions
    # are no clash: these may share a batch with anything.
    "shared_a.cpp": "#include <filesystem>\nnamespace fs = std::filesystem;\n"
                    "#define CHECK_CALL(name) int name() { return 0; }\n"
                    "struct Holder { int value(); };\nint Holder::value() { return 1; }\n"
                    "CHECK_CALL(checkA)\nbool useO() { return fs::path(\"a\").empty(); }\n",
    "shared_b.cpp": "#include <filesystem>\nnamespace fs = std::filesystem;\n"
                    "struct Other { int value(); };\nint Other::value() { return 2; }\n"
                    "bool useP() { return fs::path(\"b\").empty(); }\n",
}

HEADERS = {
    "language.hpp": '#pragma once\n#include "language_detail.hpp"\n',
    "language_detail.hpp": "#pragma once\nnamespace app {\nenum class Language { en, de };\n}\n",
    "level.hpp": "#pragma once\nnamespace lib {\ninline int level() { return 1; }\n}\n",
}


def batches_of(folder, names, size):
    listing = os.path.join(folder, "sources.txt")
    with open(listing, "w") as f:
        f.writelines(os.path.join(folder, name) + "\n" for name in names)
    output = os.path.join(folder, "groups.txt")
    subprocess.run([sys.executable, SCRIPT, "--batch", str(size), "--output", output, "--sources-from", listing],
                   check=True)
    batches = {}
    with open(output) as f:
        for line in f:
            number, path = line.rstrip("\n").split(" ", 1)
            batches.setdefault(int(number), []).append(os.path.basename(path))
    return list(batches.values())


class UnityGroupsTest(unittest.TestCase):

    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.folder)
        for name, text in {**SOURCES, **HEADERS}.items():
            with open(os.path.join(self.folder, name), "w") as f:
                f.write(text)

    def test_only_sources_repeating_a_name_are_kept_apart(self):
        for kind, apart in (("anonymous", True), ("static", True), ("constant", True), ("class", True),
                            ("template", True), ("declarators", True), ("capital", True), ("alias", True), ("macro", True), ("x11", True), ("using", True), ("directive", True),
                            ("header", True), ("elsewhere", False), ("shared", False)):
            with self.subTest(kind=kind):
                batches = batches_of(self.folder, [f"{kind}_a.cpp", f"{kind}_b.cpp"], 16)
                self.assertEqual(len(batches), 2 if apart else 1, batches)

    def test_the_batches_hold_every_source_once_and_fill_evenly(self):
        batches = batches_of(self.folder, SOURCES, 16)
        self.assertEqual(sorted(s for b in batches for s in b), sorted(SOURCES))
        # The X11 source and the one taking in a namespace alone; no name repeats more than
        # twice: two batches hold the rest.
        self.assertIn(["x11_a.cpp"], batches)
        self.assertIn(["directive_a.cpp"], batches)
        self.assertEqual(len(batches), 4)

    @unittest.skipUnless(COMPILER, "no C++ compiler")
    def test_every_batch_compiles_as_one_translation_unit(self):
        for size in (2, 5, 16):
            for number, batch in enumerate(batches_of(self.folder, SOURCES, size)):
                with self.subTest(size=size, batch=batch):
                    self.assertLessEqual(len(batch), size)
                    unity = os.path.join(self.folder, f"unity_{size}_{number}.cxx")
                    with open(unity, "w") as f:
                        f.writelines(f'#include "{name}"\n' for name in batch)
                    result = subprocess.run([COMPILER, "-std=c++20", "-fsyntax-only", unity],
                                            capture_output=True, text=True)
                    self.assertEqual(result.returncode, 0, result.stderr)


if __name__ == "__main__":
    unittest.main()
