"""Which translation units the thread-safety check hands to clang: an annotated template
reached through other headers is checked where it is included, and a template that touches
nothing the analysis checks does not make its includers worth a clang run."""

import os
import tempfile
import textwrap
import types
import unittest
from importlib.machinery import SourceFileLoader

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# The script's file name has dashes, so it is loaded by path rather than imported.
LOADER = SourceFileLoader("check_thread_safety", os.path.join(ROOT, "scripts", "check-thread-safety.py"))
check = types.ModuleType(LOADER.name)
check.__file__ = LOADER.path
LOADER.exec_module(check)

FILES = {
    # A class template whose members are guarded: every instantiation is analysed.
    "Queue.hpp": """
        #include "platform/core/Mutex.hpp"
        template <typename T>
        class Queue {
          platform::Mutex mutex_;
          T value_ QUEDRA_GUARDED_BY(mutex_);
        };
    """,
    # An annotated class whose member template reads a guarded member.
    "Counter.hpp": """
        class Counter {
         public:
          template <typename F>
          void visit(F f) {
            f(count_);
          }
         private:
          platform::Mutex mutex_;
          int count_ QUEDRA_GUARDED_BY(mutex_) = 0;
        };
    """,
    # An annotated class whose member templates only format text and call an unannotated
    # member: nothing there for the analysis.
    "Log.hpp": """
        class Log {
         public:
          void write(const std::string& text);
          template <typename... Items>
          static std::string join(const Items&... items) {
            std::string text;
            ((text += items), ...);
            return text;
          }
          template <typename... Items>
          void info(const Items&... items) { write(join(items...)); }
         private:
          platform::Mutex mutex_;
          std::string last_ QUEDRA_GUARDED_BY(mutex_);
        };
    """,
    # A template that calls a function requiring the lock.
    "Flush.hpp": """
        class Sink {
          void flushLocked() QUEDRA_REQUIRES(mutex_);
          platform::Mutex mutex_;
        };
        template <typename S>
        void flushAll(S& sink) { sink.flushLocked(); }
    """,
    "Through.hpp": '#include "Queue.hpp"\n',
    "ThroughTwo.hpp": '#include "Through.hpp"\n',
    "direct.cpp": '#include "Queue.hpp"\n',
    "indirect.cpp": '#include "ThroughTwo.hpp"\n',
    "member_template.cpp": '#include "Counter.hpp"\n',
    "requires.cpp": '#include "Flush.hpp"\n',
    "logging.cpp": '#include "Log.hpp"\nvoid f() {}\n',
    "plain.cpp": "int answer() { return 42; }\n",
}


class SelectionTest(unittest.TestCase):

    def test_sources_that_reach_a_checked_template_are_checked(self):
        with tempfile.TemporaryDirectory() as folder:
            for name, text in FILES.items():
                with open(os.path.join(folder, name), "w", encoding="utf-8") as out:
                    out.write(textwrap.dedent(text))
            includes = check.Includes([folder])
            cases = (
                ("direct.cpp", True),
                ("indirect.cpp", True),  # through two headers
                ("member_template.cpp", True),
                ("requires.cpp", True),
                ("logging.cpp", False),
                ("plain.cpp", False),
            )
            for source, expected in cases:
                with self.subTest(source=source):
                    self.assertEqual(bool(check.needs_check(includes, os.path.join(folder, source))), expected)

    def test_a_template_that_does_not_close_counts_as_touching(self):
        self.assertTrue(check.touches_checked("template <typename T>\nvoid f(T t) {\n  if (t) {\n"))


if __name__ == "__main__":
    unittest.main()
