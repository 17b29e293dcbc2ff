"""The CTC head of a checkpoint: a 1x1 convolution from the encoder's width to the vocabulary
plus the blank. Its key is not taken on trust: the tensor is found by its role and shape (a
rank-3 [classes, width, 1] weight with a [classes] bias, under a prefix naming a decoder or a
CTC part), and anything but exactly one such pair is refused."""
from __future__ import annotations

from dataclasses import dataclass
from typing import List

import torch

from model_convert.errors import ShapeMismatch, UnsupportedModel
from model_convert.weights import Weights


@dataclass
class CtcHead:
    weight_key: str
    bias_key: str
    classes: int  # the vocabulary and the blank, which is the last class


def _under_decoder_or_ctc(key: str) -> bool:
    parts = key.lower().split(".")[:-1]
    return any("decoder" in part or part.startswith("ctc") for part in parts)


def candidates(weights: Weights, width: int) -> List[CtcHead]:
    found = []
    for key in sorted(weights.keys()):
        if not key.endswith(".weight") or not _under_decoder_or_ctc(key):
            continue
        shape = weights.shape(key)
        if len(shape) != 3 or shape[1] != width or shape[2] != 1:
            continue
        bias = key[: -len("weight")] + "bias"
        if weights.has(bias) and weights.shape(bias) == [shape[0]]:
            found.append(CtcHead(key, bias, int(shape[0])))
    return found


def find_head(weights: Weights, width: int, vocab_size: int) -> CtcHead:
    """The one head over `width` encoder channels; its classes must be the tokenizer's
    `vocab_size` pieces and the blank."""
    found = candidates(weights, width)
    if not found:
        raise UnsupportedModel(
            f"no CTC head: no rank-3 [classes, {width}, 1] weight with its bias under a decoder or CTC prefix")
    if len(found) > 1:
        raise UnsupportedModel("more than one CTC head candidate: " + ", ".join(h.weight_key for h in found))
    head = found[0]
    if head.classes != vocab_size + 1:
        raise ShapeMismatch(head.weight_key, [vocab_size + 1, width, 1], weights.shape(head.weight_key))
    return head


class CtcLogits(torch.nn.Module):
    """Encoder frames [1, width, T] into raw class logits [1, T, classes]."""

    def __init__(self, head: CtcHead, width: int, weights: Weights) -> None:
        super().__init__()
        self.conv = torch.nn.Conv1d(width, head.classes, 1)
        with torch.no_grad():
            self.conv.weight.copy_(weights.get(head.weight_key, [head.classes, width, 1]).float())
            self.conv.bias.copy_(weights.get(head.bias_key, [head.classes]).float())

    def forward(self, frames: torch.Tensor) -> torch.Tensor:
        return self.conv(frames).transpose(1, 2).contiguous()
