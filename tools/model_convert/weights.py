"""Checked access to the state dict: every tensor is looked up with its expected shape, and a
weight must hold finite floating-point values, whatever their width."""
from __future__ import annotations

from typing import Dict, Mapping, Optional, Sequence

import torch

from model_convert.errors import MissingTensor, NonFiniteWeight, ShapeMismatch, StoredType
from model_convert.lazy_tensors import LazyTensors


class Weights:
    def __init__(self, tensors: Mapping[str, torch.Tensor]) -> None:
        self._tensors = tensors

    def has(self, key: str) -> bool:
        return key in self._tensors

    def keys(self):
        return self._tensors.keys()

    def shape(self, key: str) -> Sequence[int]:
        if key not in self._tensors:
            raise MissingTensor(key)
        if isinstance(self._tensors, LazyTensors):  # without reading the tensor
            return self._tensors.shape(key)
        return list(self._tensors[key].shape)

    def get(self, key: str, shape: Optional[Sequence[int]] = None, floating: bool = True) -> torch.Tensor:
        """The tensor `key`, of `shape` when given. Unless `floating` is false (a table of whole
        numbers the network reads as such), one of whole numbers or truth values is refused:
        cast to a weight's type, it would pass for one."""
        if key not in self._tensors:
            raise MissingTensor(key)
        tensor = self._tensors[key]
        if shape is not None and list(tensor.shape) != list(shape):
            raise ShapeMismatch(key, shape, tensor.shape)
        if floating and not tensor.is_floating_point():
            raise StoredType(key, tensor.dtype)
        if tensor.is_floating_point() and not _finite(tensor):
            raise NonFiniteWeight(key)
        return tensor

    def load_into(self, module: torch.nn.Module, prefix: str,
                  renames: Optional[Dict[str, str]] = None, optional: Sequence[str] = ()) -> None:
        """Copies every parameter and buffer of `module` from `prefix` + its name (or the
        renamed name), checking each shape against the module's own. A name whose last part
        is in `optional` is left as it is when the checkpoint lacks it."""
        renames = renames or {}
        own = dict(module.named_parameters())
        own.update(dict(module.named_buffers()))
        with torch.no_grad():
            for name, target in own.items():
                key = prefix + renames.get(name, name)
                if name.rsplit(".", 1)[-1] in optional and key not in self._tensors:
                    continue
                source = self.get(key, target.shape, floating=target.is_floating_point())
                target.copy_(source.to(target.dtype))


# Values checked at a time: the check's flags take a byte each.
_FINITE_CHECK_VALUES = 1 << 22


def _finite(tensor: torch.Tensor) -> bool:
    """Whether every value is finite, checked a stretch at a time so that the check holds no
    copy of a large tensor's size."""
    values = tensor.detach().reshape(-1)
    return all(bool(torch.isfinite(values[start:start + _FINITE_CHECK_VALUES]).all())
               for start in range(0, values.numel(), _FINITE_CHECK_VALUES))
