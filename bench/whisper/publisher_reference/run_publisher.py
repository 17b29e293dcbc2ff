"""Times OpenAI's own Whisper package (PyPI's openai-whisper, on the system's torch, CPU) on a
model-hub folder's weights and the given recordings, in the form of
bench_whisper_real_speech: the converter's own reader reads the hub's safetensors and renames
them into the names the package's model holds (the same tensors, nothing recomputed), then
every recording is transcribed RUNS times greedily (temperature 0, no fallback, English)
after one warm-up run, each run timed from the samples to the text. Prints the median and
best of the runs' real-time factor (all recordings' time over their audio) and of the
decoding loop's time per token, the loop's steps in a run and the first recording's text.
With `int8` every linear layer is dynamically quantized to int8 by torch, as the converter
quantizes ours. Run by the interpreter of the environment compare_publisher.sh makes, with
the repository's tools/ on PYTHONPATH.

    python run_publisher.py HUB_FOLDER float32|int8 THREADS RUNS WAV...
"""
import os
import sys
import time
import wave

import numpy as np
import torch
import whisper
import whisper.decoding
from model_convert.whisper.checkpoint import read_whisper_checkpoint
from whisper.model import ModelDimensions, Whisper

# The runners' shared figures, in bench/support.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))

from reference_figures import median  # noqa: E402


def package_model(folder: str) -> Whisper:
    """The package's model holding the hub folder's tensors, read and renamed by the converter's
    own reader (the names the package's checkpoints use)."""
    checkpoint = read_whisper_checkpoint(folder)
    model = Whisper(ModelDimensions(**checkpoint.dims))
    model.load_state_dict(checkpoint.weights)
    return model.eval()


def samples(path: str) -> np.ndarray:
    with wave.open(path) as recording:
        if recording.getframerate() != 16000 or recording.getnchannels() != 1 or recording.getsampwidth() != 2:
            sys.exit(f"{path}: not 16 kHz mono 16-bit")
        pcm = np.frombuffer(recording.readframes(recording.getnframes()), dtype=np.int16)
    return pcm.astype(np.float32) / 32768.0


class LoopClock:
    """The decoding loop's time and steps, summed over every window it decodes."""

    def __init__(self) -> None:
        self.seconds, self.tokens = 0.0, 0
        loop = whisper.decoding.DecodingTask._main_loop

        def timed(task, audio_features, tokens):
            prompt, start = tokens.shape[-1], time.perf_counter()
            result = loop(task, audio_features, tokens)
            self.seconds += time.perf_counter() - start
            self.tokens += result[0].shape[-1] - prompt  # one model call a step
            return result

        whisper.decoding.DecodingTask._main_loop = timed


def main() -> None:
    if len(sys.argv) < 6 or sys.argv[2] not in ("float32", "int8"):
        sys.exit("usage: run_publisher.py HUB_FOLDER float32|int8 THREADS RUNS WAV...")
    folder, precision, threads, runs, paths = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5:]
    torch.set_num_threads(threads)
    model = package_model(folder)
    if precision == "int8":
        # The package's Linear only casts its weights to the input's type; torch quantizes
        # plain linear layers only.
        for module in model.modules():
            if type(module) is whisper.model.Linear:
                module.__class__ = torch.nn.Linear
        model = torch.quantization.quantize_dynamic(model, {torch.nn.Linear}, dtype=torch.qint8)
    recordings = [samples(path) for path in paths]
    audio_seconds = sum(len(r) for r in recordings) / 16000
    clock = LoopClock()
    rtfs, per_token, texts = [], [], []
    with torch.no_grad():
        for run in range(runs + 1):
            clock.seconds, clock.tokens = 0.0, 0
            start = time.perf_counter()
            texts = [whisper.transcribe(model, r, language="en", temperature=0.0, fp16=False,
                                        condition_on_previous_text=False)["text"].strip() for r in recordings]
            elapsed = time.perf_counter() - start
            if run == 0:  # warm-up
                continue
            rtfs.append(elapsed / audio_seconds)
            per_token.append(1000 * clock.seconds / max(clock.tokens, 1))
    print(f"openai-whisper {os.path.basename(folder.rstrip('/'))} {precision}: {threads} threads, "
          f"rtf median {median(rtfs):.4f} best {min(rtfs):.4f}, "
          f"ms/token median {median(per_token):.2f} best {min(per_token):.2f}, "
          f"{clock.tokens} loop steps over {audio_seconds:.1f} s, text: {texts[0][:60]}", flush=True)


if __name__ == "__main__":
    main()
