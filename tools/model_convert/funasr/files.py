"""A FunASR model folder as its publisher releases it: model.pt (a torch.save of a flat state
dict of tensors), config.yaml and the am.mvn feature statistics, beside the family's own
vocabulary file. Every reader refuses in one line what it cannot use."""
from __future__ import annotations

import os
from typing import Any, Dict, List, Sequence

import numpy
import torch

from model_convert.config_file import read_text, read_yaml
from model_convert.errors import NotACheckpoint, UnsupportedModel
from model_convert.regular_file import FileTooLarge, read_regular
from model_convert.torch_file import load_data
from model_convert.weights import Weights

MODEL = "model.pt"
CONFIG = "config.yaml"
CMVN = "am.mvn"
# config.yaml is read whole; the publisher's are a few kilobytes.
MAX_CONFIG_BYTES = 16 << 20
# Where the publisher's loader looks for the tensors when the file wraps them.
_WRAPPERS = ("state_dict", "model_state_dict", "model")


def read_weights(folder: str, kind: str, prefixes: Sequence[str]) -> Weights:
    """The state dict of folder/model.pt, unwrapped as the publisher's loader does. A key
    outside `prefixes` is refused: it would belong to a network this converter does not know."""
    path = os.path.join(folder, MODEL)
    content = load_data(path, path, kind)
    if isinstance(content, dict):
        for wrapper in _WRAPPERS:
            if isinstance(content.get(wrapper), dict):
                content = content[wrapper]
                break
    if not isinstance(content, dict) or not content:
        raise NotACheckpoint(path, "it holds no state dict", kind)
    for name, value in content.items():
        if not isinstance(name, str) or not isinstance(value, torch.Tensor):
            raise NotACheckpoint(path, f"it holds {name!r}, which is not a tensor", kind)
        if not name.startswith(tuple(prefixes)):
            raise UnsupportedModel(f"{path} holds the tensor '{name}', which is outside "
                                   f"{', '.join(p + '*' for p in prefixes)}")
    return Weights({name: value.float() if value.is_floating_point() else value for name, value in content.items()})


def read_config(folder: str, kind: str) -> Dict[str, Any]:
    path = os.path.join(folder, CONFIG)
    try:
        text = read_regular(path, MAX_CONFIG_BYTES)
    except FileTooLarge:
        raise NotACheckpoint(path, "it is larger than a configuration", kind) from None
    except OSError as failure:
        raise NotACheckpoint(path, f"cannot read it ({failure.strerror or failure})", kind) from None
    config = read_yaml(text, path, kind, "it")
    if not isinstance(config, dict):
        raise NotACheckpoint(path, "it holds no mapping", kind)
    return config


def section(config: Dict[str, Any], name: str) -> Dict[str, Any]:
    value = config.get(name)
    return value if isinstance(value, dict) else {}


def expect(config: Dict[str, Any], where: str, supported: Dict[str, Any]) -> None:
    """Refuses a configuration value that is present and differs from the one the converted
    models are built for; an absent one is taken to be that one, as in the publisher's
    templates."""
    values = section(config, where) if where else config
    for name, wanted in supported.items():
        if name in values and values[name] != wanted:
            key = f"{where}.{name}" if where else name
            raise UnsupportedModel(f"{CONFIG} sets {key} to {values[name]!r}; only {wanted!r} is supported")


def read_cmvn(folder: str, width: int, kind: str) -> List[numpy.ndarray]:
    """The shift and scale vectors of am.mvn (a Kaldi nnet1 text: <AddShift> then <Rescale>,
    each followed by a line "<LearnRateCoef> 0 [ values ]"), each `width` values long."""
    path = os.path.join(folder, CMVN)
    lines = read_text(path, kind, "it is missing", "cannot read it", MAX_CONFIG_BYTES).splitlines()
    vectors = []
    for component in ("<AddShift>", "<Rescale>"):
        at = next((i for i, line in enumerate(lines) if line.split()[:1] == [component]), None)
        if at is None or at + 1 >= len(lines):
            raise NotACheckpoint(path, f"it has no {component} vector", kind)
        tokens = lines[at + 1].split()
        if "[" not in tokens or "]" not in tokens:
            raise NotACheckpoint(path, f"the line after {component} holds no [ ... ] vector", kind)
        try:
            values = numpy.array([float(t) for t in tokens[tokens.index("[") + 1:tokens.index("]")]], numpy.float32)
        except ValueError:
            raise NotACheckpoint(path, f"the {component} vector holds something that is not a number", kind) from None
        if values.shape[0] != width:
            raise UnsupportedModel(f"{path} has {values.shape[0]} {component} values; the features have {width}")
        if not numpy.isfinite(values).all():
            raise NotACheckpoint(path, f"the {component} vector holds values that are not finite", kind)
        vectors.append(values)
    return vectors
