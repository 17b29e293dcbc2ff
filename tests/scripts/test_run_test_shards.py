"""The shard runner over a small GoogleTest binary: what fails is named and fails the run,
a crash does not hide the tests after it, and each test gets the environment CTest gives it."""

import os
import re
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
RUNNER = os.path.join(ROOT, "scripts", "run-test-shards.py")
BINARY = os.environ.get("SHARD_FIXTURE_BINARY", "")

CASES = ["Ends.Passes", "Ends.Fails", "Ends.Skips", "Ends.Crashes", "Ends.RunsAfterACrash",
         "Environment.SeesItsOwnChange", "Environment.SeesOnlyTheCommonOne", "Exit.SpoilsTheExit",
         # Registered, but the binary has no such case.
         "Ends.Missing"]


def registration(extra_properties=None):
    """A CTestTestfile.cmake as gtest_discover_tests and the suite's properties write it."""
    lines = []
    for case in CASES:
        name = f"fixture.{case}"
        lines.append(f"add_test([=[{name}]=] {BINARY} [==[--gtest_filter={case}]==] --gtest_also_run_disabled_tests)")
        lines.append(f"set_tests_properties([=[{name}]=] PROPERTIES SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==] "
                     "ENVIRONMENT SHARD_FIXTURE=base LABELS fixture_tests)")
    lines.append("set_tests_properties([=[fixture.Environment.SeesItsOwnChange]=] PROPERTIES "
                 "ENVIRONMENT_MODIFICATION [==[SHARD_FIXTURE=string_append:+own]==])")
    for name, properties in (extra_properties or {}).items():
        lines.append(f"set_tests_properties([=[{name}]=] PROPERTIES {properties})")
    return "\n".join(lines) + "\n"


@unittest.skipUnless(BINARY, "SHARD_FIXTURE_BINARY names the fixture binary")
class RunTestShardsTest(unittest.TestCase):

    def run_shards(self, *arguments, extra_properties=None):
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "CTestTestfile.cmake"), "w", encoding="utf-8") as out:
                out.write(registration(extra_properties))
            run = subprocess.run([sys.executable, RUNNER, *arguments], cwd=folder, capture_output=True, text=True,
                                 check=False)
        return run.returncode, run.stdout + run.stderr

    def test_every_failure_is_named_and_fails_the_run(self):
        for jobs in ("1", "3"):
            with self.subTest(jobs=jobs):
                code, output = self.run_shards("-j", jobs)
                self.assertEqual(code, 1, output)
                failed = set(re.findall(r"^FAILED: (\S+)$", output, re.MULTILINE))
                self.assertEqual(failed, {"fixture.Ends.Fails", "fixture.Ends.Crashes", "fixture.Ends.Missing"},
                                 output)
                # The failing test's own output comes with its name.
                self.assertRegex(output, r"---- failed: fixture\.Ends\.Fails\n(.*\n)*.*the failure's own message")
                self.assertIn("---- crashed: fixture.Ends.Crashes", output)
                # The error at exit names the shard and the tests it ran.
                self.assertRegex(output, r"failed at exit after its tests: .*fixture\.Exit\.SpoilsTheExit")
                self.assertRegex(output, r"(?m)^FAILED at exit: ")
                # Every registered case has an outcome: the crash did not take the rest with it.
                self.assertRegex(output, rf"(?m)^{len(CASES)} tests in \d+ processes")

    def test_a_selection_of_passing_tests_passes(self):
        code, output = self.run_shards("-j", "2", "-R", r"Passes|Skips|Environment|RunsAfter")
        self.assertEqual(code, 0, output)
        self.assertRegex(output, r"(?m)^5 tests in \d+ processes")
        self.assertNotIn("FAILED", output)

    def test_a_property_the_runner_does_not_model_goes_through_ctest(self):
        # WILL_FAIL turns the failing case into a pass, which only CTest knows how to do.
        code, output = self.run_shards("-R", r"Ends\.Fails", extra_properties={"fixture.Ends.Fails": "WILL_FAIL ON"})
        self.assertEqual(code, 0, output)
        self.assertIn("1 tests through CTest", output)
        self.assertRegex(output, r"(?m)^0 tests in 0 processes")


if __name__ == "__main__":
    unittest.main()
