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
import re
import sys
import time

import numpy as np
import onnxruntime as ort

SAMPLE_RATE = 24000


def peak_megabytes() -> float:
    with open("/proc/self/status") as status:
        return int(re.search(r"VmHWM:\s+(\d+)", status.read()).group(1)) / 1024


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

    options = ort.SessionOptions()
    options.intra_op_num_threads = threads
    options.inter_op_num_threads = 1
    options.execution_mode = ort.ExecutionMode.ORT_SEQUENTIAL
    options.graph_optimization_level = ort.GraphOptimizationLevel.ORT_ENABLE_ALL
    session = ort.InferenceSession(model, options, providers=["CPUExecutionProvider"])
    style = np.random.default_rng(7).normal(0.0, 0.3, (1, 256)).astype(np.float32)
    feeds = {"input_ids": np.array([ids], dtype=np.int64), "style": style,
             "speed": np.array([1.0], dtype=np.float32)}

    seconds, audio = [], 0.0
    for _ in range(runs + 1):
        start = time.perf_counter()
        waveform = session.run(None, feeds)[0]
        seconds.append(time.perf_counter() - start)
        audio = waveform.shape[-1] / SAMPLE_RATE
    warm_up = seconds.pop(0)
    ordered = sorted(seconds)
    median = ordered[len(ordered) // 2]
    print(f"ONNX Runtime {ort.__version__} Kokoro: {threads} threads, {len(ids)} ids, {audio:.2f} s of audio, "
          f"first audio median {1000 * median:.0f} ms best {1000 * ordered[0]:.0f} ms, "
          f"real-time factor median {median / audio:.3f} best {ordered[0] / audio:.3f}, "
          f"first call {warm_up:.2f} s, peak {peak_megabytes():.0f} MB", flush=True)


if __name__ == "__main__":
    main()
