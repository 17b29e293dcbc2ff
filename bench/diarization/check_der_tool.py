"""Runs the der tool on the RTTM pairs beside this script and compares its JSON line with
figures worked out by hand (fractions of the reference speech time).

    check_der_tool.py <der executable> <rttm folder>
"""
import json
import os
import subprocess
import sys
import tempfile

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


def refused(der, arguments, needle):
    """Runs der and returns a complaint unless it exits with 2, prints nothing on standard
    output and names `needle` on standard error."""
    run = subprocess.run([der] + arguments, capture_output=True, text=True)
    if run.returncode != 2 or needle not in run.stderr or run.stdout:
        return f"{arguments}: expected exit 2 naming {needle!r}, got exit {run.returncode}: {run.stdout}{run.stderr}"
    return None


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

    # A reference without speech: every rate is 0 by definition, so the 9 s of speech in
    # the hypothesis show as false-alarm seconds, and standard error says why.
    run = subprocess.run([der, os.path.join(folder, "empty.rttm"), os.path.join(folder, "perfect.rttm")],
                         capture_output=True, text=True)
    figures = json.loads(run.stdout) if run.returncode == 0 else {}
    expected = {"der": 0.0, "miss": 0.0, "falseAlarm": 0.0, "confusion": 0.0, "referenceSpeech": 0,
                "falseAlarmSeconds": 9.0}
    if run.returncode != 0 or list(figures) != list(expected) or any(
            abs(figures[key] - value) > 1e-9 for key, value in expected.items()) or "no speech" not in run.stderr:
        print(f"empty reference: expected {expected} and a note, got exit {run.returncode}: {run.stdout}{run.stderr}")
        failures += 1

    # What no recording holds is refused before any scoring: a directory, a collar or times
    # far beyond any recording, more speakers in one recording than scoring can match.
    with tempfile.TemporaryDirectory() as scratch:
        far = os.path.join(scratch, "far.rttm")
        with open(far, "w") as out:
            out.write("SPEAKER rec1 1 0 1 <NA> <NA> x\nSPEAKER rec1 1 -1e300 1 <NA> <NA> y\n")
        crowd = os.path.join(scratch, "crowd.rttm")
        with open(crowd, "w") as out:
            out.writelines(f"SPEAKER rec1 1 0 1 <NA> <NA> s{i}\n" for i in range(1001))
        for arguments, needle in [
            ([reference, scratch], "it is a directory"),
            ([scratch, reference], "it is a directory"),
            ([reference, reference, "--collar", "1e300"], "--collar"),
            ([reference, reference, "--collar", "inf"], "--collar"),
            ([reference, far], "far.rttm:2: the turn from -1e300 s"),
            ([reference, crowd], "crowd.rttm:1001: recording \"rec1\" names more than 1000 speakers"),
        ]:
            complaint = refused(der, arguments, needle)
            if complaint:
                print(complaint)
                failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
