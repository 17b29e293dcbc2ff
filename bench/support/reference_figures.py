"""The figures the reference runners (run_*.py beside the compare_*.sh scripts) print for the
peer's side: the calls' times after a warm-up, their median and the process's peak resident
memory, in the forms the benchmarks' own lines give them."""
import re
import time


def peak_megabytes() -> float:
    with open("/proc/self/status") as status:
        return int(re.search(r"VmHWM:\s+(\d+)", status.read()).group(1)) / 1024


def timed_calls(call, runs: int):
    """Calls `call` once to warm up, then RUNS times: the warm-up's seconds, the other calls'
    seconds in their order, and the last call's result."""
    seconds, result = [], None
    for _ in range(runs + 1):
        start = time.perf_counter()
        result = call()
        seconds.append(time.perf_counter() - start)
    return seconds[0], seconds[1:], result


def median(values):
    """The middle value (of an even count, the upper of the middle two)."""
    ordered = sorted(values)
    return ordered[len(ordered) // 2]
