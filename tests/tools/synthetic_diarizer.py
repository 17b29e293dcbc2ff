"""Writes speaker-diarization pipeline folders in the published layout (key names and shapes
of the data sheet, random weights) for the converter's tests: segmentation/pytorch_model.bin
and embedding/pytorch_model.bin as training checkpoints that carry objects of the publisher's
own classes beside the weights, plda/xvec_transform.npz and plda/plda.npz. Sizes default to
the published ones; tests shrink the LSTM, the fully connected layers and the ResNet."""
from __future__ import annotations

import collections
import dataclasses
import enum
import math
import os
from dataclasses import dataclass, field
from typing import Dict, List, Optional

import numpy as np
import torch


@dataclass
class Shape:
    lstm_hidden: int = 128
    lstm_layers: int = 4
    linear_hidden: int = 128
    linear_layers: int = 2
    base_channels: int = 32
    blocks: List[int] = field(default_factory=lambda: [3, 4, 6, 3])


SMALL = Shape(lstm_hidden=16, lstm_layers=2, linear_hidden=16, linear_layers=2, base_channels=4, blocks=[1, 1, 1, 1])


# Stand-ins for the publisher's classes that its checkpoints pickle beside the weights.
class Problem(enum.Enum):
    MONO_LABEL_CLASSIFICATION = 1


@dataclasses.dataclass
class Specifications:
    problem: Problem
    duration: float
    classes: List[str]
    powerset_max_classes: int


class AttributeDict(dict):
    """The training framework keeps its hyper-parameters in a dict subclass of its own."""


def _generator(seed: int) -> torch.Generator:
    return torch.Generator().manual_seed(seed)


def _rand(generator: torch.Generator, *size: int, scale: Optional[float] = None) -> torch.Tensor:
    fan_in = int(np.prod(size[1:])) if len(size) > 1 else 1
    return torch.randn(*size, generator=generator) * (scale if scale is not None else 1.0 / math.sqrt(fan_in))


def segmentation_state(shape: Shape, seed: int = 0, sinc_buffers: bool = True) -> Dict[str, torch.Tensor]:
    g = _generator(seed)
    out: Dict[str, torch.Tensor] = collections.OrderedDict()
    out["sincnet.wav_norm1d.weight"] = 1 + 0.1 * _rand(g, 1, scale=1)
    out["sincnet.wav_norm1d.bias"] = 0.1 * _rand(g, 1, scale=1)
    prefix = "sincnet.conv1d.0.filterbank."
    # Cut-offs spread over the band as the filters are initialised, nudged at random.
    mel = np.linspace(2595 * np.log10(1 + 30 / 700), 2595 * np.log10(1 + 7950 / 700), 41)
    hz = 700 * (10 ** (mel / 2595) - 1)
    out[prefix + "low_hz_"] = torch.tensor(hz[:-1] - 50, dtype=torch.float32)[:, None] + _rand(g, 40, 1, scale=5)
    out[prefix + "band_hz_"] = torch.tensor(np.diff(hz) - 50, dtype=torch.float32)[:, None].abs() + 1
    if sinc_buffers:
        out[prefix + "n_"] = (2 * math.pi * torch.arange(-125, 0, dtype=torch.float64) / 16000).float()[None, :]
        out[prefix + "window_"] = torch.from_numpy(np.hamming(251)[:125]).float()
    out["sincnet.conv1d.1.weight"] = _rand(g, 60, 80, 5)
    out["sincnet.conv1d.1.bias"] = _rand(g, 60, scale=0.1)
    out["sincnet.conv1d.2.weight"] = _rand(g, 60, 60, 5)
    out["sincnet.conv1d.2.bias"] = _rand(g, 60, scale=0.1)
    for index, channels in enumerate((80, 60, 60)):
        out[f"sincnet.norm1d.{index}.weight"] = 1 + 0.1 * _rand(g, channels, scale=1)
        out[f"sincnet.norm1d.{index}.bias"] = 0.1 * _rand(g, channels, scale=1)
    hidden = shape.lstm_hidden
    for layer in range(shape.lstm_layers):
        inputs = 60 if layer == 0 else 2 * hidden
        for suffix in ("", "_reverse"):
            out[f"lstm.weight_ih_l{layer}{suffix}"] = _rand(g, 4 * hidden, inputs)
            out[f"lstm.weight_hh_l{layer}{suffix}"] = _rand(g, 4 * hidden, hidden)
            out[f"lstm.bias_ih_l{layer}{suffix}"] = _rand(g, 4 * hidden, scale=0.1)
            out[f"lstm.bias_hh_l{layer}{suffix}"] = _rand(g, 4 * hidden, scale=0.1)
    widths = [2 * hidden] + [shape.linear_hidden] * shape.linear_layers
    for layer in range(shape.linear_layers):
        out[f"linear.{layer}.weight"] = _rand(g, widths[layer + 1], widths[layer])
        out[f"linear.{layer}.bias"] = _rand(g, widths[layer + 1], scale=0.1)
    out["classifier.weight"] = _rand(g, 7, widths[-1])
    # Single speakers likelier than none or pairs, so that random weights still split frames.
    out["classifier.bias"] = torch.tensor([-1.0, 0.5, 0.5, 0.5, -2.0, -2.0, -2.0])
    return out


def hyper_parameters(shape: Shape) -> AttributeDict:
    return AttributeDict(
        sincnet={"stride": 10}, lstm={"hidden_size": shape.lstm_hidden, "num_layers": shape.lstm_layers,
                                      "bidirectional": True, "monolithic": True, "dropout": 0.5},
        linear={"hidden_size": shape.linear_hidden, "num_layers": shape.linear_layers},
        sample_rate=16000, num_channels=1)


def _batch_norm(g: torch.Generator, prefix: str, channels: int, out: Dict[str, torch.Tensor]) -> None:
    out[prefix + "weight"] = 1 + 0.1 * _rand(g, channels, scale=1)
    out[prefix + "bias"] = 0.1 * _rand(g, channels, scale=1)
    out[prefix + "running_mean"] = 0.1 * _rand(g, channels, scale=1)
    out[prefix + "running_var"] = 1 + 0.2 * torch.rand(channels, generator=g)
    out[prefix + "num_batches_tracked"] = torch.tensor(1000, dtype=torch.int64)


def embedding_state(shape: Shape, seed: int = 1) -> Dict[str, torch.Tensor]:
    g = _generator(seed)
    out: Dict[str, torch.Tensor] = collections.OrderedDict()
    base = shape.base_channels
    out["resnet.conv1.weight"] = _rand(g, base, 1, 3, 3)
    _batch_norm(g, "resnet.bn1.", base, out)
    inputs = base
    for stage, count in enumerate(shape.blocks):
        outputs = base * 2 ** stage
        for block in range(count):
            prefix = f"resnet.layer{stage + 1}.{block}."
            out[prefix + "conv1.weight"] = _rand(g, outputs, inputs, 3, 3)
            _batch_norm(g, prefix + "bn1.", outputs, out)
            out[prefix + "conv2.weight"] = _rand(g, outputs, outputs, 3, 3, scale=0.5 / math.sqrt(outputs * 9))
            _batch_norm(g, prefix + "bn2.", outputs, out)
            if block == 0 and (stage > 0 or inputs != outputs):
                out[prefix + "shortcut.0.weight"] = _rand(g, outputs, inputs, 1, 1)
                _batch_norm(g, prefix + "shortcut.1.", outputs, out)
            inputs = outputs
    statistics = 2 * base * 8 * 10
    out["resnet.seg_1.weight"] = _rand(g, 256, statistics)
    out["resnet.seg_1.bias"] = _rand(g, 256, scale=0.1)
    return out


def plda_arrays(seed: int = 2) -> tuple:
    """(xvec_transform arrays, plda arrays): a well-conditioned transform and positive psi."""
    r = np.random.default_rng(seed)
    transform = {"mean1": r.normal(size=256), "lda": r.normal(size=(256, 128)) / 16, "mean2": r.normal(size=128) * 0.1}
    q, _ = np.linalg.qr(r.normal(size=(128, 128)))
    plda = {"mu": r.normal(size=128) * 0.1, "tr": q * r.uniform(0.5, 2.0, size=128)[:, None],
            "psi": np.sort(r.uniform(0.1, 50.0, size=128))[::-1].copy()}
    return transform, plda


def training_checkpoint(state: Dict[str, torch.Tensor], hparams: Optional[dict] = None) -> dict:
    checkpoint = {"epoch": 12, "global_step": 34000, "pytorch-lightning_version": "2.1.0",
                  "state_dict": state, "loops": {}, "callbacks": {}, "optimizer_states": [], "lr_schedulers": [],
                  "pyannote.audio": {"versions": {"torch": "2.1.0", "pyannote.audio": "3.1.0"},
                                     "architecture": {"module": "pyannote.audio.models", "class": "Model"},
                                     "specifications": Specifications(Problem.MONO_LABEL_CLASSIFICATION, 10.0,
                                                                      ["speaker#1", "speaker#2", "speaker#3"], 2)}}
    if hparams is not None:
        checkpoint["hparams_name"] = "kwargs"
        checkpoint["hyper_parameters"] = hparams
    return checkpoint


def write_pipeline(folder: str, shape: Shape = SMALL, seed: int = 0, sinc_buffers: bool = True,
                   segmentation: Optional[dict] = None, embedding: Optional[dict] = None,
                   transform: Optional[dict] = None, plda: Optional[dict] = None) -> str:
    """The four files; any of them may be given in place of the synthetic one (a checkpoint as
    the whole pickled object, the npz contents as arrays)."""
    for sub in ("segmentation", "embedding", "plda"):
        os.makedirs(os.path.join(folder, sub), exist_ok=True)
    published_transform, published_plda = plda_arrays(seed + 2)
    torch.save(segmentation if segmentation is not None else
               training_checkpoint(segmentation_state(shape, seed, sinc_buffers), hyper_parameters(shape)),
               os.path.join(folder, "segmentation", "pytorch_model.bin"))
    torch.save(embedding if embedding is not None else training_checkpoint(embedding_state(shape, seed + 1)),
               os.path.join(folder, "embedding", "pytorch_model.bin"))
    np.savez(os.path.join(folder, "plda", "xvec_transform.npz"), **(transform or published_transform))
    np.savez(os.path.join(folder, "plda", "plda.npz"), **(plda or published_plda))
    with open(os.path.join(folder, "config.yaml"), "w", encoding="utf-8") as f:
        f.write("version: 4.0.0\npipeline:\n  name: pyannote.audio.pipelines.SpeakerDiarization\n")
    return folder
