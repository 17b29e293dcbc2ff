"""The publisher's CAM++ network written out plainly from the data sheet, on a state dict, in
float64: batch norm from its running statistics, segment means taken one segment at a time."""
from __future__ import annotations

from typing import Dict

import torch
import torch.nn.functional as F


def _bn(x: torch.Tensor, s: Dict[str, torch.Tensor], prefix: str) -> torch.Tensor:
    shape = (1, -1) + (1,) * (x.dim() - 2)
    y = (x - s[prefix + "running_mean"].reshape(shape)) / torch.sqrt(s[prefix + "running_var"].reshape(shape) + 1e-5)
    if prefix + "weight" in s:
        y = y * s[prefix + "weight"].reshape(shape) + s[prefix + "bias"].reshape(shape)
    return y


def _segment_means(h: torch.Tensor, length: int = 100) -> torch.Tensor:
    out = torch.zeros_like(h)
    for start in range(0, h.shape[2], length):
        out[:, :, start:start + length] = h[:, :, start:start + length].mean(dim=2, keepdim=True)
    return out


def embedding(features: torch.Tensor, state: Dict[str, torch.Tensor]) -> torch.Tensor:
    """features [B, T, 80] into [B, 192]."""
    s = {k: v.double() for k, v in state.items()}
    x = features.double().permute(0, 2, 1).unsqueeze(1)
    x = F.relu(_bn(F.conv2d(x, s["head.conv1.weight"], padding=1), s, "head.bn1."))
    for layer in (1, 2):
        for block, stride in ((0, 2), (1, 1)):
            p = f"head.layer{layer}.{block}."
            out = F.relu(_bn(F.conv2d(x, s[p + "conv1.weight"], stride=(stride, 1), padding=1), s, p + "bn1."))
            out = _bn(F.conv2d(out, s[p + "conv2.weight"], padding=1), s, p + "bn2.")
            shortcut = (_bn(F.conv2d(x, s[p + "shortcut.0.weight"], stride=(stride, 1)), s, p + "shortcut.1.")
                        if stride != 1 else x)
            x = F.relu(out + shortcut)
    x = F.relu(_bn(F.conv2d(x, s["head.conv2.weight"], stride=(2, 1), padding=1), s, "head.bn2."))
    x = x.reshape(x.shape[0], -1, x.shape[3])
    x = F.relu(_bn(F.conv1d(x, s["xvector.tdnn.linear.weight"], stride=2, padding=2), s,
                   "xvector.tdnn.nonlinear.batchnorm."))
    for block, dilation in ((1, 1), (2, 2), (3, 2)):
        j = 1
        while f"xvector.block{block}.tdnnd{j}.linear1.weight" in s:
            p = f"xvector.block{block}.tdnnd{j}."
            h = F.conv1d(F.relu(_bn(x, s, p + "nonlinear1.batchnorm.")), s[p + "linear1.weight"])
            h = F.relu(_bn(h, s, p + "nonlinear2.batchnorm."))
            y = F.conv1d(h, s[p + "cam_layer.linear_local.weight"], padding=dilation, dilation=dilation)
            context = h.mean(dim=2, keepdim=True) + _segment_means(h)
            m = F.relu(F.conv1d(context, s[p + "cam_layer.linear1.weight"], s[p + "cam_layer.linear1.bias"]))
            m = torch.sigmoid(F.conv1d(m, s[p + "cam_layer.linear2.weight"], s[p + "cam_layer.linear2.bias"]))
            x = torch.cat([x, y * m], dim=1)
            j += 1
        p = f"xvector.transit{block}."
        x = F.conv1d(F.relu(_bn(x, s, p + "nonlinear.batchnorm.")), s[p + "linear.weight"])
    x = F.relu(_bn(x, s, "xvector.out_nonlinear.batchnorm."))
    mean = x.mean(dim=2)
    std = torch.sqrt(((x - mean[:, :, None]) ** 2).sum(dim=2) / (x.shape[2] - 1))
    statistics = torch.cat([mean, std], dim=1)
    return _bn(statistics @ s["xvector.dense.linear.weight"][:, :, 0].T, s, "xvector.dense.nonlinear.batchnorm.")
