"""Writes CAM++ checkpoints in the published layout (a torch.save of the network's flat state
dict: the data sheet's key names and shapes, random weights) for the converter's tests. The
dense blocks default to the published 12, 24 and 16 layers; tests shrink them."""
from __future__ import annotations

import collections
import math
from typing import Dict, Sequence

import numpy as np
import torch

PUBLISHED = (12, 24, 16)
SMALL = (2, 2, 2)


def state_dict(layers: Sequence[int] = SMALL, seed: int = 0) -> Dict[str, torch.Tensor]:
    g = torch.Generator().manual_seed(seed)
    out: Dict[str, torch.Tensor] = collections.OrderedDict()

    def rand(*size: int, scale=None) -> torch.Tensor:
        fan_in = int(np.prod(size[1:])) if len(size) > 1 else 1
        return torch.randn(*size, generator=g) * (scale if scale is not None else 1 / math.sqrt(fan_in))

    def norm(prefix: str, channels: int, affine: bool = True) -> None:
        if affine:
            out[prefix + "weight"] = 1 + 0.1 * rand(channels, scale=1)
            out[prefix + "bias"] = 0.1 * rand(channels, scale=1)
        out[prefix + "running_mean"] = 0.1 * rand(channels, scale=1)
        out[prefix + "running_var"] = 1 + 0.2 * torch.rand(channels, generator=g)
        out[prefix + "num_batches_tracked"] = torch.tensor(500, dtype=torch.int64)

    out["head.conv1.weight"] = rand(32, 1, 3, 3)
    norm("head.bn1.", 32)
    for layer in (1, 2):
        for block in (0, 1):
            p = f"head.layer{layer}.{block}."
            out[p + "conv1.weight"] = rand(32, 32, 3, 3)
            norm(p + "bn1.", 32)
            out[p + "conv2.weight"] = rand(32, 32, 3, 3, scale=0.5 / math.sqrt(288))
            norm(p + "bn2.", 32)
            if block == 0:
                out[p + "shortcut.0.weight"] = rand(32, 32, 1, 1)
                norm(p + "shortcut.1.", 32)
    out["head.conv2.weight"] = rand(32, 32, 3, 3)
    norm("head.bn2.", 32)
    out["xvector.tdnn.linear.weight"] = rand(128, 320, 5)
    norm("xvector.tdnn.nonlinear.batchnorm.", 128)
    channels = 128
    for block, count in enumerate(layers, start=1):
        for j in range(1, count + 1):
            p = f"xvector.block{block}.tdnnd{j}."
            norm(p + "nonlinear1.batchnorm.", channels)
            out[p + "linear1.weight"] = rand(128, channels, 1)
            norm(p + "nonlinear2.batchnorm.", 128)
            out[p + "cam_layer.linear_local.weight"] = rand(32, 128, 3)
            out[p + "cam_layer.linear1.weight"] = rand(64, 128, 1)
            out[p + "cam_layer.linear1.bias"] = rand(64, scale=0.1)
            out[p + "cam_layer.linear2.weight"] = rand(32, 64, 1)
            out[p + "cam_layer.linear2.bias"] = rand(32, scale=0.1)
            channels += 32
        norm(f"xvector.transit{block}.nonlinear.batchnorm.", channels)
        out[f"xvector.transit{block}.linear.weight"] = rand(channels // 2, channels, 1)
        channels //= 2
    norm("xvector.out_nonlinear.batchnorm.", channels)
    out["xvector.dense.linear.weight"] = rand(192, 2 * channels, 1)
    norm("xvector.dense.nonlinear.batchnorm.", 192, affine=False)
    return out


def write_checkpoint(path: str, layers: Sequence[int] = SMALL, seed: int = 0) -> str:
    torch.save(state_dict(layers, seed), path)
    return path
