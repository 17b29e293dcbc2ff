"""Linear layers with int8 weights and their inputs quantized on the fly by their range.

Each output's row of weights gets a symmetric scale of its own: rows differ in size by two
orders of magnitude in a trained encoder, and one scale for the whole matrix left the small
rows a handful of levels (a fifth of the Parakeet encoder's output was error on real speech).
The runtime runs such layers on its own kernels, as it does those with one scale."""
from __future__ import annotations

from typing import Iterable

import torch
from torch import nn

PER_OUTPUT = torch.ao.quantization.per_channel_dynamic_qconfig


def quantize_linear_layers(module: nn.Module, inplace: bool = False, keep_float: Iterable[str] = ()) -> nn.Module:
    """`module` with every linear layer in int8, a scale per output row, but those named in
    `keep_float` (names as `named_modules` gives them), which stay float."""
    layers = {nn.Linear: PER_OUTPUT}
    layers.update({name: None for name in keep_float})
    return torch.quantization.quantize_dynamic(module, layers, dtype=torch.qint8, inplace=inplace)
