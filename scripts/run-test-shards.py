#!/usr/bin/env python3
"""Runs the GoogleTest cases CTest registered in a few processes per suite instead of one each.

    run-test-shards.py [--jobs N] [--timeout SECONDS] [ctest selection arguments]

Run from a build folder. CTest starts one process per test; in an instrumented build every
start pays the sanitizer's start-up with libtorch loaded, which costs more than most tests.
Here the tests CTest would run (its selection arguments, e.g. -L or -R, pick them) are grouped
by what CTest gives each one: binary, working directory, environment, environment changes and
timeout. Each group runs in at most N processes (shards), each with an explicit list of tests,
so a test with an environment of its own gets a process of its own. Tests with properties this
runner does not model (fixtures, RUN_SERIAL, expected output, locks, ...) and tests that are not
GoogleTest cases run through CTest, as registered: one CTest run for each test, or for each set of
tests joined by fixtures, in the same pool of N jobs as the shards.

Everything starts longest first, so that no job holds a core alone at the end: a test costs what
it took last time (kept in Testing/Temporary/ShardCosts.json), else its CTest COST, else a small
default; a suite's tests are dealt into shards of about equal cost.

A failing, skipped-by-crash or hung test is named with its output, the shard goes on with the
tests it had left, and the run fails. A shard that passes its tests but reports at exit (a leak
report) fails the run with that report and the tests it ran. A listed test that never ran fails
the run too, so a name the filter misses cannot pass silently.
"""

import argparse
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time
from dataclasses import dataclass, field

GTEST_SKIP_REGEX = r"\[  SKIPPED \]"
# What the runner reproduces for a GoogleTest case; any other property sends it to CTest.
MODELLED = {"ENVIRONMENT", "ENVIRONMENT_MODIFICATION", "WORKING_DIRECTORY", "LABELS", "TIMEOUT",
            "SKIP_REGULAR_EXPRESSION", "DISABLED", "COST"}
RESULT = re.compile(r"^\[ +(OK|FAILED|SKIPPED) +\] (\S+?)(?:, where (?:GetParam\(\)|TypeParam) = .*)? \((\d+) ms\)$")
CTEST_RESULT = re.compile(r"^\s*\d+/\d+ Test +#\d+: (\S+) \.*[^\d]*([\d.]+) sec$", re.MULTILINE)
CTEST_FAILED = re.compile(r"^\s*\d+ - (\S+) \(", re.MULTILINE)
FIXTURES = ("FIXTURES_SETUP", "FIXTURES_REQUIRED", "FIXTURES_CLEANUP")
COSTS = os.path.join("Testing", "Temporary", "ShardCosts.json")
# Seconds assumed for a test never timed and without a COST: a GoogleTest case takes
# milliseconds, anything else a process of its own; a shard's process pays the start-up.
DEFAULT_CASE_COST = 0.05
DEFAULT_TEST_COST = 1.0
PROCESS_COST = 0.5
STARTED = re.compile(r"^\[ RUN      \] (\S+)$")


@dataclass
class Test:
    name: str  # CTest's name (may carry a prefix)
    gtest: str  # GoogleTest's name, as the binary knows it
    cost: float = DEFAULT_CASE_COST


@dataclass
class Group:
    binary: str
    cwd: str
    env: dict
    timeout: float
    tests: list


@dataclass
class Outcome:
    name: str
    status: str  # passed, skipped, failed, crashed, timed out, not run
    output: str = ""


@dataclass
class Shard:
    group: Group
    label: str
    pending: list  # tests not yet reported, in run order
    outcomes: list = field(default_factory=list)
    exit_reports: list = field(default_factory=list)
    processes: int = 0

    @property
    def cost(self):
        return PROCESS_COST + sum(test.cost for test in self.pending)


@dataclass
class Unit:
    """Tests CTest runs in one run of its own: one test, or the tests fixtures join."""
    names: list
    cost: float
    serial: bool = False
    label: str = ""


def ctest_tests(selection):
    listing = subprocess.run(["ctest", "--show-only=json-v1", *selection], capture_output=True, text=True)
    if listing.returncode != 0:
        # Test discovery runs each suite to list its cases: say which one failed, and how.
        sys.exit("ctest could not list the tests (exit status %d):\n%s" % (listing.returncode, listing.stderr[-4000:]))
    return json.loads(listing.stdout)["tests"]


def properties_of(test):
    return {p["name"]: p["value"] for p in test.get("properties", [])}


def gtest_name(command):
    """The case a gtest_discover_tests command runs, or None for any other command."""
    if len(command) < 2 or not command[1].startswith("--gtest_filter="):
        return None
    if any(arg != "--gtest_also_run_disabled_tests" for arg in command[2:]):
        return None
    name = command[1][len("--gtest_filter="):]
    return None if any(c in name for c in "*?:-") else name


def apply_modifications(env, modifications):
    """CTest's ENVIRONMENT_MODIFICATION operations, in order."""
    for entry in modifications:
        variable, _, rest = entry.partition("=")
        operation, _, value = rest.partition(":")
        current = env.get(variable)
        if operation == "reset":
            if variable in os.environ:
                env[variable] = os.environ[variable]
            else:
                env.pop(variable, None)
        elif operation == "set":
            env[variable] = value
        elif operation == "unset":
            env.pop(variable, None)
        elif operation == "string_append":
            env[variable] = (current or "") + value
        elif operation == "string_prepend":
            env[variable] = value + (current or "")
        elif operation in ("path_list_append", "path_list_prepend", "cmake_list_append", "cmake_list_prepend"):
            separator = ":" if operation.startswith("path") else ";"
            if not current:
                env[variable] = value
            elif operation.endswith("append"):
                env[variable] = current + separator + value
            else:
                env[variable] = value + separator + current
        else:
            raise SystemExit(f"unknown environment modification {entry!r}")
    return env


def cost_of(name, props, measured, default):
    if name in measured:
        return measured[name]
    try:
        return float(props["COST"]) if "COST" in props else default
    except (TypeError, ValueError):
        return default


def units_of(tests, measured):
    """The tests CTest runs, as units: tests that share a fixture (one sets it up, others
    require it) go together, so CTest orders them; every other test is a unit alone."""
    parent = {test["name"]: test["name"] for test in tests}

    def root(name):
        while parent[name] != name:
            parent[name] = parent[parent[name]]
            name = parent[name]
        return name

    by_fixture = {}
    for test in tests:
        props = properties_of(test)
        for key in FIXTURES:
            value = props.get(key) or []
            for fixture in [value] if isinstance(value, str) else value:
                if fixture in by_fixture:
                    parent[root(test["name"])] = root(by_fixture[fixture])
                else:
                    by_fixture[fixture] = test["name"]
    units = {}
    for test in tests:
        props = properties_of(test)
        unit = units.setdefault(root(test["name"]), Unit([], 0.0))
        unit.names.append(test["name"])
        unit.cost += cost_of(test["name"], props, measured, DEFAULT_TEST_COST)
        unit.serial = unit.serial or bool(props.get("RUN_SERIAL"))
    for unit in units.values():
        unit.label = unit.names[0] if len(unit.names) == 1 else f"{unit.names[0]} and {len(unit.names) - 1} more"
    return list(units.values())


def plan(tests, default_timeout, measured=None):
    """GoogleTest groups the runner runs, and the units CTest runs."""
    measured = measured or {}
    groups = {}
    through_ctest = []
    for test in tests:
        props = properties_of(test)
        if props.get("DISABLED"):
            continue
        name = gtest_name(test.get("command") or [])
        skip = props.get("SKIP_REGULAR_EXPRESSION")
        if name is None or set(props) - MODELLED or skip not in (None, [GTEST_SKIP_REGEX], GTEST_SKIP_REGEX):
            through_ctest.append(test)
            continue
        env = dict(os.environ)
        for assignment in props.get("ENVIRONMENT", []):
            variable, _, value = assignment.partition("=")
            env[variable] = value
        apply_modifications(env, props.get("ENVIRONMENT_MODIFICATION", []))
        timeout = float(props.get("TIMEOUT", default_timeout))
        cwd = props.get("WORKING_DIRECTORY", os.getcwd())
        key = (test["command"][0], cwd, tuple(sorted(env.items())), timeout)
        if key not in groups:
            groups[key] = Group(test["command"][0], cwd, env, timeout, [])
        groups[key].tests.append(Test(test["name"], name, cost_of(test["name"], props, measured, DEFAULT_CASE_COST)))
    return list(groups.values()), units_of(through_ctest, measured)


def shards_of(groups, jobs):
    """Each group's tests dealt into at most `jobs` shards of about equal cost, the costliest
    test first to the cheapest shard; the costliest shard first."""
    shards = []
    for group in groups:
        count = min(jobs, len(group.tests))
        suite = os.path.basename(group.binary)
        dealt = [[] for _ in range(count)]
        for test in sorted(group.tests, key=lambda test: -test.cost):
            min(dealt, key=lambda tests: sum(t.cost for t in tests)).append(test)
        for index, tests in enumerate(dealt):
            label = suite if count == 1 else f"{suite} shard {index + 1}/{count}"
            if len(group.tests) == 1:
                label = f"{suite} {group.tests[0].gtest}"
            shards.append(Shard(group, label, tests))
    shards.sort(key=lambda shard: -shard.cost)
    return shards


class Run:
    """One process of a shard, over the tests the shard has left."""

    def __init__(self, shard, flag_folder, timings):
        self.shard = shard
        self.timings = timings
        self.lines = []
        self.current = None  # (test, index of its first line, start time)
        self.by_gtest = {test.gtest: test for test in shard.pending}
        self.last_result_line = 0  # where the output after the last finished test starts
        self.failed_here = False  # a test of this process failed, which alone makes its exit status 1
        shard.processes += 1
        flags = os.path.join(flag_folder, f"{id(self)}.flags")
        with open(flags, "w", encoding="utf-8") as out:
            out.write("--gtest_filter=" + ":".join(test.gtest for test in shard.pending) + "\n")
        group = shard.group
        self.process = subprocess.Popen([group.binary, f"--gtest_flagfile={flags}"], cwd=group.cwd, env=group.env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        start_new_session=True)
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()

    def read(self):
        for raw in self.process.stdout:
            line = raw.decode("utf-8", "replace").rstrip("\n")
            with self.lock:
                self.lines.append(line)
                self.note(line)

    def note(self, line):
        started = STARTED.match(line)
        if started and started.group(1) in self.by_gtest:
            self.current = (self.by_gtest[started.group(1)], len(self.lines) - 1, time.monotonic())
            return
        result = RESULT.match(line)
        if not result or self.current is None or result.group(2) != self.current[0].gtest:
            return
        test, first, _ = self.current
        self.timings[test.name] = int(result.group(3)) / 1000
        status = {"OK": "passed", "FAILED": "failed", "SKIPPED": "skipped"}[result.group(1)]
        output = "\n".join(self.lines[first:]) if status == "failed" else ""
        self.finish(test, status, output)

    def finish(self, test, status, output):
        self.shard.outcomes.append(Outcome(test.name, status, output))
        self.failed_here = self.failed_here or status == "failed"
        self.shard.pending.remove(test)
        self.current = None
        self.last_result_line = len(self.lines)

    def overdue(self):
        with self.lock:
            return self.current is not None and time.monotonic() - self.current[2] > self.shard.group.timeout

    def kill(self):
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass

    def close(self, timed_out):
        """Records how the process ended; True when the shard has tests left to run."""
        code = self.process.wait()
        self.reader.join()
        with self.lock:
            if self.current is not None:
                test, first, _ = self.current
                status = "timed out" if timed_out else "crashed"
                self.finish(test, status, "\n".join(self.lines[first:]) + f"\n(exit status {code})")
                return bool(self.shard.pending)
            tail = self.lines[self.last_result_line:]
            if code != 0 and (not self.failed_here or any("Sanitizer" in line for line in tail)):
                self.shard.exit_reports.append("\n".join(tail) + f"\n(exit status {code})")
            if self.shard.pending and not timed_out:
                # The process ended without running them: a filter that misses a name, or a
                # test that ended the process some other way.
                for test in list(self.shard.pending):
                    self.finish(test, "not run", "\n".join(tail))
            return bool(self.shard.pending)


class UnitRun:
    """One CTest run of a unit; CTest keeps its tests' timeouts and fixtures."""

    def __init__(self, unit, options, selection, timings):
        self.unit = unit
        self.timings = timings
        self.failed = []
        pattern = "^(" + "|".join(re.escape(name) for name in unit.names) + ")$"
        self.process = subprocess.Popen(["ctest", "--output-on-failure", "--timeout", str(int(options.timeout)),
                                         "-j", "1", *selection, "-R", pattern], stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True)
        self.output = []
        self.reader = threading.Thread(target=lambda: self.output.extend(self.process.stdout), daemon=True)
        self.reader.start()

    def overdue(self):
        return False

    def close(self, timed_out):
        code = self.process.wait()
        self.reader.join()
        text = b"".join(self.output).decode("utf-8", "replace")
        for name, seconds in CTEST_RESULT.findall(text):
            self.timings[name] = float(seconds)
        if code != 0:
            listed = text.partition("The following tests FAILED:")[2]
            self.failed = CTEST_FAILED.findall(listed) or list(self.unit.names)
            print(f"---- CTest failed: {self.unit.label}\n{text.rstrip()}\n----", flush=True)
        else:
            print(f"{self.unit.label}: passed through CTest", flush=True)
        return False


def run_all(shards, units, jobs, flag_folder, options, selection, timings):
    """Shards and units in one pool of `jobs`, the costliest first; a serial unit runs alone."""
    waiting = sorted(shards + units, key=lambda item: -item.cost)
    running = []
    finished_units = []
    while waiting or running:
        while waiting and len(running) < jobs:
            item = waiting[0]
            serial = isinstance(item, Unit) and item.serial
            if serial and running:
                break
            waiting.pop(0)
            if isinstance(item, Unit):
                running.append(UnitRun(item, options, selection, timings))
            else:
                running.append(Run(item, flag_folder, timings))
            if serial:
                break
        time.sleep(0.2)
        for run in list(running):
            timed_out = run.overdue()
            if timed_out:
                run.kill()
            elif run.process.poll() is None:
                continue
            running.remove(run)
            if isinstance(run, UnitRun):
                run.close(timed_out)
                finished_units.append(run)
            elif run.close(timed_out):
                # It goes on with what it had left, ahead of everything not yet started.
                waiting.insert(0, run.shard)
            else:
                report(run.shard)
    return [name for run in finished_units for name in run.failed]


def load_costs(path):
    try:
        with open(path, encoding="utf-8") as f:
            costs = json.load(f)
        return {name: float(seconds) for name, seconds in costs.items()}
    except (OSError, ValueError, AttributeError, TypeError):
        return {}


def save_costs(path, costs):
    try:
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path + ".tmp", "w", encoding="utf-8") as f:
            json.dump(costs, f, indent=0, sort_keys=True)
        os.replace(path + ".tmp", path)
    except OSError:
        pass  # only the next run's order suffers


def report(shard):
    counts = {}
    for outcome in shard.outcomes:
        counts[outcome.status] = counts.get(outcome.status, 0) + 1
    summary = ", ".join(f"{n} {status}" for status, n in sorted(counts.items()))
    print(f"{shard.label}: {summary} in {shard.processes} process(es)", flush=True)
    for outcome in shard.outcomes:
        if outcome.status not in ("passed", "skipped"):
            print(f"---- {outcome.status}: {outcome.name}\n{outcome.output}\n----", flush=True)
    for exit_report in shard.exit_reports:
        ran = " ".join(o.name for o in shard.outcomes)
        print(f"---- {shard.label} failed at exit after its tests: {ran}\n{exit_report}\n----", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--jobs", "-j", type=int, default=os.cpu_count())
    parser.add_argument("--timeout", type=float, default=1500, help="seconds a test may take, unless it sets its own")
    options, selection = parser.parse_known_args()

    started = time.monotonic()
    measured = load_costs(COSTS)
    groups, units = plan(ctest_tests(selection), options.timeout, measured)
    shards = shards_of(groups, max(1, options.jobs))
    through_ctest = sum(len(unit.names) for unit in units)
    if through_ctest:
        print(f"{through_ctest} tests through CTest, in {len(units)} runs", flush=True)
    timings = {}
    with tempfile.TemporaryDirectory(prefix="test-shards-") as flag_folder:
        ctest_failed = run_all(shards, units, max(1, options.jobs), flag_folder, options, selection, timings)
    save_costs(COSTS, {**measured, **timings})

    failed = [o.name for s in shards for o in s.outcomes if o.status not in ("passed", "skipped")]
    at_exit = [s.label for s in shards if s.exit_reports]
    total = sum(len(s.outcomes) for s in shards)
    processes = sum(s.processes for s in shards)
    print(f"{total} tests in {processes} processes, {time.monotonic() - started:.0f} s", flush=True)

    for name in failed + ctest_failed:
        print(f"FAILED: {name}")
    for label in at_exit:
        print(f"FAILED at exit: {label}")
    return 1 if failed or at_exit or ctest_failed else 0


if __name__ == "__main__":
    sys.exit(main())
