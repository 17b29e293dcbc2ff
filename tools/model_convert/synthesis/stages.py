"""The stages the Kokoro and StyleTTS2 chains share: the ALBERT phoneme encoder with its
projection to the predictor's width, and the prosody predictor; and the base of their decoder
stages, the decoder's front. Each is configured with the names of the features it reads and
writes (the two chains name them differently) and with what its chain takes of it. Inputs
come in the element types the chain passes; every stage computes in float32."""
from __future__ import annotations

from typing import Any, Dict, Optional

import torch
from torch import nn

from model_convert.synthesis.albert import Albert
from model_convert.synthesis.decoder import DecoderFront
from model_convert.synthesis.layers import Linear
from model_convert.synthesis.predictor import ProsodyPredictor
from model_convert.synthesis.source import HarmonicSource
from model_convert.weights import Weights


class AlbertStage(nn.Module):
    """ids and mask, named `ids` and `mask`, into the encoding projected to the predictor's
    width, named `projected` ([1, T, hidden], Kokoro's); where `encoded` names the encoding
    [1, T, E] too, both, the projection channels first ([1, hidden, T], StyleTTS2's). Padded
    positions, their mask 0, take no part in the real ones."""

    def __init__(self, weights: Weights, shape: Any, ids: str, mask: str, projected: str,
                 encoded: Optional[str] = None) -> None:
        super().__init__()
        self.albert = Albert(weights, "bert.", shape.albert)
        self.projection = Linear(weights, "bert_encoder.", shape.hidden, shape.albert.hidden)
        self.ids = ids
        self.mask = mask
        self.projected = projected
        self.encoded = encoded

    def forward(self, inputs: Dict[str, torch.Tensor]) -> Dict[str, torch.Tensor]:
        # Either branch is left out when scripting, as `encoded` is a string or None.
        encoded = self.albert(inputs[self.ids], inputs[self.mask])
        if self.encoded is None:
            return {self.projected: self.projection(encoded)}
        return {self.encoded: encoded, self.projected: self.projection(encoded).transpose(1, 2)}


class ProsodyStage(nn.Module):
    """Pitch and energy, two values a frame and named `f0` and `n`, from the aligned features
    named `en` and the prosody style named `style`; given a harmonic `source`, also that
    pitch's excitation named `har` (its random draws new at every call, as the publisher's are)."""

    def __init__(self, weights: Weights, shape: Any, en: str, style: str, f0: str, n: str,
                 source: Optional[HarmonicSource] = None, har: str = "") -> None:
        super().__init__()
        self.predictor = ProsodyPredictor(weights, "predictor.", shape.hidden, shape.style)
        self.source = source
        self.en = en
        self.style = style
        self.f0 = f0
        self.n = n
        self.har = har

    def forward(self, inputs: Dict[str, torch.Tensor]) -> Dict[str, torch.Tensor]:
        predicted = self.predictor(inputs[self.en].to(torch.float32), inputs[self.style].to(torch.float32))
        # Either branch is left out when scripting, as `source` is a module or None.
        if self.source is None:
            return {self.f0: predicted[0], self.n: predicted[1]}
        return {self.f0: predicted[0], self.n: predicted[1], self.har: self.source(predicted[0])}


class DecoderStageBase(nn.Module):
    """`front`, the decoder before the vocoder's upsampling, reading the aligned text features,
    the pitch and the energy named `asr`, `f0` and `n`."""

    def __init__(self, weights: Weights, shape: Any, asr: str, f0: str, n: str) -> None:
        super().__init__()
        self.front = DecoderFront(weights, "decoder.", shape.hidden, shape.style)
        self.asr = asr
        self.f0 = f0
        self.n = n
