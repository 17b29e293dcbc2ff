"""One module's state dict as the publishers save it, made ready for the rebuilt networks: the
multi-device "module." prefix dropped, weight and spectral normalisation folded into plain
weights, every tensor float32."""
from __future__ import annotations

from typing import Dict

import torch

from model_convert.errors import UnsupportedModel

_PREFIX = "module."
# Weight normalisation as torch.nn.utils.weight_norm names it, and as its successor in
# torch.nn.utils.parametrizations does.
_WEIGHT_NORM = ((".weight_g", ".weight_v"),
                (".parametrizations.weight.original0", ".parametrizations.weight.original1"))
_SPECTRAL_NORM = (".weight_orig", ".weight_u", ".weight_v")


def strip_prefix(tensors: Dict[str, torch.Tensor]) -> Dict[str, torch.Tensor]:
    """Keys without a leading "module." (kept as they are where there is none)."""
    return {key[len(_PREFIX):] if key.startswith(_PREFIX) else key: value for key, value in tensors.items()}


def _as_float(key: str, tensor: torch.Tensor) -> torch.Tensor:
    if not tensor.is_floating_point():
        raise UnsupportedModel(f"tensor '{key}' holds {tensor.dtype}, not floating-point weights")
    return tensor.to(torch.float32)


def fold_weight_norm(g: torch.Tensor, v: torch.Tensor) -> torch.Tensor:
    """w = g · v / ‖v‖, the norm over every axis but the first."""
    norm = v.reshape(v.shape[0], -1).norm(dim=1).reshape([-1] + [1] * (v.dim() - 1))
    return g * v / norm


def fold_spectral_norm(weight: torch.Tensor, u: torch.Tensor, v: torch.Tensor) -> torch.Tensor:
    """The evaluation-time weight: the stored one divided by uᵀ W v (no power iteration)."""
    sigma = torch.dot(u, weight.reshape(weight.shape[0], -1) @ v)
    return weight / sigma


def prepared(tensors: Dict[str, torch.Tensor], what: str) -> Dict[str, torch.Tensor]:
    """`tensors` with the prefix dropped, normalisations folded into "<m>.weight" and every
    value float32. Refuses a normalised weight whose parts do not fit together, and a tensor
    that is not floating point (a stored counter such as position ids excepted)."""
    if not isinstance(tensors, dict) or not all(isinstance(k, str) and isinstance(v, torch.Tensor)
                                                for k, v in tensors.items()):
        raise UnsupportedModel(f"'{what}' is not a mapping of names to tensors")
    source = strip_prefix(tensors)
    out: Dict[str, torch.Tensor] = {}
    used = set()
    for key in source:
        orig, u_suffix, v_suffix = _SPECTRAL_NORM
        if key.endswith(orig):
            module = key[:-len(orig)]
            u, v = source.get(module + u_suffix), source.get(module + v_suffix)
            if u is None or v is None:
                raise UnsupportedModel(f"'{what}.{module}' has a spectral-normalised weight without its vectors")
            weight = _as_float(key, source[key])
            if u.dim() != 1 or v.dim() != 1 or u.numel() != weight.shape[0] or \
                    v.numel() != weight[0].numel():
                raise UnsupportedModel(f"'{what}.{module}' has spectral-norm vectors that do not fit its weight")
            out[module + ".weight"] = fold_spectral_norm(weight, _as_float(key, u), _as_float(key, v))
            used.update({key, module + u_suffix, module + v_suffix})
    for g_suffix, v_suffix in _WEIGHT_NORM:
        for key in source:
            if not key.endswith(g_suffix) or key in used:
                continue
            module = key[:-len(g_suffix)]
            v = source.get(module + v_suffix)
            if v is None:
                raise UnsupportedModel(f"'{what}.{module}' has a weight-norm magnitude without its direction")
            g = _as_float(key, source[key])
            v = _as_float(key, v)
            if g.numel() != v.shape[0] or g.dim() != v.dim():
                raise UnsupportedModel(f"'{what}.{module}' has a weight-norm magnitude that does not fit its weight")
            out[module + ".weight"] = fold_weight_norm(g, v)
            used.update({key, module + v_suffix})
    for key, value in source.items():
        if key in used:
            continue
        out[key] = value if not value.is_floating_point() else value.to(torch.float32)
    return out


def with_prefix(prefix: str, tensors: Dict[str, torch.Tensor]) -> Dict[str, torch.Tensor]:
    return {prefix + key: value for key, value in tensors.items()}
