"""Times the exported encoder (export_encoder.py, or its int8 form from quantize_encoder.py)
under ONNX Runtime on the window the export wrote: one call to warm up, then RUNS calls;
prints each, their median and the process's peak resident memory, in the form of
bench_parakeet_rtf --encoder-window. Run by the interpreter of the environment that
compare_encoder.sh makes, which holds PyPI's onnxruntime.
  python run_encoder.py FOLDER [threads] [runs]
"""
import json
import os
import sys
import time

import numpy as np
import onnxruntime as ort

# The runners' shared figures, in bench/support.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))

from onnx_session import sequential_session  # noqa: E402
from reference_figures import median, peak_megabytes, timed_calls  # noqa: E402


def main():
    folder = sys.argv[1]
    threads = int(sys.argv[2]) if len(sys.argv) > 2 else 4
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 7

    started = time.perf_counter()
    session = sequential_session(os.path.join(folder, "encoder.onnx"), threads)
    load_seconds = time.perf_counter() - started

    with open(os.path.join(folder, "mel.json")) as description:
        window = json.load(description)
    mel = np.fromfile(os.path.join(folder, "mel.bin"), dtype=np.float32).reshape(window["shape"])
    feeds = {window["names"][0]: mel, window["names"][1]: np.array([window["length"]], dtype=np.int32)}

    warm_up, seconds, _ = timed_calls(lambda: session.run(None, feeds), runs)
    print(f"ONNX Runtime {ort.__version__} encoder window: {threads} threads, median {median(seconds):.4f} s "
          f"({min(seconds):.4f}-{max(seconds):.4f}) of {runs} calls, first calls {warm_up:.3f} and "
          f"{seconds[0]:.3f} s, load {load_seconds:.1f} s, peak {peak_megabytes():.0f} MB")


if __name__ == "__main__":
    main()
