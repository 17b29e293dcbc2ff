"""Times the served Kokoro 82M ONNX export (onnx-community/Kokoro-82M-v1.0-ONNX's model.onnx)
under ONNX Runtime on the phoneme ids bench_kokoro_rtf printed for its text, in its form: one
call to warm up, then RUNS calls, each giving the whole waveform at once, so that the time
to the first audio is the call's time. Each line of IDS_FILE is one call: with several (a
paragraph's sentences), each run makes them in turn, as a player that speaks the first
sentence while the rest is computed, the first audio being the first call's and the
real-time factor the run's time over all its audio. The export comes without voice files:
the style is a fixed random vector of the voice row's shape (1 × 256). Prints the medians and the best of
the calls' time and real-time factor (the call over the audio it made) and the process's
peak resident memory. Run by the interpreter of the environment compare_kokoro.sh makes,
which holds PyPI's onnxruntime.

    python run_kokoro_onnx.py MODEL_ONNX IDS_FILE [threads] [runs]
"""
import os
import sys
import time

import numpy as np
import onnxruntime as ort

# The runners' shared figures, in bench/support.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))

from onnx_session import sequential_session  # noqa: E402
from reference_figures import median, peak_megabytes, timed_calls  # noqa: E402

SAMPLE_RATE = 24000


def main() -> None:
    if len(sys.argv) < 3:
        sys.exit("usage: run_kokoro_onnx.py MODEL_ONNX IDS_FILE [threads] [runs]")
    model, ids_file = sys.argv[1], sys.argv[2]
    threads = int(sys.argv[3]) if len(sys.argv) > 3 else 4
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 5
    with open(ids_file) as listed:
        calls = [[int(word) for word in line.split()] for line in listed if line.strip()]
    if not calls:
        sys.exit(f"{ids_file}: no phoneme ids")

    session = sequential_session(model, threads)
    style = np.random.default_rng(7).normal(0.0, 0.3, (1, 256)).astype(np.float32)
    speed = np.array([1.0], dtype=np.float32)
    feeds = [{"input_ids": np.array([ids], dtype=np.int64), "style": style, "speed": speed} for ids in calls]

    first_audio = []

    def run_calls():
        samples, start = 0, time.perf_counter()
        for feed in feeds:
            samples += session.run(None, feed)[0].shape[-1]
            if feed is feeds[0]:
                first_audio.append(time.perf_counter() - start)
        return samples

    warm_up, seconds, samples = timed_calls(run_calls, runs)
    first = first_audio[1:]
    audio = samples / SAMPLE_RATE
    factors = [whole / audio for whole in seconds]
    road = f"{len(calls)} calls in turn" if len(calls) > 1 else "one call"
    print(f"ONNX Runtime {ort.__version__} Kokoro: {threads} threads, {sum(map(len, calls))} ids ({road}), "
          f"{audio:.2f} s of audio, first audio median {1000 * median(first):.0f} ms best "
          f"{1000 * min(first):.0f} ms, real-time factor median {median(factors):.3f} best {min(factors):.3f}, "
          f"first call {warm_up:.2f} s, peak {peak_megabytes():.0f} MB", flush=True)


if __name__ == "__main__":
    main()
