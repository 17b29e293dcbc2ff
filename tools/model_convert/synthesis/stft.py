"""The short-time Fourier transform and its inverse as fixed real-valued convolutions (the
periodic Hann window, centred frames with reflected edges): the same numbers as the complex
transforms the publishers call, in operators every runtime of ours has."""
from __future__ import annotations

import math
from typing import List

import torch
from torch import nn
from torch.nn import functional


def periodic_hann(length: int) -> torch.Tensor:
    t = torch.arange(length, dtype=torch.float64)
    return 0.5 - 0.5 * torch.cos(2 * math.pi * t / length)


def _angles(n_fft: int) -> torch.Tensor:
    bins = n_fft // 2 + 1
    return 2 * math.pi * torch.arange(bins, dtype=torch.float64)[:, None] * torch.arange(n_fft, dtype=torch.float64)[None, :] / n_fft


class Stft(nn.Module):
    """Signal [1, L] into magnitude and phase [1, n_fft / 2 + 1, 1 + L / hop]; n_fft even."""

    def __init__(self, n_fft: int, hop: int) -> None:
        super().__init__()
        window = periodic_hann(n_fft)
        angles = _angles(n_fft)
        basis = torch.cat([torch.cos(angles) * window, -torch.sin(angles) * window]).unsqueeze(1)
        self.register_buffer("basis", basis.to(torch.float32))
        self.n_fft = n_fft
        self.hop = hop
        self.bins = n_fft // 2 + 1

    def forward(self, x: torch.Tensor) -> List[torch.Tensor]:
        padded = functional.pad(x.unsqueeze(1), [self.n_fft // 2, self.n_fft // 2], mode="reflect")
        spectrum = functional.conv1d(padded, self.basis, stride=self.hop)
        real = spectrum[:, :self.bins]
        # The first and last bins of a real signal's transform have no imaginary part: a
        # positive zero there, as the complex transform gives, so that a negative real part
        # has the phase +π (a sum of negative zeros would make it −π).
        zero = torch.zeros_like(real[:, :1])
        imaginary = torch.cat([zero, spectrum[:, self.bins + 1:2 * self.bins - 1], zero], dim=1)
        return [torch.sqrt(real * real + imaginary * imaginary), torch.atan2(imaginary, real)]


class Istft(nn.Module):
    """Magnitude and phase [1, n_fft / 2 + 1, frames] into the signal [1, hop · (frames − 1)]:
    each frame's inverse transform windowed, overlapped and added, divided by the summed
    squared window, the centring padding cut off."""

    def __init__(self, n_fft: int, hop: int) -> None:
        super().__init__()
        window = periodic_hann(n_fft)
        angles = _angles(n_fft)
        weight = torch.full((n_fft // 2 + 1, 1), 2.0, dtype=torch.float64)
        weight[0] = 1.0
        sine = torch.sin(angles)
        if n_fft % 2 == 0:
            weight[-1] = 1.0
            sine[-1] = 0.0
        sine[0] = 0.0
        basis = torch.cat([weight * torch.cos(angles), -weight * sine]) * window / n_fft
        self.register_buffer("basis", basis.unsqueeze(1).to(torch.float32))
        self.register_buffer("window_squared", (window * window).reshape(1, 1, n_fft).to(torch.float32))
        self.n_fft = n_fft
        self.hop = hop

    def forward(self, magnitude: torch.Tensor, phase: torch.Tensor) -> torch.Tensor:
        frames = magnitude.shape[2]
        spectrum = torch.cat([magnitude * torch.cos(phase), magnitude * torch.sin(phase)], dim=1)
        signal = functional.conv_transpose1d(spectrum, self.basis, stride=self.hop)
        envelope = functional.conv_transpose1d(torch.ones(1, 1, frames, dtype=signal.dtype), self.window_squared,
                                               stride=self.hop)
        start = self.n_fft // 2
        length = self.hop * (frames - 1)
        return (signal[:, 0, start:start + length] / envelope[:, 0, start:start + length])
