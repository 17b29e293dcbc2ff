#!/usr/bin/env python3
"""Release-to-text of a dictation through the application's own road.

Replays recordings of about 3, 10, 30, 60 and 120 s of read speech in real time through
`quedra --live-preview-bench` (the capture writer, the engine's early windows, the
transcription of the stopped file) and prints the seconds from the end of the replay to
the transcript. Every length runs twice in the same process, taking turns: today's road
("early": false, every window after the release) and the new one ("early": true, the
windows that end before the recording does decoded while it is replayed). Both must
deliver the same transcript; the script says so for every pair.

The same plan runs on a quiet machine and beside four busy processes (started and ended
by this script). A second process dictates 10 s four times right after the model loads:
the first dictation against the later ones.

The speech is Debian's pocketsphinx-testdata (read speech, looped for the longer
recordings). The model set is whatever Parakeet set the data home holds: the synthetic
test set (build/tests/tools/converted-data-home) gives the road's structure, a full-size
set the figures the targets are about. Not run by ctest.

    bench/release/release_to_text.py --quedra build/quedra \
        --data-home build/tests/tools/converted-data-home [--repeats 2] [--lengths 3,10,30]
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile

SPEECH = "/usr/share/pocketsphinx/test/data/librivox"
GAP = 0.5  # the bench runner's silence between two files


def speech_files():
    files = sorted(os.path.join(SPEECH, name) for name in os.listdir(SPEECH) if name.endswith(".wav"))
    if not files:
        sys.exit("no read speech in " + SPEECH + " (apt-get install pocketsphinx-testdata)")
    return files


def seconds_of(path):
    import wave
    with wave.open(path) as wav:
        return wav.getnframes() / wav.getframerate()


def recording(seconds, files):
    """Files (looped) that make about `seconds` of audio with the runner's gaps; one file
    when one is near enough."""
    lengths = {path: seconds_of(path) for path in files}
    nearest = min(files, key=lambda path: abs(lengths[path] - seconds))
    if abs(lengths[nearest] - seconds) <= 1.0:
        return [nearest]
    chosen, total, index = [], 0.0, 0
    while total < seconds - 1.0:
        path = files[index % len(files)]
        chosen.append(path)
        total += lengths[path] + (GAP if len(chosen) > 1 else 0.0)
        index += 1
    return chosen


def run_plan(quedra, env, sessions):
    with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as plan:
        json.dump({"config": "short", "sessions": sessions}, plan)
    try:
        done = subprocess.run([quedra, "--live-preview-bench", plan.name], env=env, capture_output=True,
                              text=True, check=False)
    finally:
        os.unlink(plan.name)
    if done.returncode != 0:
        sys.exit("quedra failed (%d): %s" % (done.returncode, done.stderr[-2000:]))
    return [json.loads(line) for line in done.stdout.splitlines() if line.startswith("{")]


class BusyProcesses:
    def __init__(self, count):
        self.count = count
        self.processes = []

    def __enter__(self):
        for _ in range(self.count):
            self.processes.append(subprocess.Popen([sys.executable, "-c", "while True: pass"]))
        return self

    def __exit__(self, *exc):
        for process in self.processes:
            process.kill()
        for process in self.processes:
            process.wait()


def road_sessions(lengths, repeats, files):
    sessions = [{"name": "settle", "group": "settle", "files": recording(3, files), "preview": False,
                 "early": False, "isPrivate": True}]
    for repeat in range(repeats):
        for seconds in lengths:
            for early in (False, True) if repeat % 2 == 0 else (True, False):
                sessions.append({"name": "%gs" % seconds, "group": "early" if early else "today",
                                 "files": recording(seconds, files), "preview": False, "early": early,
                                 "isPrivate": True})
    return sessions


def report_road(records, label):
    print("release to text, %s (seconds; median of the runs, min-max)" % label)
    print("  %-6s %-8s %-22s %-22s %s" % ("length", "audio", "today (all windows)", "early windows", "same text"))
    by = {}
    for record in records[1:]:
        if record.get("error"):
            print("  error:", record["name"], record["error"])
            continue
        by.setdefault(record["name"], {}).setdefault(record["group"], []).append(record)
    for name, groups in by.items():
        today = [r["stopToTextMs"] / 1000 for r in groups.get("today", [])]
        early = [r["stopToTextMs"] / 1000 for r in groups.get("early", [])]
        digests = {r["deliveredSha256"] for g in groups.values() for r in g}
        audio = groups[next(iter(groups))][0]["audioSeconds"]

        def figure(values):
            if not values:
                return "-"
            return "%.3f (%.3f-%.3f)" % (statistics.median(values), min(values), max(values))

        print("  %-6s %-8.1f %-22s %-22s %s" % (name, audio, figure(today), figure(early),
                                                 "yes" if len(digests) == 1 else "NO"))


def report_first(records):
    times = [r["stopToTextMs"] / 1000 for r in records if not r.get("error")]
    if len(times) < 2:
        print("first dictation: not enough records")
        return
    later = statistics.median(times[1:])
    print("first dictation after load: %.3f s; later ones: median %.3f s (%s); ratio %.2f" %
          (times[0], later, ", ".join("%.3f" % t for t in times[1:]), times[0] / later))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--quedra", default="build/quedra")
    parser.add_argument("--data-home", required=True, help="XDG_DATA_HOME holding Rivulet/Models/<set>")
    parser.add_argument("--lengths", default="3,10,30,60,120")
    parser.add_argument("--repeats", type=int, default=2)
    parser.add_argument("--busy", type=int, default=4, help="busy processes beside the second round")
    parser.add_argument("--skip-quiet", action="store_true")
    args = parser.parse_args()

    files = speech_files()
    lengths = [float(value) for value in args.lengths.split(",")]
    env = dict(os.environ, XDG_DATA_HOME=os.path.abspath(args.data_home))
    quedra = os.path.abspath(args.quedra)

    first = [{"name": "10s", "group": "first", "files": recording(10, files), "preview": False, "early": True,
              "isPrivate": True} for _ in range(4)]
    report_first(run_plan(quedra, env, first))
    if not args.skip_quiet:
        report_road(run_plan(quedra, env, road_sessions(lengths, args.repeats, files)), "quiet")
    with BusyProcesses(args.busy):
        report_road(run_plan(quedra, env, road_sessions(lengths, args.repeats, files)),
                    "beside %d busy processes" % args.busy)


if __name__ == "__main__":
    main()
