"""Writes LS-EEND checkpoints in their authors' layout for the converter's tests: a training
checkpoint whose "state_dict" holds the network under "model." with the attractor decoder's
layers under their training name, beside the trainer's own objects (hyper-parameters,
optimizer state, a callback of the trainer's class). Key names and shapes are the data
sheet's, the weights random; sizes default to small ones, the published ones are there too."""
from __future__ import annotations

import collections
import math
from dataclasses import dataclass
from typing import Dict, Optional

import numpy as np
import torch


@dataclass
class Shape:
    units: int = 256
    heads: int = 4
    encoder_layers: int = 4
    decoder_layers: int = 2
    expansion: int = 4
    decoder_units: int = 2048
    kernel: int = 16
    delay: int = 9
    positions: int = 5000


SMALL = Shape(units=32, heads=4, encoder_layers=2, decoder_layers=2, decoder_units=48, positions=64)
PUBLISHED = Shape()


class ModelCheckpoint:
    """Stands for the trainer's callback class, whose state such checkpoints pickle."""

    def __init__(self, monitor: str) -> None:
        self.monitor = monitor


def _rand(g: torch.Generator, *size: int, scale: Optional[float] = None) -> torch.Tensor:
    fan_in = int(np.prod(size[1:])) if len(size) > 1 else 1
    return torch.randn(*size, generator=g) * (scale if scale is not None else 1.0 / math.sqrt(fan_in))


def slot_positions(count: int, width: int) -> torch.Tensor:
    """The standard sinusoidal table: sin at even, cos at odd columns."""
    position = torch.arange(count, dtype=torch.float32).unsqueeze(1)
    rate = torch.exp(torch.arange(0, width, 2, dtype=torch.float32) * (-math.log(10000.0) / width))
    table = torch.zeros(count, width)
    table[:, 0::2] = torch.sin(position * rate)
    table[:, 1::2] = torch.cos(position * rate)
    return table.unsqueeze(0)


def state_dict(shape: Shape = SMALL, seed: int = 0) -> Dict[str, torch.Tensor]:
    """The network's tensors with the names the publisher's clean-up gives them."""
    g = torch.Generator().manual_seed(seed)
    out: Dict[str, torch.Tensor] = collections.OrderedDict()
    u = shape.units

    def linear(prefix: str, rows: int, columns: int) -> None:
        out[prefix + "weight"] = _rand(g, rows, columns)
        out[prefix + "bias"] = _rand(g, rows, scale=0.1)

    def norm(prefix: str, width: int = u) -> None:
        out[prefix + "weight"] = 1 + 0.1 * _rand(g, width, scale=1)
        out[prefix + "bias"] = 0.1 * _rand(g, width, scale=1)

    def retention(prefix: str, positions: str) -> None:
        out[positions + "angle"] = torch.linspace(1, 1e-4, u // shape.heads // 2)
        out[positions + "decay"] = torch.zeros(shape.heads)
        for name in ("q", "k", "v", "g", "out"):
            linear(f"{prefix}{name}_proj.", u, u)

    linear("enc.encoder.input_projection.linear.", u, 345)
    norm("enc.encoder.layer_norm.")
    for i in range(shape.encoder_layers):
        p = f"enc.encoder.layers.{i}.sequential."
        for ff in (0, 3):
            norm(f"{p}{ff}.module.sequential.0.")
            linear(f"{p}{ff}.module.sequential.1.linear.", shape.expansion * u, u)
            linear(f"{p}{ff}.module.sequential.4.linear.", u, shape.expansion * u)
        norm(p + "1.module.layer_norm.")
        retention(p + "1.module.self_attn.", p + "1.module.ret_pos.")
        c = p + "2.module.sequential."
        norm(c + "0.")
        out[c + "2.conv.weight"] = _rand(g, 2 * u, u, 1)
        out[c + "2.conv.bias"] = _rand(g, 2 * u, scale=0.1)
        out[c + "4.conv.weight"] = _rand(g, u, 1, shape.kernel)
        norm(c + "5.")
        out[c + "5.running_mean"] = 0.1 * _rand(g, u, scale=1)
        out[c + "5.running_var"] = 1 + 0.2 * torch.rand(u, generator=g)
        out[c + "5.num_batches_tracked"] = torch.tensor(1000, dtype=torch.int64)
        out[c + "7.conv.weight"] = _rand(g, u, u, 1)
        out[c + "7.conv.bias"] = _rand(g, u, scale=0.1)
        norm(p + "4.")
    out["cnn.weight"] = _rand(g, u, u, 2 * shape.delay + 1)
    out["cnn.bias"] = _rand(g, u, scale=0.1)
    linear("dec.encoder.", u, 345)
    norm("dec.encoder_norm.")
    out["dec.pos_enc.pe"] = slot_positions(shape.positions, u)
    linear("dec.convert.", u, 2 * u)
    for j in range(shape.decoder_layers):
        p = f"dec.layers.{j}."
        retention(p + "self_attn1.", p + "ret_pos1.")
        out[p + "self_attn2.in_proj_weight"] = _rand(g, 3 * u, u)
        out[p + "self_attn2.in_proj_bias"] = _rand(g, 3 * u, scale=0.1)
        linear(p + "self_attn2.out_proj.", u, u)
        linear(p + "linear1.", shape.decoder_units, u)
        linear(p + "linear2.", u, shape.decoder_units)
        for n in ("norm11.", "norm12.", "norm21.", "norm22."):
            norm(p + n)
    return out


def training_name(name: str) -> str:
    """A cleaned-up name as the training checkpoint holds it."""
    if name.startswith("dec.layers."):
        name = "dec.attractor_decoder.layers." + name[len("dec.layers."):]
    return "model." + name


def training_checkpoint(state: Dict[str, torch.Tensor]) -> dict:
    return {"epoch": 99, "global_step": 123456, "pytorch-lightning_version": "1.8.2",
            "state_dict": collections.OrderedDict((training_name(k), v) for k, v in state.items()),
            "hyper_parameters": {"model": {"params": {"n_units": 256, "n_heads": 4}}},
            "optimizer_states": [{"state": {}, "param_groups": [{"lr": 1e-4}]}],
            "lr_schedulers": [], "callbacks": {"ModelCheckpoint": ModelCheckpoint("val_der")}}


def write_checkpoint(path: str, shape: Shape = SMALL, seed: int = 0) -> str:
    torch.save(training_checkpoint(state_dict(shape, seed)), path)
    return path
