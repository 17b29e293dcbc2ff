"""What the Kokoro and StyleTTS2 stages build alike: the ALBERT phoneme encoder with its
projection to the predictor's width, the prosody predictor and the decoder's front, each with
the names of the inputs it reads (the two chains name their features differently). Only construction is
shared: each chain's stage keeps its own forward."""
from __future__ import annotations

from typing import Any

from torch import nn

from model_convert.synthesis.albert import Albert
from model_convert.synthesis.decoder import DecoderFront
from model_convert.synthesis.layers import Linear
from model_convert.synthesis.predictor import ProsodyPredictor
from model_convert.weights import Weights


class AlbertStageBase(nn.Module):
    """`albert` and `projection`, reading the ids and the attention mask named `ids` and `mask`."""

    def __init__(self, weights: Weights, shape: Any, ids: str, mask: str) -> None:
        super().__init__()
        self.albert = Albert(weights, "bert.", shape.albert)
        self.projection = Linear(weights, "bert_encoder.", shape.hidden, shape.albert.hidden)
        self.ids = ids
        self.mask = mask


class ProsodyStageBase(nn.Module):
    """`predictor`, reading the aligned features named `en` and the prosody style named `style`."""

    def __init__(self, weights: Weights, shape: Any, en: str, style: str) -> None:
        super().__init__()
        self.predictor = ProsodyPredictor(weights, "predictor.", shape.hidden, shape.style)
        self.en = en
        self.style = style


class DecoderStageBase(nn.Module):
    """`front`, the decoder before the vocoder's upsampling, reading the aligned text features,
    the pitch and the energy named `asr`, `f0` and `n`."""

    def __init__(self, weights: Weights, shape: Any, asr: str, f0: str, n: str) -> None:
        super().__init__()
        self.front = DecoderFront(weights, "decoder.", shape.hidden, shape.style)
        self.asr = asr
        self.f0 = f0
        self.n = n
