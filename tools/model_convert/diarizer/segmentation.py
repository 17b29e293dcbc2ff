"""The powerset speaker-segmentation network: a waveform normalisation, a band-pass (sinc)
filter bank and two convolutions with pooling, a bidirectional LSTM, fully connected layers
and a log-softmax over the 7 classes of at most two of three local speakers per frame. The
sinc filters are computed once here from their learnt cut-off frequencies and kept as a
constant convolution weight."""
from __future__ import annotations

import math
from dataclasses import dataclass
from typing import Any, Dict, List

import numpy
import torch
import torch.nn.functional as F

from model_convert.errors import UnsupportedModel
from model_convert.weights import Weights

SAMPLE_RATE = 16000
WINDOW_SAMPLES = 160000  # the 10 s window every caller gives it
CLASSES = 7  # no speaker, three single speakers, three pairs
SINC_FILTERS = 80  # 40 cosine and 40 sine filters
SINC_TAPS = 251
SINC_STRIDE = 10
MIN_LOW_HZ = 50.0
MIN_BAND_HZ = 50.0
CONV_CHANNELS = 60
CONV_KERNEL = 5
POOL = 3
SLOPE = 0.01  # of every leaky ReLU
EPS = 1e-5  # of every instance norm

# The filter bank lies below this prefix in the published checkpoint (read, never assumed).
SINC_PREFIX = "sincnet.conv1d.0.filterbank."


def frames_for(samples: int) -> int:
    """Output frames of a window: the sinc convolution, then three poolings and two convolutions."""
    length = (samples - SINC_TAPS) // SINC_STRIDE + 1
    length //= POOL
    for _ in range(2):
        length = (length - CONV_KERNEL + 1) // POOL
    return length


FRAMES = frames_for(WINDOW_SAMPLES)


@dataclass(frozen=True)
class Shape:
    lstm_hidden: int
    lstm_layers: int
    linear_hidden: int
    linear_layers: int


def _count(weights: Weights, pattern: str) -> int:
    count = 0
    while weights.has(pattern.format(count)):
        count += 1
    return count


def read_shape(weights: Weights, hyper_parameters: Dict[str, Any]) -> Shape:
    """The layer sizes from the tensors, checked against the checkpoint's own description of
    the network; what our stages do not build is refused."""
    def section(name: str) -> Dict[str, Any]:
        value = hyper_parameters.get(name)
        if not isinstance(value, dict):
            raise UnsupportedModel(f"the segmentation checkpoint's hyper_parameters have no '{name}' section")
        return value

    def require(where: str, value: Any, expected: Any) -> None:
        if value != expected:
            raise UnsupportedModel(f"segmentation {where} is {value!r}; only {expected!r} is supported")

    require("sample_rate", hyper_parameters.get("sample_rate"), SAMPLE_RATE)
    require("num_channels", hyper_parameters.get("num_channels"), 1)
    require("sincnet.stride", section("sincnet").get("stride"), SINC_STRIDE)
    lstm, linear = section("lstm"), section("linear")
    require("lstm.bidirectional", lstm.get("bidirectional"), True)
    require("lstm.monolithic", lstm.get("monolithic"), True)
    shape = Shape(lstm_hidden=weights.shape("lstm.weight_hh_l0")[1], lstm_layers=_count(weights, "lstm.weight_ih_l{}"),
                  linear_hidden=weights.shape("linear.0.weight")[0], linear_layers=_count(weights, "linear.{}.weight"))
    require("lstm.hidden_size", lstm.get("hidden_size"), shape.lstm_hidden)
    require("lstm.num_layers", lstm.get("num_layers"), shape.lstm_layers)
    require("linear.hidden_size", linear.get("hidden_size"), shape.linear_hidden)
    require("linear.num_layers", linear.get("num_layers"), shape.linear_layers)
    return shape


def sinc_filters(low_hz: torch.Tensor, band_hz: torch.Tensor, n: torch.Tensor, window: torch.Tensor) -> torch.Tensor:
    """[80, 1, 251]: 40 cosine then 40 sine band-pass filters from the learnt low cut-offs and
    bandwidths [40, 1], the time axis n [1, 125] and the half window [125]."""
    low = MIN_LOW_HZ + low_hz.abs()
    high = torch.clamp(low + MIN_BAND_HZ + band_hz.abs(), MIN_LOW_HZ, SAMPLE_RATE / 2)
    band = high - low
    cos_left = (torch.sin(high * n) - torch.sin(low * n)) / (n / 2) * window
    cos = torch.cat([cos_left, 2 * band, cos_left.flip(dims=[1])], dim=1)
    sin_left = (torch.cos(low * n) - torch.cos(high * n)) / (n / 2) * window
    sin = torch.cat([sin_left, torch.zeros_like(band), -sin_left.flip(dims=[1])], dim=1)
    return (torch.cat([cos, sin], dim=0) / (2 * band.repeat(2, 1))).unsqueeze(1)


def sinc_axis() -> torch.Tensor:
    half = (SINC_TAPS - 1) // 2
    return torch.from_numpy(2 * math.pi * numpy.arange(-half, 0, dtype=numpy.float64) / SAMPLE_RATE
                            ).to(torch.float32).reshape(1, half)


def sinc_window() -> torch.Tensor:
    return torch.from_numpy(numpy.hamming(SINC_TAPS)[:(SINC_TAPS - 1) // 2]).to(torch.float32)


def read_sinc(weights: Weights) -> torch.Tensor:
    """The filter bank, from the cut-offs under SINC_PREFIX and the stored time axis and window
    where the checkpoint has them (recomputed where it predates them)."""
    half = (SINC_TAPS - 1) // 2
    if not weights.has(SINC_PREFIX + "low_hz_"):
        found = sorted(k for k in weights.keys() if k.endswith("low_hz_"))
        raise UnsupportedModel(f"the segmentation checkpoint has no '{SINC_PREFIX}low_hz_'"
                               + (f" (it has {', '.join(found)})" if found else ""))
    low = weights.get(SINC_PREFIX + "low_hz_", [SINC_FILTERS // 2, 1]).float()
    band = weights.get(SINC_PREFIX + "band_hz_", [SINC_FILTERS // 2, 1]).float()
    n = weights.get(SINC_PREFIX + "n_", [1, half]).float() if weights.has(SINC_PREFIX + "n_") else sinc_axis()
    window = (weights.get(SINC_PREFIX + "window_", [half]).float() if weights.has(SINC_PREFIX + "window_")
              else sinc_window())
    return sinc_filters(low, band, n, window)


class Segmentation(torch.nn.Module):
    """[windows, 1, samples] (±1) into [windows, frames, 7] log-probabilities."""

    def __init__(self, weights: Weights, shape: Shape) -> None:
        super().__init__()
        self.register_buffer("sinc", read_sinc(weights))
        self.register_buffer("wav_weight", weights.get("sincnet.wav_norm1d.weight", [1]).float())
        self.register_buffer("wav_bias", weights.get("sincnet.wav_norm1d.bias", [1]).float())
        self.norm0 = torch.nn.InstanceNorm1d(SINC_FILTERS, eps=EPS, affine=True)
        self.conv1 = torch.nn.Conv1d(SINC_FILTERS, CONV_CHANNELS, CONV_KERNEL)
        self.norm1 = torch.nn.InstanceNorm1d(CONV_CHANNELS, eps=EPS, affine=True)
        self.conv2 = torch.nn.Conv1d(CONV_CHANNELS, CONV_CHANNELS, CONV_KERNEL)
        self.norm2 = torch.nn.InstanceNorm1d(CONV_CHANNELS, eps=EPS, affine=True)
        self.lstm = torch.nn.LSTM(CONV_CHANNELS, shape.lstm_hidden, shape.lstm_layers, batch_first=True,
                                  bidirectional=True)
        widths: List[int] = [2 * shape.lstm_hidden] + [shape.linear_hidden] * shape.linear_layers
        self.linear = torch.nn.ModuleList([torch.nn.Linear(widths[i], widths[i + 1])
                                           for i in range(shape.linear_layers)])
        self.classifier = torch.nn.Linear(widths[-1], CLASSES)
        for index, norm in enumerate((self.norm0, self.norm1, self.norm2)):
            weights.load_into(norm, f"sincnet.norm1d.{index}.")
        weights.load_into(self.conv1, "sincnet.conv1d.1.")
        weights.load_into(self.conv2, "sincnet.conv1d.2.")
        weights.load_into(self.lstm, "lstm.")
        for index, layer in enumerate(self.linear):
            weights.load_into(layer, f"linear.{index}.")
        weights.load_into(self.classifier, "classifier.")
        self.eps, self.stride, self.pool, self.slope = EPS, SINC_STRIDE, POOL, SLOPE
        self.eval()

    def forward(self, waveforms: torch.Tensor) -> torch.Tensor:
        x = F.instance_norm(waveforms, weight=self.wav_weight, bias=self.wav_bias, eps=self.eps)
        x = torch.abs(F.conv1d(x, self.sinc, stride=self.stride))
        x = F.leaky_relu(self.norm0(F.max_pool1d(x, self.pool, self.pool)), self.slope)
        x = F.leaky_relu(self.norm1(F.max_pool1d(self.conv1(x), self.pool, self.pool)), self.slope)
        x = F.leaky_relu(self.norm2(F.max_pool1d(self.conv2(x), self.pool, self.pool)), self.slope)
        x, _ = self.lstm(x.transpose(1, 2))
        for layer in self.linear:
            x = F.leaky_relu(layer(x), self.slope)
        return torch.log_softmax(self.classifier(x), dim=-1)
