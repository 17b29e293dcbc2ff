"""The FSMN voice-activity scorer: two affine layers into the memory width, blocks of a
bias-free projection, a causal FSMN memory (a depthwise convolution over the projected frames,
added to them) and an affine layer with ReLU, then two affine layers to the class posteriors.
Widths, block count and memory length are read from the tensors; the configuration must agree."""
from __future__ import annotations

from typing import Any, Dict

import torch
import torch.nn.functional as F

from model_convert.errors import UnsupportedModel
from model_convert.funasr.files import expect, section
from model_convert.funasr.sanm import count_layers, linear
from model_convert.weights import Weights

FEATURES = 400  # 80 mel bands × 5 stacked frames


def check_config(config: Dict[str, Any], weights: Weights) -> None:
    """The released config.yaml is expected to equal the publisher's template; what the scorer
    depends on is read and refused where it differs."""
    expect(config, "", {"encoder": "FSMN"})
    conf = section(config, "encoder_conf")
    # A look-ahead memory (rorder) or a strided one would read other frames than ours.
    expect(config, "encoder_conf", {"rorder": 0, "rstride": 0, "lstride": 1})
    kernel = weights.shape("encoder.fsmn.0.fsmn_block.conv_left.weight")[2]
    if "lorder" in conf and conf["lorder"] != kernel:
        raise UnsupportedModel(f"config.yaml sets encoder_conf.lorder to {conf['lorder']!r}; the memory holds {kernel}")
    # The application reads column 0 as the silence probability.
    expect(config, "model_conf", {"sil_pdf_ids": [0]})


class Block(torch.nn.Module):
    def __init__(self, weights: Weights, prefix: str) -> None:
        super().__init__()
        self.project = linear(weights, prefix + "linear.linear.", bias=False)
        key = prefix + "fsmn_block.conv_left.weight"
        channels = self.project.out_features
        shape = weights.shape(key)
        if len(shape) != 4 or shape[0] != channels or shape[1] != 1 or shape[3] != 1:
            raise UnsupportedModel(f"tensor '{key}' has shape {shape}; [{channels}, 1, order, 1] is needed")
        self.memory = torch.nn.Conv1d(channels, channels, shape[2], groups=channels, bias=False)
        with torch.no_grad():
            self.memory.weight.copy_(weights.get(key)[:, :, :, 0])
        if weights.has(prefix + "fsmn_block.conv_right.weight"):
            raise UnsupportedModel(f"the block {prefix} looks ahead (it has a conv_right memory)")
        self.history = shape[2] - 1
        self.affine = linear(weights, prefix + "affine.linear.")

    def forward(self, x: torch.Tensor) -> torch.Tensor:
        p = self.project(x).transpose(1, 2)
        m = p + self.memory(F.pad(p, (self.history, 0)))
        return torch.relu(self.affine(m.transpose(1, 2)))


class FsmnScorer(torch.nn.Module):
    """[B, T, 400] into [B, T, classes] posteriors."""

    def __init__(self, weights: Weights) -> None:
        super().__init__()
        self.in1 = linear(weights, "encoder.in_linear1.linear.")
        if self.in1.in_features != FEATURES:
            raise UnsupportedModel(f"the scorer takes {self.in1.in_features} values per frame; the preprocessor "
                                   f"gives {FEATURES}")
        self.in2 = linear(weights, "encoder.in_linear2.linear.")
        blocks = count_layers(weights, "encoder.fsmn.{}.linear.linear.weight")
        if blocks == 0:
            raise UnsupportedModel("the scorer has no FSMN blocks")
        self.blocks = torch.nn.Sequential(*[Block(weights, f"encoder.fsmn.{i}.") for i in range(blocks)])
        self.out1 = linear(weights, "encoder.out_linear1.linear.")
        self.out2 = linear(weights, "encoder.out_linear2.linear.")

    def forward(self, x: torch.Tensor) -> torch.Tensor:
        x = self.blocks(torch.relu(self.in2(self.in1(x))))
        return torch.softmax(self.out2(self.out1(x)), dim=-1)
