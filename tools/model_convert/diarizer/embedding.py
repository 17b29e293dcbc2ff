"""The ResNet speaker embedding: filter-bank features [rows, frames, 80] through a 2-D ResNet of
four stages of basic blocks, frequency folded into channels, statistics pooled over time with
one weight per segmentation frame (one local speaker's share of each frame), and one linear
layer to 256 values. Stage depths and the base width are read from the tensors."""
from __future__ import annotations

from dataclasses import dataclass
from typing import List

import torch
import torch.nn.functional as F

from model_convert.errors import UnsupportedModel
from model_convert.weights import Weights

MEL_BINS = 80
EMBEDDING = 256
STAGES = 4
PREFIX = "resnet."


@dataclass(frozen=True)
class Shape:
    base_channels: int
    blocks: List[int]

    @property
    def statistics(self) -> int:
        """Mean and deviation of every (channel, frequency) of the last stage."""
        return 2 * self.base_channels * 2 ** (STAGES - 1) * (MEL_BINS // 2 ** (STAGES - 1))


def read_shape(weights: Weights) -> Shape:
    base = weights.shape(PREFIX + "conv1.weight")[0]
    blocks = []
    for stage in range(1, STAGES + 1):
        count = 0
        while weights.has(f"{PREFIX}layer{stage}.{count}.conv1.weight"):
            count += 1
        if count == 0:
            raise UnsupportedModel(f"the embedding checkpoint has no block in {PREFIX}layer{stage}")
        blocks.append(count)
    shape = Shape(base, blocks)
    projection = weights.shape(PREFIX + "seg_1.weight")
    if projection != [EMBEDDING, shape.statistics]:
        raise UnsupportedModel(f"{PREFIX}seg_1.weight has shape {projection}; a {EMBEDDING}-value embedding "
                               f"of {shape.statistics} statistics is expected")
    if weights.has(PREFIX + "seg_2.weight"):
        raise UnsupportedModel("the embedding has a second embedding layer (seg_2); only one is supported")
    return shape


def _batch_norm(weights: Weights, prefix: str, channels: int) -> torch.nn.BatchNorm2d:
    norm = torch.nn.BatchNorm2d(channels)
    weights.load_into(norm, prefix, optional=("num_batches_tracked",))
    return norm.eval()


class BasicBlock(torch.nn.Module):
    def __init__(self, weights: Weights, prefix: str, inputs: int, outputs: int, stride: int) -> None:
        super().__init__()
        self.conv1 = torch.nn.Conv2d(inputs, outputs, 3, stride, 1, bias=False)
        self.bn1 = _batch_norm(weights, prefix + "bn1.", outputs)
        self.conv2 = torch.nn.Conv2d(outputs, outputs, 3, 1, 1, bias=False)
        self.bn2 = _batch_norm(weights, prefix + "bn2.", outputs)
        weights.load_into(self.conv1, prefix + "conv1.")
        weights.load_into(self.conv2, prefix + "conv2.")
        self.shortcut = torch.nn.Sequential()
        if stride != 1 or inputs != outputs:
            conv = torch.nn.Conv2d(inputs, outputs, 1, stride, bias=False)
            weights.load_into(conv, prefix + "shortcut.0.")
            self.shortcut = torch.nn.Sequential(conv, _batch_norm(weights, prefix + "shortcut.1.", outputs))

    def forward(self, x: torch.Tensor) -> torch.Tensor:
        out = F.relu(self.bn1(self.conv1(x)))
        return F.relu(self.bn2(self.conv2(out)) + self.shortcut(x))


def frame_weights(weights: torch.Tensor, frames: int) -> torch.Tensor:
    """[rows, segmentation frames] resized to `frames` by nearest index ⌊t·F/frames⌋."""
    index = torch.div(torch.arange(frames, device=weights.device) * weights.size(1), frames, rounding_mode="floor")
    return weights.index_select(1, index)


def weighted_statistics(x: torch.Tensor, weights: torch.Tensor) -> torch.Tensor:
    """[rows, channels, frames] and [rows, frames] into [rows, 2·channels]: weighted mean and
    standard deviation with the publisher's unbiased-weight correction."""
    w = weights.unsqueeze(1)
    v1 = w.sum(dim=2) + 1e-8
    mean = (w * x).sum(dim=2) / v1
    v2 = (w * w).sum(dim=2)
    variance = (w * (x - mean.unsqueeze(2)).pow(2)).sum(dim=2) / (v1 - v2 / v1 + 1e-8)
    return torch.cat([mean, torch.sqrt(variance)], dim=1)


class ResNetEmbedding(torch.nn.Module):
    """Features [rows, frames, 80] and per-frame weights [rows, F] into [rows, 256]."""

    def __init__(self, weights: Weights, shape: Shape) -> None:
        super().__init__()
        base = shape.base_channels
        self.conv1 = torch.nn.Conv2d(1, base, 3, 1, 1, bias=False)
        weights.load_into(self.conv1, PREFIX + "conv1.")
        self.bn1 = _batch_norm(weights, PREFIX + "bn1.", base)
        layers = []
        inputs = base
        for stage, count in enumerate(shape.blocks):
            outputs = base * 2 ** stage
            for block in range(count):
                stride = 2 if stage > 0 and block == 0 else 1
                layers.append(BasicBlock(weights, f"{PREFIX}layer{stage + 1}.{block}.", inputs, outputs, stride))
                inputs = outputs
        self.layers = torch.nn.Sequential(*layers)
        self.seg_1 = torch.nn.Linear(shape.statistics, EMBEDDING)
        weights.load_into(self.seg_1, PREFIX + "seg_1.")
        self.eval()

    def forward(self, features: torch.Tensor, weights: torch.Tensor) -> torch.Tensor:
        x = features.transpose(1, 2).unsqueeze(1)
        x = self.layers(F.relu(self.bn1(self.conv1(x))))
        x = x.reshape(x.size(0), x.size(1) * x.size(2), x.size(3))
        return self.seg_1(weighted_statistics(x, frame_weights(weights, x.size(2))))
