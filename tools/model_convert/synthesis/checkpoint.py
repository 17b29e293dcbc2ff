"""What Kokoro and StyleTTS2 checkpoints share: a configuration file beside the .pth, the
checked readers of its values, the state dicts of the named modules merged under their
names, and the depths the configuration gives checked against the text encoder's tensors."""
from __future__ import annotations

import os
from dataclasses import dataclass
from typing import Any, Callable, Dict, List, Sequence, Tuple

import torch

from model_convert.config_file import failure_cause
from model_convert.errors import NotACheckpoint, UnsupportedModel
from model_convert.regular_file import FileTooLarge, read_regular
from model_convert.synthesis.albert import AlbertShape
from model_convert.synthesis.state_dict import prepared, with_prefix
from model_convert.weights import Weights

MAX_CONFIG_BYTES = 16 << 20


@dataclass(frozen=True)
class SynthesisGeometry:
    """The sizes the shared pieces are built from: the text and prosody predictors, the
    phoneme encoder and the vocoder's upsampling and residual blocks."""
    vocabulary: int
    hidden: int
    style: int
    depth: int
    bins: int
    kernel: int
    albert: AlbertShape
    upsample_rates: List[int]
    upsample_kernels: List[int]
    resblock_kernels: List[int]
    resblock_dilations: List[List[int]]


def read_config_beside(path: str, name: str, kind: str, parse: Callable[[str, str, str, str], Any]) -> Any:
    """The file `name` in the checkpoint's folder, parsed by `parse` (read_json or read_yaml
    of config_file); a missing, oversized or unreadable one is not this kind of checkpoint."""
    config_path = os.path.join(os.path.dirname(os.path.abspath(path)), name)
    try:
        text = read_regular(config_path, MAX_CONFIG_BYTES).decode("utf-8")
    except FileNotFoundError:
        raise NotACheckpoint(path, f"there is no {name} beside it", kind) from None
    except FileTooLarge:
        raise NotACheckpoint(path, f"its {name} is larger than a configuration", kind) from None
    except (OSError, UnicodeDecodeError) as failure:
        raise NotACheckpoint(path, f"its {name} cannot be read ({failure_cause(failure)})", kind) from None
    return parse(text, path, kind, f"its {name}")


class ConfigValues:
    """Positive whole numbers read from a section of the file `name`; `where` is the
    section's path as the messages name it."""

    def __init__(self, name: str, section: Dict[str, Any], where: str = "") -> None:
        self.name = name
        self.section = section
        self.where = where

    def integer(self, key: str) -> int:
        value = self.section.get(key)
        if isinstance(value, bool) or not isinstance(value, int) or value <= 0:
            raise UnsupportedModel(f"{self.name}: '{self.where}{key}' is {value!r}, not a positive whole number")
        return value

    def integers(self, key: str) -> List[int]:
        value = self.section.get(key)
        if not isinstance(value, list) or not value or \
                not all(isinstance(v, int) and not isinstance(v, bool) and v > 0 for v in value):
            raise UnsupportedModel(f"{self.name}: '{self.where}{key}' is {value!r}, not a list of positive "
                                   "whole numbers")
        return list(value)

    def dilations(self, key: str, kernels: Sequence[int]) -> List[List[int]]:
        """A list of positive dilations for each residual kernel."""
        value = self.section.get(key)
        if not isinstance(value, list) or len(value) != len(kernels) or \
                not all(isinstance(d, list) and d and all(isinstance(v, int) and v > 0 for v in d) for d in value):
            raise UnsupportedModel(f"{self.name}: '{self.where}{key}' does not give dilations for each residual "
                                   "kernel")
        return [list(d) for d in value]


def vocoder_blocks(vocoder: ConfigValues) -> Dict[str, Any]:
    """The vocoder's upsampling rates and kernels and its residual kernels and dilations, as
    SynthesisGeometry names them."""
    blocks = {"upsample_rates": vocoder.integers("upsample_rates"),
              "upsample_kernels": vocoder.integers("upsample_kernel_sizes"),
              "resblock_kernels": vocoder.integers("resblock_kernel_sizes")}
    blocks["resblock_dilations"] = vocoder.dilations("resblock_dilation_sizes", blocks["resblock_kernels"])
    return blocks


def module_weights(container: Dict[str, Any], modules: Sequence[str], path: str, holder: str, kind: str) -> \
        Dict[str, torch.Tensor]:
    """Each module's state dict in `container` (which the messages call `holder`), prepared
    and under the module's name."""
    missing = [name for name in modules if name not in container]
    if missing:
        raise NotACheckpoint(path, f"{holder} no state dict for {', '.join(missing)}", kind)
    tensors: Dict[str, torch.Tensor] = {}
    for name in modules:
        tensors.update(with_prefix(name + ".", prepared(container[name], name)))
    return tensors


def depth_checks(depth: int) -> List[Tuple[str, bool]]:
    """The text encoders' keys that must be present (True) or absent for `depth` layers."""
    return [(f"text_encoder.cnn.{depth - 1}.0.weight", True),
            (f"text_encoder.cnn.{depth}.0.weight", False),
            (f"predictor.text_encoder.lstms.{2 * depth - 1}.fc.weight", True),
            (f"predictor.text_encoder.lstms.{2 * depth}.weight_ih_l0", False)]


def check_depths(weights: Weights, checks: Sequence[Tuple[str, bool]], what: str) -> None:
    """Each key present or absent as `checks` say; `what` gives the depths in the message."""
    for key, present in checks:
        if weights.has(key) != present:
            raise UnsupportedModel(f"{what}, but the checkpoint {'lacks' if present else 'has'} '{key}'")
