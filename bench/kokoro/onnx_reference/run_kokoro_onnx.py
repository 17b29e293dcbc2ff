"""Times the served Kokoro 82M ONNX export (onnx-community/Kokoro-82M-v1.0-ONNX's model.onnx)
under ONNX Runtime on the phoneme ids bench_kokoro_rtf printed for its text, in its form: one
call to warm up, then RUNS calls, each giving the whole waveform at once, so that the time
to the first audio is the call's time. The export comes without voice files: the style is a
fixed random vector of the voice row's shape (1 × 256). Prints the medians and the best of
the calls' time and real-time factor (the call over the audio it made) and the process's
peak resident memory. Run by the interpreter of the environment compare_kokoro.sh makes,
which holds PyPI's onnxruntime.

    python run_kokoro_onnx.py MODEL_ONNX IDS_FILE [threads] [runs]
"""
import os
import sys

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
        ids = [int(word) for word in listed.read().split()]
    if not ids:
        sys.exit(f"{ids_file}: no phoneme ids")

    session = sequential_session(model, threads)
    style = np.random.default_rng(7).normal(0.0, 0.3, (1, 256)).astype(np.float32)
    feeds = {"input_ids": np.array([ids], dtype=np.int64), "style": style,
             "speed": np.array([1.0], dtype=np.float32)}

    warm_up, seconds, waveform = timed_calls(lambda: session.run(None, feeds)[0], runs)
    audio = waveform.shape[-1] / SAMPLE_RATE
    middle, best = median(seconds), min(seconds)
    print(f"ONNX Runtime {ort.__version__} Kokoro: {threads} threads, {len(ids)} ids, {audio:.2f} s of audio, "
          f"first audio median {1000 * middle:.0f} ms best {1000 * best:.0f} ms, "
          f"real-time factor median {middle / audio:.3f} best {best / audio:.3f}, "
          f"first call {warm_up:.2f} s, peak {peak_megabytes():.0f} MB", flush=True)


if __name__ == "__main__":
    main()
