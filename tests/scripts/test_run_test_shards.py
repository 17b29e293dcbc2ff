"""The shard runner over a small GoogleTest binary: what fails is named and fails the run,
a crash does not hide the tests after it, and each test gets the environment CTest gives it."""

import json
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


def registration(extra_properties=None, extra_tests=()):
    """A CTestTestfile.cmake as gtest_discover_tests and the suite's properties write it."""
    lines = list(extra_tests)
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

    def run_shards(self, *arguments, extra_properties=None, extra_tests=(), costs=None, folder=None):
        if folder is None:
            with tempfile.TemporaryDirectory() as folder:
                return self.run_shards(*arguments, extra_properties=extra_properties, extra_tests=extra_tests,
                                       costs=costs, folder=folder)
        with open(os.path.join(folder, "CTestTestfile.cmake"), "w", encoding="utf-8") as out:
            out.write(registration(extra_properties, extra_tests))
        if costs is not None:
            os.makedirs(os.path.join(folder, "Testing", "Temporary"), exist_ok=True)
            with open(os.path.join(folder, "Testing", "Temporary", "ShardCosts.json"), "w", encoding="utf-8") as out:
                json.dump(costs, out)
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

    def test_tests_a_fixture_joins_run_together_beside_the_shards(self):
        with tempfile.TemporaryDirectory() as folder:
            marker = os.path.join(folder, "set-up")
            python = sys.executable
            tests = [
                f"add_test(setup {python} -c [==[open({marker!r}, 'w').close()]==])",
                "set_tests_properties(setup PROPERTIES FIXTURES_SETUP prepared)",
                f"add_test(user {python} -c [==[import os; assert os.path.exists({marker!r})]==])",
                "set_tests_properties(user PROPERTIES FIXTURES_REQUIRED prepared)",
                f"add_test(lone {python} -c [==[raise SystemExit(1)]==])",
            ]
            code, output = self.run_shards("-j", "2", "-R", r"^(setup|user|lone|fixture\.Ends\.Passes)$",
                                           extra_tests=tests, folder=folder)
        self.assertEqual(code, 1, output)
        self.assertIn("3 tests through CTest, in 2 runs", output)
        self.assertRegex(output, r"(?m)^setup and 1 more: passed through CTest$")
        # Only the failing test is named, with CTest's output.
        self.assertEqual(re.findall(r"(?m)^FAILED: (\S+)$", output), ["lone"], output)
        self.assertIn("---- CTest failed: lone", output)
        self.assertRegex(output, r"(?m)^1 tests in 1 processes")

    def test_the_costliest_starts_first_and_each_run_times_its_tests(self):
        # One job: the order of the reports is the order of the starts. Three shards (the
        # environment change gets one of its own) and a test CTest runs.
        slow = f"add_test(slow {sys.executable} -c pass)"
        selection = ("-j", "1", "-R", r"Passes|Skips|Environment|slow")
        common, own = "shard_fixture_tests", "shard_fixture_tests Environment.SeesItsOwnChange"
        cases = (
            # (times of an earlier run, properties, the order expected)
            ({"slow": 30}, {}, ["slow", common, own]),
            ({"fixture.Environment.SeesItsOwnChange": 50.0, "slow": 30}, {}, [own, "slow", common]),
            ({}, {"slow": "COST 40"}, ["slow", common, own]),
            ({"fixture.Ends.Passes": 9.0}, {"slow": "COST 4"}, [common, "slow", own]),
        )
        for costs, properties, order in cases:
            with self.subTest(costs=costs, properties=properties), tempfile.TemporaryDirectory() as folder:
                code, output = self.run_shards(*selection, extra_tests=[slow], extra_properties=properties,
                                               costs=costs, folder=folder)
                self.assertEqual(code, 0, output)
                reported = re.findall(r"(?m)^(.+?): (?:\d+ passed|passed through CTest)", output)
                self.assertEqual(reported, order, output)
                with open(os.path.join(folder, "Testing", "Temporary", "ShardCosts.json"), encoding="utf-8") as f:
                    timed = json.load(f)
                self.assertLessEqual({"slow", "fixture.Ends.Passes", "fixture.Environment.SeesItsOwnChange"},
                                     set(timed), output)


if __name__ == "__main__":
    unittest.main()
