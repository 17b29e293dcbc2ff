"""The CAM++ speaker-embedding network: a 2-D residual head over the filter-bank features, a
densely connected TDNN trunk whose layers weight their output by a context-aware mask (global
and 100-frame segment means), statistics pooling and a projection to the embedding. Layer
counts and widths are read from the tensors; kernel sizes, dilations and the segment length
are the network's own."""
from __future__ import annotations

from dataclasses import dataclass
from typing import List

import torch
import torch.nn.functional as F

from model_convert.errors import UnsupportedModel
from model_convert.weights import Weights

MEL_BINS = 80
EMBEDDING = 192
DILATIONS = (1, 2, 2)
SEGMENT = 100
HEAD_FREQUENCY = MEL_BINS // 8  # three stride-2 steps along frequency


def _count(weights: Weights, pattern: str) -> int:
    count = 0
    while weights.has(pattern.format(count + 1)):
        count += 1
    return count


@dataclass(frozen=True)
class Shape:
    head_channels: int
    layers: List[int]  # dense layers per block


def read_shape(weights: Weights) -> Shape:
    projection = weights.shape("xvector.dense.linear.weight")
    if projection[0] != EMBEDDING:
        raise UnsupportedModel(f"the CAM++ embedding has {projection[0]} values; only {EMBEDDING} are supported")
    head = weights.shape("head.conv1.weight")[0]
    trunk = weights.shape("xvector.tdnn.linear.weight")
    if trunk[1] != head * HEAD_FREQUENCY:
        raise UnsupportedModel(f"xvector.tdnn.linear.weight takes {trunk[1]} channels; the head gives "
                               f"{head * HEAD_FREQUENCY} for {MEL_BINS} mel bands")
    layers = [_count(weights, f"xvector.block{block}.tdnnd{{}}.linear1.weight") for block in (1, 2, 3)]
    if 0 in layers:
        raise UnsupportedModel("the CAM++ trunk lacks one of its three dense blocks")
    return Shape(head, layers)


def _batch_norm(weights: Weights, prefix: str, channels: int, dims: int = 1, affine: bool = True) -> torch.nn.Module:
    norm = (torch.nn.BatchNorm2d if dims == 2 else torch.nn.BatchNorm1d)(channels, affine=affine)
    weights.load_into(norm, prefix, optional=("num_batches_tracked",))
    return norm.eval()


class ResBlock(torch.nn.Module):
    def __init__(self, weights: Weights, prefix: str, channels: int, stride: int) -> None:
        super().__init__()
        self.conv1 = torch.nn.Conv2d(channels, channels, 3, (stride, 1), 1, bias=False)
        self.bn1 = _batch_norm(weights, prefix + "bn1.", channels, 2)
        self.conv2 = torch.nn.Conv2d(channels, channels, 3, 1, 1, bias=False)
        self.bn2 = _batch_norm(weights, prefix + "bn2.", channels, 2)
        weights.load_into(self.conv1, prefix + "conv1.")
        weights.load_into(self.conv2, prefix + "conv2.")
        self.shortcut = torch.nn.Sequential()
        if stride != 1:
            conv = torch.nn.Conv2d(channels, channels, 1, (stride, 1), bias=False)
            weights.load_into(conv, prefix + "shortcut.0.")
            self.shortcut = torch.nn.Sequential(conv, _batch_norm(weights, prefix + "shortcut.1.", channels, 2))

    def forward(self, x: torch.Tensor) -> torch.Tensor:
        out = F.relu(self.bn1(self.conv1(x)))
        return F.relu(self.bn2(self.conv2(out)) + self.shortcut(x))


class Head(torch.nn.Module):
    """[B, 80, T] into [B, channels·10, T]."""

    def __init__(self, weights: Weights, channels: int) -> None:
        super().__init__()
        self.conv1 = torch.nn.Conv2d(1, channels, 3, 1, 1, bias=False)
        weights.load_into(self.conv1, "head.conv1.")
        self.bn1 = _batch_norm(weights, "head.bn1.", channels, 2)
        self.layers = torch.nn.Sequential(*[ResBlock(weights, f"head.layer{layer}.{block}.", channels, 2 - block)
                                            for layer in (1, 2) for block in (0, 1)])
        self.conv2 = torch.nn.Conv2d(channels, channels, 3, (2, 1), 1, bias=False)
        weights.load_into(self.conv2, "head.conv2.")
        self.bn2 = _batch_norm(weights, "head.bn2.", channels, 2)

    def forward(self, x: torch.Tensor) -> torch.Tensor:
        x = self.layers(F.relu(self.bn1(self.conv1(x.unsqueeze(1)))))
        x = F.relu(self.bn2(self.conv2(x)))
        return x.reshape(x.size(0), x.size(1) * x.size(2), x.size(3))


class DenseLayer(torch.nn.Module):
    """One dense TDNN layer with its context-aware masking; returns only its new channels."""

    def __init__(self, weights: Weights, prefix: str, inputs: int, dilation: int) -> None:
        super().__init__()
        bottleneck = weights.shape(prefix + "linear1.weight")[0]
        growth, _, kernel = weights.shape(prefix + "cam_layer.linear_local.weight")
        reduced = weights.shape(prefix + "cam_layer.linear1.weight")[0]
        self.norm1 = _batch_norm(weights, prefix + "nonlinear1.batchnorm.", inputs)
        self.linear1 = torch.nn.Conv1d(inputs, bottleneck, 1, bias=False)
        self.norm2 = _batch_norm(weights, prefix + "nonlinear2.batchnorm.", bottleneck)
        self.local = torch.nn.Conv1d(bottleneck, growth, kernel, padding=dilation * (kernel - 1) // 2,
                                     dilation=dilation, bias=False)
        self.context1 = torch.nn.Conv1d(bottleneck, reduced, 1)
        self.context2 = torch.nn.Conv1d(reduced, growth, 1)
        weights.load_into(self.linear1, prefix + "linear1.")
        weights.load_into(self.local, prefix + "cam_layer.linear_local.")
        weights.load_into(self.context1, prefix + "cam_layer.linear1.")
        weights.load_into(self.context2, prefix + "cam_layer.linear2.")
        self.segment = SEGMENT

    def forward(self, x: torch.Tensor) -> torch.Tensor:
        h = F.relu(self.norm2(self.linear1(F.relu(self.norm1(x)))))
        frames = h.size(2)
        segments = F.avg_pool1d(h, self.segment, self.segment, ceil_mode=True)
        segments = segments.repeat_interleave(self.segment, dim=2)[:, :, :frames]
        context = h.mean(dim=2, keepdim=True) + segments
        mask = torch.sigmoid(self.context2(F.relu(self.context1(context))))
        return self.local(h) * mask


class Block(torch.nn.Module):
    def __init__(self, weights: Weights, block: int, inputs: int, layers: int) -> None:
        super().__init__()
        dense = []
        for j in range(1, layers + 1):
            layer = DenseLayer(weights, f"xvector.block{block}.tdnnd{j}.", inputs, DILATIONS[block - 1])
            dense.append(layer)
            inputs += layer.local.out_channels
        self.layers = torch.nn.ModuleList(dense)
        self.outputs = inputs

    def forward(self, x: torch.Tensor) -> torch.Tensor:
        for layer in self.layers:
            x = torch.cat([x, layer(x)], dim=1)
        return x


class Transit(torch.nn.Module):
    def __init__(self, weights: Weights, prefix: str, inputs: int) -> None:
        super().__init__()
        self.norm = _batch_norm(weights, prefix + "nonlinear.batchnorm.", inputs)
        self.linear = torch.nn.Conv1d(inputs, weights.shape(prefix + "linear.weight")[0], 1, bias=False)
        weights.load_into(self.linear, prefix + "linear.")

    def forward(self, x: torch.Tensor) -> torch.Tensor:
        return self.linear(F.relu(self.norm(x)))


class CamPlusPlus(torch.nn.Module):
    """Features [B, T, 80] into embeddings [B, 192]."""

    def __init__(self, weights: Weights, shape: Shape) -> None:
        super().__init__()
        self.head = Head(weights, shape.head_channels)
        channels = weights.shape("xvector.tdnn.linear.weight")[0]
        self.tdnn = torch.nn.Conv1d(shape.head_channels * HEAD_FREQUENCY, channels, 5, 2, 2, bias=False)
        weights.load_into(self.tdnn, "xvector.tdnn.linear.")
        self.tdnn_norm = _batch_norm(weights, "xvector.tdnn.nonlinear.batchnorm.", channels)
        stages = []
        for block, layers in enumerate(shape.layers, start=1):
            dense = Block(weights, block, channels, layers)
            transit = Transit(weights, f"xvector.transit{block}.", dense.outputs)
            stages += [dense, transit]
            channels = transit.linear.out_channels
        self.trunk = torch.nn.Sequential(*stages)
        self.out_norm = _batch_norm(weights, "xvector.out_nonlinear.batchnorm.", channels)
        self.dense = torch.nn.Conv1d(2 * channels, EMBEDDING, 1, bias=False)
        weights.load_into(self.dense, "xvector.dense.linear.")
        self.dense_norm = _batch_norm(weights, "xvector.dense.nonlinear.batchnorm.", EMBEDDING, affine=False)
        self.eval()

    def forward(self, features: torch.Tensor) -> torch.Tensor:
        x = self.head(features.transpose(1, 2))
        x = F.relu(self.tdnn_norm(self.tdnn(x)))
        x = F.relu(self.out_norm(self.trunk(x)))
        statistics = torch.cat([x.mean(dim=2), x.std(dim=2, unbiased=True)], dim=1)
        return self.dense_norm(self.dense(statistics.unsqueeze(2)).squeeze(2))
