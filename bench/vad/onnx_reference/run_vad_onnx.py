"""Times the publisher's Silero ONNX file (silero_vad_v6.onnx from the silero-vad wheel, the
file our converter reads) under ONNX Runtime on the minute bench_vad_rtf builds: the read
speech files in name order, each followed by a second of silence, until 60 s (quiet noise
after them when they run out). The network is called as the publisher's own wrapper calls it:
one 512-sample step at a time with the 64 samples before it and the state carried from the
step before. Prints the median run's real-time factor on one thread, in the form of
bench_vad_rtf's lines, after one warm-up run. Run by the interpreter of the environment that
compare_vad.sh makes, which holds PyPI's onnxruntime.
  python run_vad_onnx.py MODEL_ONNX [runs] WAV...
"""
import os
import sys
import time
import wave

import numpy as np
import onnxruntime as ort

# The runners' shared figures, in bench/support.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))

from onnx_session import sequential_session  # noqa: E402
from reference_figures import median, timed_calls  # noqa: E402

RATE = 16000
MINUTE = 60 * RATE
STEP, CONTEXT = 512, 64


def minute_of_speech(files):
    pieces, total = [], 0
    for name in files:
        if total >= MINUTE:
            break
        with wave.open(name, "rb") as audio:
            if audio.getframerate() != RATE or audio.getnchannels() != 1 or audio.getsampwidth() != 2:
                sys.exit(f"{name}: not 16 kHz mono 16-bit")
            speech = np.frombuffer(audio.readframes(audio.getnframes()), dtype="<i2").astype(np.float32) / 32768
        pieces += [speech, np.zeros(RATE, dtype=np.float32)]
        total += len(speech) + RATE
    samples = np.concatenate(pieces) if pieces else np.zeros(0, dtype=np.float32)
    if len(samples) < MINUTE:
        # The same quiet noise as the benchmark's (a linear congruential generator).
        seed, noise = 1, []
        for _ in range(MINUTE - len(samples)):
            seed = (seed * 1664525 + 1013904223) % 2**32
            noise.append(((seed >> 8) / 16777216.0 - 0.5) * 0.006)
        samples = np.concatenate([samples, np.array(noise, dtype=np.float32)])
    return samples[:MINUTE]


def run(session, samples):
    state = np.zeros((2, 1, 128), dtype=np.float32)
    context = np.zeros((1, CONTEXT), dtype=np.float32)
    rate = np.array(RATE, dtype=np.int64)
    speech = 0
    for start in range(0, len(samples) - STEP + 1, STEP):
        window = np.concatenate([context, samples[None, start:start + STEP]], axis=1)
        probability, state = session.run(None, {"input": window, "state": state, "sr": rate})
        context = window[:, -CONTEXT:]
        speech += probability[0, 0] > 0.5
    return speech


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: run_vad_onnx.py MODEL_ONNX [runs] WAV...")
    model = sys.argv[1]
    runs = int(sys.argv[2]) if sys.argv[2].isdigit() else 5
    files = sorted(sys.argv[3:] if sys.argv[2].isdigit() else sys.argv[2:])
    session = sequential_session(model, 1)
    samples = minute_of_speech(files)
    seconds = len(samples) / RATE
    _, times, speech = timed_calls(lambda: run(session, samples), runs)
    wall = median(times)
    print(f"ONNX Runtime {ort.__version__} Silero VAD, {seconds:.0f} s of audio, 1 thread, median of {runs} runs "
          f"({speech} of {len(samples) // STEP} steps speech)")
    print(f"  publisher's ONNX, 512-sample steps  RTF {wall / seconds:.5f}  (wall {wall:.3f} s)")


if __name__ == "__main__":
    main()
