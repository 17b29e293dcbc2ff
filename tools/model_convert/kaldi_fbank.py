"""Kaldi-style log-mel filter-bank features, as the speaker-embedding publishers compute them
before their networks: 25 ms frames every 10 ms cut only where whole (snip edges), no dither,
each frame's mean removed, pre-emphasis 0.97, a window, a 512-point power spectrum, triangular
mel filters from 20 Hz to the Nyquist frequency on the 1127·ln(1 + f/700) scale, and the
natural logarithm floored at the float epsilon. The speaker-embedding publishers remove the
per-bin mean over time after; the recognizers' publishers normalise with their own statistics
instead."""
from __future__ import annotations

import math

import numpy
import torch

SAMPLE_RATE = 16000
FRAME_LENGTH = 400  # 25 ms
FRAME_SHIFT = 160  # 10 ms
FFT_SIZE = 512
LOW_HZ = 20.0
PREEMPHASIS = 0.97
FLOAT_EPSILON = float(numpy.finfo(numpy.float32).eps)

HAMMING = "hamming"
POVEY = "povey"


def frame_count(samples: int) -> int:
    return 0 if samples < FRAME_LENGTH else 1 + (samples - FRAME_LENGTH) // FRAME_SHIFT


def window(kind: str) -> numpy.ndarray:
    i = numpy.arange(FRAME_LENGTH, dtype=numpy.float64)
    if kind == HAMMING:
        values = 0.54 - 0.46 * numpy.cos(2 * math.pi * i / (FRAME_LENGTH - 1))
    elif kind == POVEY:
        values = (0.5 - 0.5 * numpy.cos(2 * math.pi * i / (FRAME_LENGTH - 1))) ** 0.85
    else:
        raise ValueError(kind)
    return values.astype(numpy.float32)


def mel_filters(bins: int) -> numpy.ndarray:
    """[bins, FFT_SIZE // 2 + 1]: the triangles over the transform's bins; the Nyquist bin has
    no weight."""
    def mel(hz):
        return 1127.0 * numpy.log(1.0 + hz / 700.0)

    low, high = mel(LOW_HZ), mel(SAMPLE_RATE / 2)
    delta = (high - low) / (bins + 1)
    left = low + numpy.arange(bins)[:, None] * delta
    centre, right = left + delta, left + 2 * delta
    at = mel(SAMPLE_RATE / FFT_SIZE * numpy.arange(FFT_SIZE // 2))[None, :]
    weights = numpy.maximum(0.0, numpy.minimum((at - left) / (centre - left), (right - at) / (right - centre)))
    return numpy.pad(weights, ((0, 0), (0, 1))).astype(numpy.float32)


class KaldiFbank(torch.nn.Module):
    """[rows, samples] into [rows, frames, bins]; fewer samples than one frame give no frames.
    `scale` multiplies the samples first: the publishers differ in the range they feed (±1 or
    ±32768), and the epsilon floor makes the features depend on it where a bin is silent.
    `remove_mean` subtracts each bin's mean over the frames."""

    def __init__(self, window_kind: str, bins: int = 80, scale: float = 1.0, remove_mean: bool = True) -> None:
        super().__init__()
        self.register_buffer("window", torch.from_numpy(window(window_kind)))
        self.register_buffer("filters", torch.from_numpy(mel_filters(bins)).t().contiguous())
        self.scale = scale
        self.remove_mean = remove_mean
        self.bins = bins
        self.length, self.shift, self.fft_size = FRAME_LENGTH, FRAME_SHIFT, FFT_SIZE
        self.preemphasis, self.floor = PREEMPHASIS, FLOAT_EPSILON

    def forward(self, waveform: torch.Tensor) -> torch.Tensor:
        if waveform.size(1) < self.length:
            return torch.zeros(waveform.size(0), 0, self.bins, dtype=waveform.dtype)
        frames = (waveform * self.scale).unfold(1, self.length, self.shift)
        frames = frames - frames.mean(dim=2, keepdim=True)
        previous = torch.cat([frames[:, :, :1], frames[:, :, :-1]], dim=2)
        frames = (frames - self.preemphasis * previous) * self.window
        power = torch.view_as_real(torch.fft.rfft(frames, n=self.fft_size)).pow(2).sum(dim=3)
        features = torch.log(torch.clamp(torch.matmul(power, self.filters), min=self.floor))
        if self.remove_mean:
            features = features - features.mean(dim=1, keepdim=True)
        return features
