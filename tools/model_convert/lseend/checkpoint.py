"""An LS-EEND checkpoint as its authors publish it: a training checkpoint (its weights under
"state_dict", beside the trainer's own objects) or an averaged state dict, read with the
restricted unpickler. The publisher's key clean-up is applied: a leading "model." goes and the
attractor decoder's layers are renamed."""
from __future__ import annotations

from typing import Dict

import torch

from model_convert.errors import NotACheckpoint
from model_convert.pickled_checkpoint import Placeholder, load_checkpoint
from model_convert.weights import Weights

KIND = "an LS-EEND checkpoint (.ckpt)"
_RENAMES = (("dec.attractor_decoder.layers.", "dec.layers."),)


def _clean(name: str) -> str:
    if name.startswith("model."):
        name = name[len("model."):]
    for old, new in _RENAMES:
        if name.startswith(old):
            name = new + name[len(old):]
    return name


def read_weights(path: str) -> Weights:
    content = load_checkpoint(path, path, KIND)
    if isinstance(content, dict) and not isinstance(content, Placeholder) and "state_dict" in content:
        content = content["state_dict"]
    if not isinstance(content, dict) or isinstance(content, Placeholder) or not content:
        raise NotACheckpoint(path, "it holds no state dict", KIND)
    tensors: Dict[str, torch.Tensor] = {}
    for name, value in content.items():
        if not isinstance(name, str) or not isinstance(value, torch.Tensor):
            raise NotACheckpoint(path, f"its state dict holds {name!r}, which is not a tensor", KIND)
        tensors[_clean(name)] = value.float() if value.is_floating_point() else value
    return Weights(tensors)
