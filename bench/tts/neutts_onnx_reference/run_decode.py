"""ONNX Runtime's per-token loop on the exported decode step: the last 64 positions of the
2048-position context after a past of 1983 (as bench_neutts_token_loop), each step's top-50
sampling in numpy, the present keys and values fed back as the next past. Prints the median
of the rounds' milliseconds per token.

    run_decode.py FOLDER THREADS ROUNDS
"""
import statistics
import sys
import time

import numpy as np
import onnxruntime as ort

LAYERS, KV_HEADS, HEAD_DIM, CONTEXT, TOKENS = 28, 4, 128, 2048, 64


def sample(logits: np.ndarray, rng: np.random.Generator, k: int = 50) -> int:
    top = np.argpartition(logits, -k)[-k:]
    weights = np.exp(logits[top] - logits[top].max())
    return int(top[rng.choice(k, p=weights / weights.sum())])


def main(folder: str, threads: int, rounds: int) -> None:
    options = ort.SessionOptions()
    options.intra_op_num_threads = threads
    options.inter_op_num_threads = 1
    session = ort.InferenceSession(f"{folder}/decode.onnx", options, providers=["CPUExecutionProvider"])
    start = CONTEXT - 1 - TOKENS
    rng = np.random.default_rng(7)
    past = rng.standard_normal((LAYERS, KV_HEADS, start, HEAD_DIM), dtype=np.float32)
    per_token = []
    for _ in range(rounds):
        keys, values, token = past, past.copy(), 1
        began = time.perf_counter()
        for position in range(start, start + TOKENS):
            logits, keys, values = session.run(None, {"token": np.array([[token]], np.int64),
                                                      "position": np.array([position], np.int64),
                                                      "past_keys": keys, "past_values": values})
            token = sample(logits[0], rng)
        per_token.append((time.perf_counter() - began) * 1000 / TOKENS)
    print(f"onnxruntime {ort.__version__} {folder}: {statistics.median(per_token):.1f} ms per token "
          f"(rounds {', '.join(f'{ms:.1f}' for ms in per_token)})")


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit("usage: run_decode.py FOLDER THREADS ROUNDS")
    main(sys.argv[1], int(sys.argv[2]), int(sys.argv[3]))
