"""Times the exported encoder (export_encoder.py, or its int8 form from quantize_encoder.py)
under ONNX Runtime on the window the export wrote: one call to warm up, then RUNS calls;
prints each, their median and the process's peak resident memory, in the form of
bench_parakeet_rtf --encoder-window. Run by the interpreter of the environment that
compare_encoder.sh makes, which holds PyPI's onnxruntime.
  python run_encoder.py FOLDER [threads] [runs]
"""
import json
import os
import re
import sys
import time

import numpy as np
import onnxruntime as ort


def peak_megabytes():
    with open("/proc/self/status") as status:
        return int(re.search(r"VmHWM:\s+(\d+)", status.read()).group(1)) / 1024


def main():
    folder = sys.argv[1]
    threads = int(sys.argv[2]) if len(sys.argv) > 2 else 4
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 7

    options = ort.SessionOptions()
    options.intra_op_num_threads = threads
    options.inter_op_num_threads = 1
    options.execution_mode = ort.ExecutionMode.ORT_SEQUENTIAL
    options.graph_optimization_level = ort.GraphOptimizationLevel.ORT_ENABLE_ALL
    started = time.perf_counter()
    session = ort.InferenceSession(os.path.join(folder, "encoder.onnx"), options,
                                   providers=["CPUExecutionProvider"])
    load_seconds = time.perf_counter() - started

    with open(os.path.join(folder, "mel.json")) as description:
        window = json.load(description)
    mel = np.fromfile(os.path.join(folder, "mel.bin"), dtype=np.float32).reshape(window["shape"])
    feeds = {window["names"][0]: mel, window["names"][1]: np.array([window["length"]], dtype=np.int32)}

    seconds = []
    for _ in range(runs + 1):
        start = time.perf_counter()
        session.run(None, feeds)
        seconds.append(time.perf_counter() - start)
    warm_up = seconds.pop(0)
    ordered = sorted(seconds)
    median = ordered[len(ordered) // 2]
    print(f"ONNX Runtime {ort.__version__} encoder window: {threads} threads, median {median:.4f} s "
          f"({ordered[0]:.4f}-{ordered[-1]:.4f}) of {runs} calls, first calls {warm_up:.3f} and "
          f"{seconds[0]:.3f} s, load {load_seconds:.1f} s, peak {peak_megabytes():.0f} MB")


if __name__ == "__main__":
    main()
