"""The FunASR front end as our pipeline calls it: samples already scaled to ±32768 (the
recognizers multiply before the preprocessor, so it must not scale again), Kaldi log-mel
filter banks without dither and without mean removal, low-frame-rate stacking (each output
frame is `stack` neighbouring filter-bank frames, the edges repeated, every `skip` frames) and
CMVN from the model's am.mvn."""
from __future__ import annotations

from typing import Any, Dict

import numpy
import torch

from model_convert.funasr.files import expect
from model_convert.kaldi_fbank import HAMMING, KaldiFbank

MEL_BINS = 80


def check_front_end(config: Dict[str, Any], stack: int, skip: int) -> None:
    """The configured front end must be the one this preprocessor computes. Dither is left
    out on purpose: noise has no place in a converted model (the released Paraformer and
    SenseVoice configs omit it, and the publisher's default would add it)."""
    expect(config, "", {"frontend": "WavFrontend"})
    expect(config, "frontend_conf", {"fs": 16000, "window": HAMMING, "n_mels": MEL_BINS, "frame_length": 25,
                                     "frame_shift": 10, "lfr_m": stack, "lfr_n": skip})


class LowFrameRate(torch.nn.Module):
    """[T, bins] into [ceil(T / skip), stack · bins]: output frame i joins filter-bank frames
    skip·i + j − (stack − 1)/2 for j = 0 … stack − 1, clamped into 0 … T − 1."""

    def __init__(self, stack: int, skip: int) -> None:
        super().__init__()
        self.stack, self.skip, self.left = stack, skip, (stack - 1) // 2

    def forward(self, frames: torch.Tensor) -> torch.Tensor:
        count = frames.size(0)
        outputs = (count + self.skip - 1) // self.skip
        if outputs == 0:
            return frames.new_zeros(0, self.stack * frames.size(1))
        rows = torch.arange(outputs).unsqueeze(1) * self.skip + torch.arange(self.stack).unsqueeze(0) - self.left
        picked = frames[rows.clamp(0, count - 1).reshape(-1)]
        return picked.reshape(outputs, self.stack * frames.size(1))


class WavFrontend(torch.nn.Module):
    """[1, samples] (±32768) into [1, frames, stack · 80]."""

    def __init__(self, stack: int, skip: int, shift: numpy.ndarray, scale: numpy.ndarray) -> None:
        super().__init__()
        self.fbank = KaldiFbank(HAMMING, MEL_BINS, scale=1.0, remove_mean=False)
        self.lfr = LowFrameRate(stack, skip)
        self.register_buffer("shift", torch.from_numpy(shift))
        self.register_buffer("scale", torch.from_numpy(scale))

    def forward(self, waveform: torch.Tensor) -> torch.Tensor:
        frames = self.fbank(waveform.to(torch.float32).reshape(1, -1))[0]
        return ((self.lfr(frames) + self.shift) * self.scale).unsqueeze(0)


class Preprocessor(torch.nn.Module):
    """The preprocessor model: {waveform: [1, samples]} into {features: [1, frames, width]}."""

    def __init__(self, frontend: WavFrontend, waveform: str, features: str) -> None:
        super().__init__()
        self.frontend = frontend
        self.waveform = waveform
        self.features = features

    def forward(self, inputs: Dict[str, torch.Tensor]) -> Dict[str, torch.Tensor]:
        return {self.features: self.frontend(inputs[self.waveform])}
