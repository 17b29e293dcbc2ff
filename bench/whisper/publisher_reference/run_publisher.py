"""Times OpenAI's own Whisper package (PyPI's openai-whisper, on the system's torch, CPU) on a
model-hub folder's weights and the given recordings, in the form of
bench_whisper_real_speech: the hub's safetensors are renamed into the module names the
package's model holds (the same tensors, nothing recomputed), then every recording is
transcribed RUNS times greedily (temperature 0, no fallback, English), each run timed from
the samples to the text. Prints the median and best of the runs' real-time factor (all
recordings' time over their audio) and of the decoding loop's time per token, the tokens of a
run and the first recording's text. With `int8` every linear layer is dynamically quantized to
int8 by torch, as the converter quantizes ours. Run by the interpreter of the environment
compare_publisher.sh makes.

    python run_publisher.py HUB_FOLDER float32|int8 THREADS RUNS WAV...
"""
import json
import os
import re
import sys
import time
import wave

import numpy as np
import torch
import whisper
import whisper.decoding
from safetensors.torch import load_file
from whisper.model import ModelDimensions, Whisper

# Hub names to the package's, applied in order to every key.
RENAMES = [
    (r"^model\.", ""),
    (r"^encoder\.embed_positions\.weight$", "encoder.positional_embedding"),
    (r"^decoder\.embed_positions\.weight$", "decoder.positional_embedding"),
    (r"^decoder\.embed_tokens\.", "decoder.token_embedding."),
    (r"^encoder\.layer_norm\.", "encoder.ln_post."),
    (r"^decoder\.layer_norm\.", "decoder.ln."),
    (r"\.layers\.", ".blocks."),
    (r"\.self_attn_layer_norm\.", ".attn_ln."),
    (r"\.encoder_attn_layer_norm\.", ".cross_attn_ln."),
    (r"\.final_layer_norm\.", ".mlp_ln."),
    (r"\.self_attn\.", ".attn."),
    (r"\.encoder_attn\.", ".cross_attn."),
    (r"\.q_proj\.", ".query."),
    (r"\.k_proj\.", ".key."),
    (r"\.v_proj\.", ".value."),
    (r"\.out_proj\.", ".out."),
    (r"\.fc1\.", ".mlp.0."),
    (r"\.fc2\.", ".mlp.2."),
]


def package_model(folder: str) -> Whisper:
    with open(os.path.join(folder, "config.json")) as description:
        config = json.load(description)
    dims = ModelDimensions(
        n_mels=config["num_mel_bins"], n_audio_ctx=config["max_source_positions"],
        n_audio_state=config["d_model"], n_audio_head=config["encoder_attention_heads"],
        n_audio_layer=config["encoder_layers"], n_vocab=config["vocab_size"],
        n_text_ctx=config["max_target_positions"], n_text_state=config["d_model"],
        n_text_head=config["decoder_attention_heads"], n_text_layer=config["decoder_layers"])
    state = {}
    for key, tensor in load_file(os.path.join(folder, "model.safetensors")).items():
        if key == "proj_out.weight":  # tied to the token embedding
            continue
        for pattern, replacement in RENAMES:
            key = re.sub(pattern, replacement, key)
        state[key] = tensor.float()
    model = Whisper(dims)
    model.load_state_dict(state)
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
    rtfs.sort()
    per_token.sort()
    print(f"openai-whisper {os.path.basename(folder.rstrip('/'))} {precision}: {threads} threads, "
          f"rtf median {rtfs[len(rtfs) // 2]:.4f} best {rtfs[0]:.4f}, "
          f"ms/token median {per_token[len(per_token) // 2]:.2f} best {per_token[0]:.2f}, "
          f"{clock.tokens} loop steps over {audio_seconds:.1f} s, text: {texts[0][:60]}", flush=True)


if __name__ == "__main__":
    main()
