"""The word error rate of Parakeet encoders of several converted sets on the same recordings,
and how many texts each gives that differ from the first set's: every set's encoder is run
with the first set's preprocessor, decoder and joint (greedy token-and-duration decoding), so
only the encoders differ. Scored as the project's tests score (lower case, split on
punctuation and hyphens, numbers as words). Runs the TorchScript files under the tensor
library's own int8 kernels, which quantize as the runtime does.

    python3 bench/parakeet/int8_set_wer.py --set float32=DIR --set int8=DIR ... \
        (--manifest manifest.tsv [--every N] | --pocketsphinx)

DIR is a set folder (parakeet-tdt-0.6b-v3 with Encoder.mlmodelc and the others)."""
from __future__ import annotations

import argparse
import json
import os
import re
import sys
import wave
from typing import Dict, List, Tuple

import numpy
import torch

# The real-speech scripts' shared scoring, in bench/support.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

from word_distance import scored_words, word_distance  # noqa: E402

POCKETSPHINX = "/usr/share/pocketsphinx/test/data"
MAX_SYMBOLS_PER_FRAME = 10


def word_errors(reference: str, heard: str) -> Tuple[int, int]:
    ref = scored_words(reference)
    return word_distance(ref, scored_words(heard)), len(ref)


def read_wav(path: str) -> torch.Tensor:
    with wave.open(path, "rb") as file:
        samples = numpy.frombuffer(file.readframes(file.getnframes()), dtype="<i2")
    return torch.from_numpy(samples.astype(numpy.float32) / 32768.0)


def recordings(arguments) -> List[Tuple[str, str]]:
    if arguments.pocketsphinx:
        found = []
        for folder, listing in (("librivox", "transcription"), ("cards", "cards.transcription")):
            with open(os.path.join(POCKETSPHINX, folder, listing), encoding="utf-8") as f:
                for line in f:
                    match = re.match(r"\s*(?:<s>)?(.*?)(?:</s>)?\s*\((\S+)\)\s*$", line)
                    if match:
                        name = os.path.basename(match.group(2))
                        found.append((os.path.join(POCKETSPHINX, folder, name + ".wav"), match.group(1)))
        return [(path, text) for path, text in found if os.path.exists(path)]
    folder = os.path.dirname(os.path.abspath(arguments.manifest))
    with open(arguments.manifest, encoding="utf-8") as f:
        rows = [line.rstrip("\n").split("\t") for line in f][1:]
    return [(os.path.join(folder, "clips", row[0] + ".wav"), row[4]) for row in rows[:: arguments.every]]


class Recognizer:
    def __init__(self, folder: str) -> None:
        def load(name: str):
            return torch.jit.load(os.path.join(folder, name, "model.pt"))

        self.preprocessor, self.decoder, self.joint = (load("Preprocessor.mlmodelc"), load("Decoder.mlmodelc"),
                                                       load("JointDecisionv3.mlmodelc"))
        with open(os.path.join(folder, "JointDecisionv3.mlmodelc", "model.json"), encoding="utf-8") as f:
            self.durations = [int(d) for d in json.load(f)["metadata"]["durations"].split(",")]
        with open(os.path.join(folder, "parakeet_vocab.json"), encoding="utf-8") as f:
            self.pieces = {int(k): v for k, v in json.load(f).items()}
        self.blank = len(self.pieces)

    def features(self, audio: torch.Tensor) -> Dict[str, torch.Tensor]:
        return self.preprocessor({"audio_signal": audio[None],
                                  "audio_length": torch.tensor([audio.numel()], dtype=torch.int32)})

    def step(self, token: int, state):
        out = self.decoder({"targets": torch.tensor([[token]], dtype=torch.int32),
                            "target_length": torch.tensor([1], dtype=torch.int32), "h_in": state[0],
                            "c_in": state[1]})
        return out["decoder"], (out["h_out"], out["c_out"])

    def decode(self, encoded: Dict[str, torch.Tensor]) -> str:
        frames, count = encoded["encoder"], int(encoded["encoder_length"])
        state = (torch.zeros(2, 1, 640), torch.zeros(2, 1, 640))
        prediction, state = self.step(self.blank, state)
        tokens: List[int] = []
        t, symbols = 0, 0
        while t < count:
            decision = self.joint({"encoder_step": frames[:, :, t:t + 1].contiguous(), "decoder_step": prediction})
            token, skip = int(decision["token_id"]), self.durations[int(decision["duration"])]
            if token != self.blank:
                tokens.append(token)
                prediction, state = self.step(token, state)
                symbols += 1
            if skip == 0 and (token == self.blank or symbols >= MAX_SYMBOLS_PER_FRAME):
                skip = 1
            if skip > 0:
                symbols = 0
            t += skip
        return "".join(self.pieces[k] for k in tokens).replace("\u2581", " ").strip()


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--set", action="append", required=True, help="NAME=FOLDER; the first is the baseline")
    parser.add_argument("--manifest")
    parser.add_argument("--every", type=int, default=1)
    parser.add_argument("--pocketsphinx", action="store_true")
    arguments = parser.parse_args()
    if not arguments.pocketsphinx and not arguments.manifest:
        parser.error("--manifest or --pocketsphinx")
    torch.set_num_threads(4)
    sets = [entry.split("=", 1) for entry in arguments.set]
    shared = Recognizer(sets[0][1])
    encoders = [(name, torch.jit.load(os.path.join(folder, "Encoder.mlmodelc", "model.pt"))) for name, folder in sets]
    for _, encoder in encoders:
        encoder.prepare_constants()
    totals = {name: [0, 0, 0] for name, _ in sets}  # errors, words, texts unlike the first set's
    for path, reference in recordings(arguments):
        with torch.no_grad():
            features = shared.features(read_wav(path))
            texts = [(name, shared.decode(encoder(features))) for name, encoder in encoders]
        for name, text in texts:
            errors, words = word_errors(reference, text)
            totals[name][0] += errors
            totals[name][1] += words
            totals[name][2] += text != texts[0][1]
            if text != texts[0][1]:
                print(f"{os.path.basename(path)} {name}: {text!r} (first set: {texts[0][1]!r})", file=sys.stderr)
    for name, (errors, words, unlike) in totals.items():
        print(f"{name}: WER {100 * errors / max(words, 1):.2f} % ({errors} of {words} words), "
              f"{unlike} texts unlike {sets[0][0]}'s")


if __name__ == "__main__":
    main()
