#!/usr/bin/env python3
"""Release to pasted text of a dictation through the application's own road.

Replays recordings of about 3, 10, 30, 60 and 120 s of read speech through
`quedra --live-preview-bench` (the capture writer, the engine's early windows, the
transcription of the stopped file, the normalizer, the clipboard and the paste keys) and
prints the seconds from the end of the replay (the key's release) to the pasted text, for
two roads in the same process, taking turns:

  today  every window of the recording is transcribed after the release ("early": false);
         its replay runs as fast as the writer takes it, since nothing happens before the
         release on this road and the pace changes none of its figures;
  early  the windows that end before the recording does are transcribed while it is
         replayed at the pace of speech ("early": true); after the release only the
         windows that reach the end remain.

Both must deliver the same transcript; the script says so for every length, with the word
error rate of each road's transcript against the read text (a faster road that changes words
is not faster). For the early road it also says where the time after the release went: the
capture's stop (file finished), the early work's end, the run over the file, the normalizer
and the paste, and how many windows that run decoded itself (the rest came from the early
work), on how many threads and with how many cores free. A binary that does not paste (an
earlier build) is timed to its transcript, and says so.

Every round also dictates one window (about 14.5 s, the longest recording decoded in one
pass) twice, first and last: its release to text is the time of one window on the same cores
under the same load, which the early road's figures are set beside ("x window").

The plan runs on the machine as it is and then beside four busy processes (started and
ended by this script), each with the load averages it ran under. Separate processes (three
unless --first-processes says otherwise) each dictate 10 s four times right after the model
loads: the first dictation against the later ones, each process's ratio and their median
(one process's first dictation moves by a quarter either way from one run to the next).
All of it takes about ten minutes.

The speech is Debian's pocketsphinx-testdata (read speech, looped for the longer
recordings). The model set is whatever Parakeet set the data home holds: the synthetic
test set (build/tests/tools/converted-data-home) gives the road's structure, a full-size
set the figures the targets are about. Not run by ctest.

    bench/release/release_to_text.py --quedra build/quedra \
        --data-home build/tests/tools/converted-data-home [--repeats 1] [--lengths 3,10,30]

With --reference OTHER_QUEDRA (an earlier build, say), every plan runs with both binaries,
one after the other and under the same load, the reference first in one round and second in
the next, and the tables stand side by side: before and after from the same run.
"""
import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time
import wave

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

from word_distance import scored_words, word_distance  # noqa: E402

SPEECH = "/usr/share/pocketsphinx/test/data/librivox"
WINDOW_SECONDS = 14.96  # the most audio one model window holds
GAP = 0.5  # the bench runner's silence between two files
PROCESSORS = []  # the processor and kernel path lines the binaries printed
RUN_LINE = re.compile(r"(\d+) windows, (\d+) decoded before the run(?: \(\d+ of them finishing\))?; (\d+) decoded (\d+) at once on (\d+) threads "
                      r"each(?:, the last \d+ after them on (\d+))? in (\d+) ms; merge (\d+) ms; seam-gap repair (\d+) ms"
                      r"(?:; (\d+) cores free)?")
# The engine's line for the run the user waits for: its lone window's threads, the cores free.
WAITED_LINE = re.compile(r"its window on up to (\d+) threads, (\d+) cores free")


def speech_files():
    files = sorted(os.path.join(SPEECH, name) for name in os.listdir(SPEECH) if name.endswith(".wav"))
    if not files:
        sys.exit("no read speech in " + SPEECH + " (apt-get install pocketsphinx-testdata)")
    return files


def seconds_of(path):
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


def window_recording(files):
    """The longest set of files (with the runner's gaps) that one model window holds."""
    lengths = {path: seconds_of(path) for path in files}
    best, best_total = [], 0.0
    for mask in range(1, 1 << len(files)):
        chosen = [path for i, path in enumerate(files) if mask >> i & 1]
        total = sum(lengths[path] for path in chosen) + GAP * (len(chosen) - 1)
        if best_total < total <= WINDOW_SECONDS - 0.2:
            best, best_total = chosen, total
    return best


def read_texts():
    """The read text of each file, by its name without ".wav"."""
    texts = {}
    with open(os.path.join(SPEECH, "transcription")) as lines:
        for line in lines:
            match = re.match(r"\s*(?:<s>)?(.*?)(?:</s>)?\s*\((\S+)\)\s*$", line)
            if match:
                texts[match.group(2)] = match.group(1)
    return texts


TEXTS = {}


def word_error_rate(files, transcript):
    reference = scored_words(" ".join(TEXTS[os.path.basename(path)[:-4]] for path in files))
    return word_distance(reference, scored_words(transcript)) / max(len(reference), 1)


def processor_text():
    with open("/proc/cpuinfo") as info:
        for line in info:
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    return "unknown processor"


def load_text():
    one, five, fifteen = os.getloadavg()
    return "load %.1f / %.1f / %.1f (1, 5, 15 min) on %d cores" % (one, five, fifteen, os.cpu_count())


def run_plan(quedra, env, sessions):
    """The records of the plan's sessions, each with the long-audio driver's account of its
    run over the file ("run", when it had more than one window)."""
    with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as plan:
        json.dump({"config": "short", "sessions": sessions}, plan)
    try:
        # One stream, so that the driver's lines come before the record of their session.
        done = subprocess.run([quedra, "--live-preview-bench", plan.name], env=dict(env, QUEDRA_LOG_LEVEL="debug"),
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, check=False)
    finally:
        os.unlink(plan.name)
    if done.returncode != 0:
        sys.exit("quedra failed (%d): %s" % (done.returncode, done.stdout[-2000:]))
    records, run, waited = [], None, None
    for line in done.stdout.splitlines():
        if line.startswith("processor: ") and line not in PROCESSORS:
            PROCESSORS.append(line)
            print("  [%s] %s" % (os.path.basename(quedra), line))
        if line.startswith("{"):
            record = json.loads(line)
            record["run"] = run
            record["waited"] = waited
            record["files"] = sessions[len(records)]["files"]  # one record a session, in order
            records.append(record)
            run, waited = None, None
        elif "LongAudioRun" in line:
            match = RUN_LINE.search(line)
            if match:
                run = [int(value) if value else 0 for value in match.groups()]
        elif WAITED_LINE.search(line):
            waited = [int(value) for value in WAITED_LINE.search(line).groups()]
    return records


class BusyProcesses:
    def __init__(self, count):
        self.count = count
        self.processes = []

    def __enter__(self):
        for _ in range(self.count):
            # Each spins until this script is gone, however it ends (a SIGTERM skips __exit__).
            self.processes.append(subprocess.Popen(
                [sys.executable, "-c", "import os\nparent = os.getppid()\nwhile os.getppid() == parent: pass"]))
        return self

    def __exit__(self, *exc):
        for process in self.processes:
            process.kill()
        for process in self.processes:
            process.wait()


def session(name, group, files, early):
    # Not private: the record carries the transcript, scored against the read text.
    return {"name": name, "group": group, "files": files, "preview": False, "early": early, "realTime": early,
            "isPrivate": False}


def road_sessions(lengths, repeats, files):
    sessions = [session("settle", "settle", recording(3, files), False)]
    window = session("window", "window", window_recording(files), False)
    for repeat in range(repeats):
        sessions.append(window)
        for seconds in lengths:
            for early in (False, True) if repeat % 2 == 0 else (True, False):
                sessions.append(session("%gs" % seconds, "early" if early else "today", recording(seconds, files), early))
        sessions.append(window)
    return sessions


def release_seconds(record):
    """Release to pasted text; to the transcript for a binary that does not paste."""
    return record.get("stopToPastedMs", record["stopToTextMs"]) / 1000


def figure(values):
    if not values:
        return "-"
    if len(values) == 1:
        return "%.3f" % values[0]
    return "%.3f (%.3f-%.3f)" % (statistics.median(values), min(values), max(values))


def threads_text(record):
    """The run's threads for the window it decoded last, and the cores free as it started."""
    run, waited = record.get("run"), record.get("waited")
    if run:
        threads = run[5] if run[5] else run[4]
        return "%d/%d" % (threads, run[9]) if run[9] else "%d/-" % threads
    if waited:
        return "%d/%d" % (waited[0], waited[1])
    return "-"


def report_road(records, label, before, binary=""):
    print()
    pastes = all("stopToPastedMs" in r for r in records if not r.get("error"))
    by = {}
    for record in records[1:]:
        if record.get("error"):
            print("  error:", record["name"], record["error"])
            continue
        by.setdefault(record["name"], {}).setdefault(record["group"], []).append(record)
    window_records = by.pop("window", {}).get("window", [])
    window = [release_seconds(r) for r in window_records]
    print("Release to %s%s, %s; before the round %s; after it %s" % ("pasted text" if pastes else "transcript (no paste)",
                                                                   binary, label, before, load_text()))
    print("  one window (%.1f s dictated alone, first and last in the round): %s s on %s threads" %
          (window_records[0]["audioSeconds"] if window_records else 0, figure(window),
           threads_text(window_records[-1]) if window_records else "-"))
    print("  seconds from the release to the %s (median of the runs, min-max); the early road's" %
          ("pasted text" if pastes else "transcript"))
    print("  time split into capture stop + early work's end + run over the file + normalizer and paste;")
    print("  'x window' is the early road against one window; 'windows' is the windows of the recording and")
    print("  how many of them the run decoded after the release; 'threads' the early run's threads for its")
    print("  last window / the cores free then; WER of each road's transcript against the read text")
    print("  %-6s %-6s %-20s %-20s %-7s %-9s %-26s %-9s %-8s %-13s %s" % (
        "length", "audio", "today (all after)", "early windows", "ratio", "x window", "early: stop+end+run+paste",
        "windows", "threads", "WER today/early", "same text"))
    for name, groups in by.items():
        today = [release_seconds(r) for r in groups.get("today", [])]
        early_records = groups.get("early", [])
        early = [release_seconds(r) for r in early_records]
        digests = {r["deliveredSha256"] for g in groups.values() for r in g}
        audio = groups[next(iter(groups))][0]["audioSeconds"]
        split = "-"
        windows = "1, 1"
        if early_records:
            last = early_records[-1]
            split = "%.0f+%.0f+%.0f+%.0f ms" % (last["captureStopMs"], last["earlyFinishMs"], last["transcribeMs"],
                                                last.get("stopToPastedMs", last["stopToTextMs"]) - last["stopToTextMs"])
            if last.get("run"):
                windows = "%d, %d" % (last["run"][0], last["run"][2])
        ratio = "%.1fx" % (statistics.median(today) / statistics.median(early)) if today and early else "-"
        against = "%.2fx" % (statistics.median(early) / statistics.median(window)) if early and window else "-"
        threads = threads_text(early_records[-1]) if early_records else "-"

        def wer(group):
            rates = [word_error_rate(r["files"], r["delivered"]) for r in groups.get(group, []) if "delivered" in r]
            return "%.1f%%" % (100 * statistics.mean(rates)) if rates else "-"
        print("  %-6s %-6.1f %-20s %-20s %-7s %-9s %-26s %-9s %-8s %-15s %s" % (
            name, audio, figure(today), figure(early), ratio, against, split, windows, threads,
            wer("today") + "/" + wer("early"), "yes" if len(digests) == 1 else "NO"))
    sys.stdout.flush()


def report_first(records, binary=""):
    times = [release_seconds(r) for r in records if not r.get("error")]
    if len(times) < 2:
        print("first dictation: not enough records")
        return
    later = statistics.median(times[1:])
    print("First dictation after the model loads%s (10 s, %s): %.3f s; later ones: median %.3f s (%s); "
          "ratio %.2f; resident after the first %.0f MB, after the last %.0f MB" %
          (binary, load_text(), times[0], later, ", ".join("%.3f" % t for t in times[1:]), times[0] / later,
           records[0]["footprintAfterMB"], records[-1]["footprintAfterMB"]))
    sys.stdout.flush()
    return times[0] / later


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--quedra", default="build/quedra")
    parser.add_argument("--data-home", required=True, help="XDG_DATA_HOME holding Rivulet/Models/<set>")
    parser.add_argument("--lengths", default="3,10,30,60,120")
    parser.add_argument("--repeats", type=int, default=1)
    parser.add_argument("--busy", type=int, default=4, help="busy processes beside the second round (0: none)")
    parser.add_argument("--skip-quiet", action="store_true", help="only the round beside the busy processes")
    parser.add_argument("--first-processes", type=int, default=3,
                        help="processes that each time a first dictation against later ones")
    parser.add_argument("--reference", help="another quedra binary to run every plan with, for before and after")
    args = parser.parse_args()

    began = time.monotonic()
    print("Processor: %s; %s" % (processor_text(), load_text()))
    files = speech_files()
    TEXTS.update(read_texts())
    lengths = [float(value) for value in args.lengths.split(",")]
    env = dict(os.environ, XDG_DATA_HOME=os.path.abspath(args.data_home))
    binaries = [("", os.path.abspath(args.quedra))]
    if args.reference:
        binaries = [(" [reference %s]" % args.reference, os.path.abspath(args.reference)),
                    (" [%s]" % args.quedra, os.path.abspath(args.quedra))]

    def each_binary(round_index, work):
        # Taking turns: which binary runs first under a given load changes from round to round.
        order = binaries if round_index % 2 == 0 else list(reversed(binaries))
        for label, quedra in order:
            work(label, quedra)

    first = [session("10s", "first", recording(10, files), True) for _ in range(4)]

    def first_dictations(label, quedra):
        ratios = [ratio for ratio in (report_first(run_plan(quedra, env, first), label)
                                      for _ in range(args.first_processes)) if ratio is not None]
        if len(ratios) > 1:
            print("First dictation against later ones%s: median ratio %.2f of %d processes (%s)" %
                  (label, statistics.median(ratios), len(ratios), ", ".join("%.2f" % r for r in ratios)))
            sys.stdout.flush()
    each_binary(0, first_dictations)
    if not args.skip_quiet:
        def quiet(label, quedra):
            before = load_text()
            report_road(run_plan(quedra, env, road_sessions(lengths, args.repeats, files)), "the machine as it is",
                        before, label)
        each_binary(1, quiet)
    if args.busy > 0:
        with BusyProcesses(args.busy):
            def busy(label, quedra):
                before = load_text()
                report_road(run_plan(quedra, env, road_sessions(lengths, args.repeats, files)),
                            "beside %d busy processes" % args.busy, before, label)
            each_binary(2, busy)
    print("\n(%.0f s in all)" % (time.monotonic() - began))


if __name__ == "__main__":
    main()
