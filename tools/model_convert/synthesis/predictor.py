"""The text encoder and the prosody predictor: per-token durations, and pitch and energy per
half frame, all conditioned on the prosody half of a style."""
from __future__ import annotations

from typing import List

import torch
from torch import nn
from torch.nn import functional

from model_convert.errors import UnsupportedModel
from model_convert.synthesis.layers import (AdainResBlk1d, AdaLayerNorm, Conv1d, Linear,
                                            bidirectional_lstm, take)
from model_convert.weights import Weights


def count_blocks(weights: Weights, prefix: str, suffix: str) -> int:
    """How many consecutive "<prefix><i><suffix>" keys there are from i = 0."""
    count = 0
    while weights.has(f"{prefix}{count}{suffix}"):
        count += 1
    return count


def block_width(weights: Weights, key: str) -> int:
    return weights.shape(key)[0]


class ConvNormBlock(nn.Module):
    """Convolution, layer normalisation over channels (`gamma`, `beta`), LeakyReLU."""

    def __init__(self, weights: Weights, prefix: str, channels: int, kernel: int) -> None:
        super().__init__()
        self.conv = Conv1d(weights, prefix + "0.", channels, channels, kernel, padding=kernel // 2)
        self.register_buffer("gamma", take(weights, prefix + "1.gamma", [channels]))
        self.register_buffer("beta", take(weights, prefix + "1.beta", [channels]))
        self.channels = channels

    def forward(self, x: torch.Tensor) -> torch.Tensor:
        x = self.conv(x).transpose(1, 2)
        x = functional.layer_norm(x, [self.channels], self.gamma, self.beta, 1e-5)
        return functional.leaky_relu(x.transpose(1, 2), 0.2)


class TextEncoder(nn.Module):
    """ids [1, T] into the acoustic text features t_en [1, hidden, T]."""

    def __init__(self, weights: Weights, prefix: str, vocabulary: int, hidden: int, kernel: int, depth: int) -> None:
        super().__init__()
        self.register_buffer("embedding", take(weights, prefix + "embedding.weight", [vocabulary, hidden]))
        self.blocks = nn.ModuleList([ConvNormBlock(weights, f"{prefix}cnn.{i}.", hidden, kernel) for i in range(depth)])
        self.lstm = bidirectional_lstm(weights, prefix + "lstm.", hidden, hidden // 2)

    def forward(self, ids: torch.Tensor) -> torch.Tensor:
        x = self.embedding[ids.to(torch.int64)[0]].t().unsqueeze(0)
        for block in self.blocks:
            x = block(x)
        x, _ = self.lstm(x.transpose(1, 2))
        return x.transpose(1, 2)


class DurationBlock(nn.Module):
    """BiLSTM over time, style-conditioned layer norm, the style appended again."""

    def __init__(self, weights: Weights, prefix: str, index: int, hidden: int, style: int) -> None:
        super().__init__()
        self.lstm = bidirectional_lstm(weights, f"{prefix}lstms.{2 * index}.", hidden + style, hidden // 2)
        self.norm = AdaLayerNorm(weights, f"{prefix}lstms.{2 * index + 1}.", hidden, style)

    def forward(self, x: torch.Tensor, s: torch.Tensor, styles: torch.Tensor) -> torch.Tensor:
        x, _ = self.lstm(x)
        return torch.cat([self.norm(x, s), styles], dim=2)


class DurationPredictor(nn.Module):
    """d_en [1, hidden, T] and the prosody style [1, style] into d [1, T, hidden + style] and
    the duration logits [1, T, bins]."""

    def __init__(self, weights: Weights, prefix: str, hidden: int, style: int, depth: int, bins: int) -> None:
        super().__init__()
        self.blocks = nn.ModuleList([DurationBlock(weights, prefix + "text_encoder.", i, hidden, style)
                                     for i in range(depth)])
        self.lstm = bidirectional_lstm(weights, prefix + "lstm.", hidden + style, hidden // 2)
        self.projection = Linear(weights, prefix + "duration_proj.linear_layer.", bins, hidden)

    def forward(self, d_en: torch.Tensor, s: torch.Tensor) -> List[torch.Tensor]:
        styles = s.unsqueeze(1).expand(-1, d_en.shape[2], -1)
        d = torch.cat([d_en.transpose(1, 2), styles], dim=2)
        for block in self.blocks:
            d = block(d, s, styles)
        x, _ = self.lstm(d)
        return [d, self.projection(x)]


class PitchBranch(nn.Module):
    """Three style-conditioned residual blocks (the second doubling the time axis) and a
    1 × 1 projection to one value per half frame."""

    def __init__(self, weights: Weights, prefix: str, projection: str, hidden: int, style: int) -> None:
        super().__init__()
        blocks = []
        width = hidden
        for index in range(3):
            out = block_width(weights, f"{prefix}{index}.conv1.weight")
            blocks.append(AdainResBlk1d(weights, f"{prefix}{index}.", width, out, style, upsample=index == 1))
            width = out
        self.blocks = nn.ModuleList(blocks)
        self.projection = Conv1d(weights, projection, 1, width, 1)

    def forward(self, x: torch.Tensor, s: torch.Tensor) -> torch.Tensor:
        for block in self.blocks:
            x = block(x, s)
        return self.projection(x).squeeze(1)


class ProsodyPredictor(nn.Module):
    """Aligned features en [1, hidden + style, F] into pitch F0 and energy N, each [1, 2F]."""

    def __init__(self, weights: Weights, prefix: str, hidden: int, style: int) -> None:
        super().__init__()
        self.shared = bidirectional_lstm(weights, prefix + "shared.", hidden + style, hidden // 2)
        if count_blocks(weights, prefix + "F0.", ".conv1.weight") != 3:
            raise UnsupportedModel("the pitch predictor does not have the three blocks our stages build")
        self.f0 = PitchBranch(weights, prefix + "F0.", prefix + "F0_proj.", hidden, style)
        self.n = PitchBranch(weights, prefix + "N.", prefix + "N_proj.", hidden, style)

    def forward(self, en: torch.Tensor, s: torch.Tensor) -> List[torch.Tensor]:
        x, _ = self.shared(en.transpose(1, 2))
        x = x.transpose(1, 2)
        return [self.f0(x, s), self.n(x, s)]
