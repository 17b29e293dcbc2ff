"""The log-mel front end ("Preprocessor") of the NVIDIA families: samples to normalized log-mel
features.

Two framings. The zero-padded one (the default) reads nothing past the valid length: the
pre-emphasized signal is zeroed from there on, the centred STFT pads with zeros and
L // hop frames are valid, so a recording padded with zeros to a whole window gives the
same valid frames as the bare recording. The reflect-padded one is the older framing some
checkpoints were validated with: pre-emphasis over the whole buffer, reflection at the
ends and L // hop + 1 valid frames."""
from __future__ import annotations

from typing import Dict

import torch
from torch import Tensor, nn

from model_convert.attributes import bind_attributes
from model_convert.contract import PARAKEET
from model_convert.nemo.config import FrontEndSettings
from model_convert.weights import Weights

NORMALIZE_EPS = 1e-5
FRAMINGS = (PARAKEET.frontEnd.zeroPadded, PARAKEET.frontEnd.reflectPadded)


class Preprocessor(nn.Module):
    def __init__(self, settings: FrontEndSettings, window: Tensor, filterbank: Tensor, zero_padded: bool) -> None:
        super().__init__()
        bind_attributes(self, settings, n_fft="n_fft", hop="hop_length", win_length="win_length", preemph="preemph",
                        mag_power="mag_power", guard="log_guard")
        self.eps = NORMALIZE_EPS
        self.zero_padded = zero_padded
        self.register_buffer("window", window.clone().float())
        self.register_buffer("filterbank", filterbank.reshape(filterbank.shape[-2], filterbank.shape[-1]).clone().float())

    def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
        audio = inputs["audio_signal"].float()
        length = inputs["audio_length"].long().reshape(-1)
        samples = audio.size(1)
        length = torch.clamp(length, min=0, max=samples)
        if self.zero_padded:
            frames_valid = torch.div(length, self.hop, rounding_mode="floor")
        else:
            frames_valid = torch.div(length, self.hop, rounding_mode="floor") + 1
        if self.zero_padded:
            # Nothing past the longest valid length is read, so it is not computed either: a
            # padded window then runs the very operations, on the very shapes, of the bare
            # recording, and its valid frames come out bit for bit the same.
            audio = audio[:, :int(torch.clamp(length.max(), min=1).item())]
        if self.preemph != 0.0:
            audio = torch.cat([audio[:, :1], audio[:, 1:] - self.preemph * audio[:, :-1]], dim=1)
        if self.zero_padded:
            inside = torch.arange(audio.size(1)).unsqueeze(0) < length.unsqueeze(1)
            audio = torch.where(inside, audio, torch.zeros_like(audio))
        spectrum = torch.stft(audio, self.n_fft, hop_length=self.hop, win_length=self.win_length,
                              window=self.window, center=True,
                              pad_mode="constant" if self.zero_padded else "reflect", normalized=False,
                              onesided=True, return_complex=True)
        magnitude = torch.sqrt(spectrum.real.pow(2) + spectrum.imag.pow(2))
        if self.mag_power != 1.0:
            magnitude = magnitude.pow(self.mag_power)
        mel = torch.log(torch.matmul(self.filterbank, magnitude) + self.guard)
        frames = mel.size(2)
        frames_valid = torch.clamp(frames_valid, max=frames)
        valid = (torch.arange(frames).unsqueeze(0) < frames_valid.unsqueeze(1)).unsqueeze(1)
        count = frames_valid.to(mel.dtype).reshape(-1, 1, 1)
        mean = torch.where(valid, mel, torch.zeros_like(mel)).sum(2, keepdim=True) / count
        centred = torch.where(valid, mel - mean, torch.zeros_like(mel))
        std = torch.sqrt(centred.pow(2).sum(2, keepdim=True) / (count - 1.0))
        std = torch.nan_to_num(std, nan=0.0, posinf=0.0) + self.eps
        normalized = torch.where(valid, (mel - mean) / std, torch.zeros_like(mel))
        # As many frames as the whole buffer has, those left out being padding (zero).
        normalized = nn.functional.pad(normalized, [0, samples // self.hop + 1 - frames])
        return {"mel": normalized, "mel_length": frames_valid.int()}


def build_preprocessor(settings: FrontEndSettings, weights: Weights,
                       framing: str = PARAKEET.frontEnd.zeroPadded) -> Preprocessor:
    if framing not in FRAMINGS:
        raise ValueError(f"front-end framing {framing!r}")
    window = weights.get("preprocessor.featurizer.window", [settings.win_length])
    filterbank = weights.get("preprocessor.featurizer.fb", [1, settings.mel_bands, settings.n_fft // 2 + 1])
    return Preprocessor(settings, window, filterbank, framing == PARAKEET.frontEnd.zeroPadded).eval()
