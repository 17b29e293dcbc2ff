"""Which layout of the fixed position table Canary 1B v2's decoder was trained with, read from
the weights themselves: the converter's rebuilt networks run in torch on real and synthesized
speech with the table laid out either way, and for each the mean token log-probability of the
greedy output, that of the reference transcript (teacher-forced after the prompt), and the word
error rate are reported. The layout the weights were trained with scores the reference higher.

    position_layouts.py FOLDER [--set DIR] [--clips N] [--int8 encoder,decoder] [--threads T]

FOLDER is the model hub's folder form of the checkpoint (config.json, model.safetensors,
tokenizer.json, processor_config.json). The five LibriVox passages of Debian's
pocketsphinx-testdata are always read; --set adds N clips spread evenly over a synthesized set (a
manifest.tsv of clip and sentence, and clips/<clip>.wav at 16 kHz). Each clip whose greedy
texts differ between the layouts is printed with both. --int8 quantizes the stages named as the
converter's int8 set does, so that what int8 costs can be told apart stage by stage.
"""
from __future__ import annotations

import argparse
import gc
import json
import math
import os
import re
import sys
import wave
from typing import Dict, List, Sequence, Tuple

import torch

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path[:0] = [os.path.join(ROOT, "tools"), os.path.join(ROOT, "bench", "support")]

from model_convert.canary.config import BUFFER, WINDOW_SAMPLES, read_settings  # noqa: E402
from model_convert.canary.hub_folder import positions_table, read_hub_checkpoint  # noqa: E402
from model_convert.canary.network import (AudioEncoder, Preprocessor, build_decoder, build_projection,  # noqa: E402
                                          quantize_decoder)
from model_convert.canary.vocabulary import prompt_ids  # noqa: E402
from model_convert.nemo.fastconformer import build_encoder, quantize_encoder  # noqa: E402
from model_convert.nemo.frontend import build_preprocessor  # noqa: E402
from model_convert.weights import Weights  # noqa: E402
from word_distance import word_distance  # noqa: E402

LIBRIVOX = "/usr/share/pocketsphinx/test/data/librivox"
# The passages as the English prompt asks for them, with capitals and punctuation, so that the
# teacher-forced score is of text the model is meant to write.
PASSAGES = {
    "sense_and_sensibility_01_austen_64kb-0870": "And Mr. John Dashwood had then leisure to consider how much "
                                                 "there might be prudently in his power to do for them.",
    "sense_and_sensibility_01_austen_64kb-0880": "He was not an ill-disposed young man,",
    "sense_and_sensibility_01_austen_64kb-0890": "unless to be rather cold-hearted and rather selfish is to be "
                                                 "ill-disposed.",
    "sense_and_sensibility_01_austen_64kb-0920": "Had he married a more amiable woman, he might have been made "
                                                 "still more respectable than he was.",
    "sense_and_sensibility_01_austen_64kb-0930": "He might even have been made amiable himself.",
}
# The plain transcripts the word error rate is counted against (the reader's slip kept).
LIBRIVOX_WORDS = {
    "sense_and_sensibility_01_austen_64kb-0870": "and mister john dashwood had then leisure to consider how much "
                                                 "there might be prudently in his power to do for them",
    "sense_and_sensibility_01_austen_64kb-0880": "he was not an ill disposed young man",
    "sense_and_sensibility_01_austen_64kb-0890": "unless to be rather cold hearted and rather selfish is to be ill "
                                                 "disposed",
    "sense_and_sensibility_01_austen_64kb-0920": "had he married a more a amiable woman he might have been made still "
                                                 "more respectable than he was",
    "sense_and_sensibility_01_austen_64kb-0930": "he might even have been made amiable himself",
}
LAYOUTS = ("interleaved", "halves")


def table(layout: str, rows: int, width: int) -> torch.Tensor:
    """The converter's table (all sines, then all cosines), or the same values interleaved:
    sine in the even columns, cosine in the odd."""
    halves = positions_table(rows, width)
    if layout == "halves":
        return halves
    return torch.stack([halves[:, :width // 2], halves[:, width // 2:]], dim=2).reshape(rows, width)


class Bpe:
    """tokenizer.json's byte-pair merges over words marked with U+2581, for the references."""

    def __init__(self, path: str) -> None:
        with open(path, encoding="utf-8") as f:
            model = json.load(f)["model"]
        self.vocab: Dict[str, int] = model["vocab"]
        self.ranks = {tuple(pair if isinstance(pair, list) else pair.split(" ")): rank
                      for rank, pair in enumerate(model["merges"])}
        self.pieces = {index: piece for piece, index in self.vocab.items()}

    def encode(self, text: str) -> List[int]:
        ids: List[int] = []
        for word in text.split():
            parts = list("\u2581" + word)
            while len(parts) > 1:
                pairs = [(self.ranks.get((a, b), math.inf), i) for i, (a, b) in enumerate(zip(parts, parts[1:]))]
                rank, i = min(pairs)
                if rank == math.inf:
                    break
                parts[i:i + 2] = [parts[i] + parts[i + 1]]
            for part in parts:
                if part not in self.vocab:
                    raise ValueError(f"no piece for {part!r} in {word!r}")
                ids.append(self.vocab[part])
        return ids

    def decode(self, ids: Sequence[int]) -> str:
        text = "".join(self.pieces.get(i, "") for i in ids).replace("\u2581", " ")
        return re.sub(r"<\|[^|]*\|>", "", text).strip()


def words(text: str) -> List[str]:
    return re.sub(r"[^a-z0-9' ]+", " ", text.lower().replace("-", " ")).split()


def word_errors(reference: str, heard: str) -> Tuple[int, int]:
    ref = words(reference)
    return word_distance(ref, words(heard)), len(ref)


def samples(path: str) -> torch.Tensor:
    with wave.open(path) as f:
        if f.getframerate() != 16000 or f.getnchannels() != 1 or f.getsampwidth() != 2:
            raise ValueError(f"{path} is not 16 kHz mono 16-bit")
        data = f.readframes(f.getnframes())
    return torch.frombuffer(bytearray(data), dtype=torch.int16).float() / 32768.0


class Canary:
    """The decoder and output layer; the encoder is built only while frames are missing from
    the cache, and dropped before the decoder is built, so that the float32 model is never held
    whole."""

    def __init__(self, folder: str, int8: Sequence[str], cache: str) -> None:
        self.folder, self.int8, self.cache = folder, int8, cache
        self._checkpoint()
        self.rows, self.width = self.settings.positions, self.settings.encoder.d_model
        ids = prompt_ids(self.pieces, folder)
        self.prompt, self.end = ids.prompt, ids.end
        self.encoder = self.preprocessor = self.decoder = None

    def _checkpoint(self) -> Weights:
        checkpoint = read_hub_checkpoint(self.folder)
        weights = Weights(checkpoint.weights)
        self.settings, self.pieces = read_settings(checkpoint.config, weights), checkpoint.pieces
        return weights

    def encode(self, name: str, path: str) -> Tuple[torch.Tensor, torch.Tensor]:
        stored = os.path.join(self.cache, f"{name}-{'int8' if 'encoder' in self.int8 else 'float32'}.pt")
        if os.path.exists(stored):
            return self._valid(*torch.load(stored))
        if self.encoder is None:
            weights = self._checkpoint()
            self.preprocessor = Preprocessor(build_preprocessor(self.settings.front_end, weights)).eval()
            encoder = build_encoder(self.settings.encoder, weights)
            if "encoder" in self.int8:
                encoder = quantize_encoder(encoder, inplace=True)
            self.encoder = AudioEncoder(encoder).eval()
        audio = samples(path)
        count = min(audio.numel(), WINDOW_SAMPLES)
        signal = torch.zeros(1, WINDOW_SAMPLES)
        signal[0, :count] = audio[:count]
        mel = self.preprocessor({"audio_signal": signal, "audio_length": torch.tensor([count], dtype=torch.int32)})
        out = self.encoder({"features": mel["processed"], "features_length": mel["processed_length"].int()})
        frames = out["encoder"]
        valid = int(out["encoder_length"].reshape(-1)[0].clamp(1, frames.size(1)))
        mask = torch.zeros(1, frames.size(1))
        mask[0, :valid] = 1
        torch.save((frames, mask), stored)
        return self._valid(frames, mask)

    @staticmethod
    def _valid(frames: torch.Tensor, mask: torch.Tensor) -> Tuple[torch.Tensor, torch.Tensor]:
        """The valid frames alone: the masked ones weigh exactly nothing in the decoder's
        attention, and leaving them out spares most of its work on a short clip."""
        valid = int(mask.sum())
        return frames[:, :valid].contiguous(), mask[:, :valid].contiguous()

    def build_decoder(self) -> None:
        self.encoder = self.preprocessor = None
        gc.collect()
        weights = self._checkpoint()
        self.decoder = build_decoder(self.settings, weights)
        self.projection = build_projection(self.settings, weights)
        if "decoder" in self.int8:
            self.decoder = quantize_decoder(self.decoder)

    def log_probs(self, ids: List[int], frames: torch.Tensor, mask: torch.Tensor) -> torch.Tensor:
        """The next token's log-probabilities after each position of `ids` [len(ids), vocab]."""
        buffer = torch.tensor([ids], dtype=torch.int32)
        hidden = self.decoder({"input_ids": buffer, "decoder_mask": torch.ones(1, len(ids)),
                               "encoder_embeddings": frames, "encoder_mask": mask})["decoder"][0]
        return torch.log_softmax(self.projection({"hidden": hidden})["logits"], dim=-1)

    def greedy(self, frames: torch.Tensor, mask: torch.Tensor) -> Tuple[List[int], List[float]]:
        """Tokens up to the end token (which is scored but not kept), as the recognizer decodes."""
        ids, scores = list(self.prompt), []
        while len(ids) < BUFFER:
            last = self.log_probs(ids, frames, mask)[-1]
            token = int(torch.argmax(last))
            scores.append(float(last[token]))
            if token == self.end:
                break
            ids.append(token)
        return ids[len(self.prompt):], scores

    def forced(self, reference: List[int], frames: torch.Tensor, mask: torch.Tensor) -> List[float]:
        ids = list(self.prompt) + reference
        scores = self.log_probs(ids, frames, mask)[len(self.prompt) - 1:]
        return [float(scores[i, token]) for i, token in enumerate(reference + [self.end])]


def recordings(set_dir: str | None, clips: int) -> List[Tuple[str, str, str, str]]:
    """(name, wav, written reference, plain reference) of every recording read."""
    out = [(name, os.path.join(LIBRIVOX, name + ".wav"), PASSAGES[name], LIBRIVOX_WORDS[name]) for name in PASSAGES]
    if set_dir:
        with open(os.path.join(set_dir, "manifest.tsv"), encoding="utf-8") as f:
            rows = [line.rstrip("\n").split("\t") for line in f][1:]
        for row in rows[::max(1, len(rows) // clips)][:clips] if clips else []:
            out.append((row[0], os.path.join(set_dir, "clips", row[0] + ".wav"), row[-1], row[-1]))
    return out


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("folder")
    parser.add_argument("--set", dest="set_dir")
    parser.add_argument("--clips", type=int, default=100)
    parser.add_argument("--int8", default="", help="the stages in int8: encoder, decoder or both")
    parser.add_argument("--layouts", default=",".join(LAYOUTS), help="the layouts to decode with")
    parser.add_argument("--frames", default=".", help="where encoder frames are kept between runs")
    parser.add_argument("--threads", type=int, default=4)
    args = parser.parse_args()
    int8 = [stage for stage in args.int8.split(",") if stage]
    layouts = [layout for layout in args.layouts.split(",") if layout]
    if set(int8) - {"encoder", "decoder"} or not layouts or set(layouts) - set(LAYOUTS):
        parser.error("--int8 names encoder, decoder or both; --layouts one or both of " + ", ".join(LAYOUTS))
    torch.set_num_threads(args.threads)
    bpe = Bpe(os.path.join(args.folder, "tokenizer.json"))
    read = recordings(args.set_dir, args.clips)
    with torch.no_grad():
        canary = Canary(args.folder, int8, args.frames)
        encoded = {name: canary.encode(name, path) for name, path, _, _ in read}
        canary.build_decoder()
        tables = {layout: table(layout, canary.rows, canary.width) for layout in layouts}
        totals = {(group, layout): {"greedy": [], "forced": [], "errors": 0, "words": 0, "loops": 0}
                  for group in ("librivox", "set") for layout in layouts}
        differing = {"librivox": 0, "set": 0}
        for name, _, written, plain in read:
            group = "librivox" if name in PASSAGES else "set"
            frames, mask = encoded[name]
            reference = bpe.encode(written)
            texts = {}
            for layout in layouts:
                canary.decoder.pos_enc.copy_(tables[layout])
                tokens, greedy = canary.greedy(frames, mask)
                total = totals[group, layout]
                total["greedy"] += greedy
                total["forced"] += canary.forced(reference, frames, mask)
                texts[layout] = bpe.decode(tokens)
                errors, count = word_errors(plain, texts[layout])
                total["errors"] += errors
                total["words"] += count
                # Unended, or half as long again as what was said: a loop.
                total["loops"] += len(canary.prompt) + len(tokens) >= BUFFER or \
                    len(words(texts[layout])) > 1.5 * len(words(plain)) + 2
            differ = len(set(texts.values())) > 1
            differing[group] += differ
            print(f"{name}{' differs' if differ else ''}: " + " | ".join(f'{layout} "{text}"'
                                                                       for layout, text in texts.items()), flush=True)
        print(f"\nint8: {', '.join(int8) or 'none'}; mean token log-probability of the greedy output and of the "
              "reference (teacher-forced), word errors")
        print(f"{'recordings':<10} {'layout':<12} {'greedy':>8} {'forced':>8} {'WER':>14} {'loops':>6} {'differ':>7}")
        for (group, layout), total in totals.items():
            if not total["words"]:
                continue
            wer = f"{total['errors']}/{total['words']} {100.0 * total['errors'] / total['words']:.1f}%"
            print(f"{group:<10} {layout:<12} {mean(total['greedy']):8.4f} {mean(total['forced']):8.4f} {wer:>14} "
                  f"{total['loops']:6d} {differing[group]:7d}")


def mean(values: Sequence[float]) -> float:
    return sum(values) / len(values)


if __name__ == "__main__":
    main()
