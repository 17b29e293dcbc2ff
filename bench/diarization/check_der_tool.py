"""Runs the der tool on the RTTM pairs beside this script and compares its JSON line with
figures worked out by hand (fractions of the reference speech time).

    check_der_tool.py <der executable> <rttm folder>
"""
import json
import os
import subprocess
import sys

# reference rec1: A 0-2, B 2-4 (4 s); rec2: A 0-3, B 2-4 (5 s of speaker time, 1 s overlapped).
CASES = [
    # Every turn found, under other labels: nothing wrong.
    (["perfect.rttm"], {"der": 0.0, "miss": 0.0, "falseAlarm": 0.0, "confusion": 0.0}),
    # One speaker throughout: rec1 confuses B's 2 s; rec2 misses 1 s of the overlap and
    # confuses B's last second. 4 s of 9 wrong.
    (["one_speaker.rttm"], {"der": 4 / 9, "miss": 1 / 9, "falseAlarm": 0.0, "confusion": 3 / 9}),
    # The 0.5 s collar leaves out 0.25 s on each side of every reference boundary: rec1 keeps
    # 1.5 s of A and 1.5 s of B; rec2 keeps 2 s of A and 1 s of B, 0.5 s of it overlapped.
    # One speaker then confuses rec1's 1.5 s of B and rec2's 0.5 s of B alone, and misses
    # rec2's 0.5 s of scored overlap.
    (["one_speaker.rttm", "--collar", "0.5"],
     {"der": 2.5 / 6, "miss": 0.5 / 6, "falseAlarm": 0.0, "confusion": 2.0 / 6}),
    # rec1's speaker half a second late (0.5 s of A missed, 0.5 s of B given to A's match,
    # B's last 1.5 s missed) and talking for 1 s after the end; rec2 absent, so all of its
    # 5 s are missed.
    (["shifted.rttm"], {"der": 8.5 / 9, "miss": 7.0 / 9, "falseAlarm": 1.0 / 9, "confusion": 0.5 / 9}),
]


def main():
    der, folder = sys.argv[1], sys.argv[2]
    reference = os.path.join(folder, "reference.rttm")
    failures = 0
    for arguments, expected in CASES:
        hypothesis = os.path.join(folder, arguments[0])
        run = subprocess.run([der, reference, hypothesis] + arguments[1:], capture_output=True, text=True)
        figures = json.loads(run.stdout) if run.returncode == 0 else {}
        if run.returncode != 0 or list(figures) != list(expected) or any(
                abs(figures[key] - value) > 1e-9 for key, value in expected.items()):
            print(f"{arguments}: expected {expected}, got exit {run.returncode}: {run.stdout}{run.stderr}")
            failures += 1
    malformed = os.path.join(folder, "malformed.rttm")
    run = subprocess.run([der, reference, malformed], capture_output=True, text=True)
    if run.returncode != 2 or "malformed.rttm:3:" not in run.stderr or run.stdout:
        print(f"malformed file: expected exit 2 naming line 3, got exit {run.returncode}: {run.stderr}")
        failures += 1
    run = subprocess.run([der, reference], capture_output=True, text=True)
    if run.returncode != 2:
        print(f"one file: expected exit 2, got {run.returncode}")
        failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
