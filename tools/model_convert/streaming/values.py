"""Checked reading of config values and tensor dimensions: every value the converter relies on
is compared with what the recognizers run, and anything else is refused in one line."""
from __future__ import annotations

from typing import Any, Dict, Sequence

from model_convert.errors import UnsupportedModel
from model_convert.weights import Weights

# Bounds on what a config may ask for, well above the released sizes: every size is also
# compared with the tensors before any network is built, so these only keep a contradiction
# from costing memory first.
MAX_WIDTH = 16384
MAX_LAYERS = 256
MAX_VOCABULARY = 1 << 20


def section(config: Dict[str, Any], name: str) -> Dict[str, Any]:
    value = config.get(name)
    if not isinstance(value, dict):
        raise UnsupportedModel(f"the config has no '{name}' section")
    return value


def optional_section(config: Dict[str, Any], name: str) -> Dict[str, Any]:
    value = config.get(name)
    if value is None:
        return {}
    if not isinstance(value, dict):
        raise UnsupportedModel(f"the config's '{name}' is not a section")
    return value


def expect(what: str, actual: Any, allowed: Sequence[Any]) -> None:
    """`actual` must equal one of `allowed`, with the same type (True is not 1)."""
    if not any(type(actual) is type(a) and actual == a for a in allowed):
        raise UnsupportedModel(f"{what} is {actual!r}; the streaming recognizers run only {list(allowed)}")


def whole(what: str, value: Any, low: int, high: int) -> int:
    if isinstance(value, bool) or not isinstance(value, int) or not low <= value <= high:
        raise UnsupportedModel(f"{what} is {value!r}; a whole number from {low} to {high} is needed")
    return value


def number(what: str, value: Any, low: float, high: float) -> float:
    if isinstance(value, bool) or not isinstance(value, (int, float)) or not low <= value <= high:
        raise UnsupportedModel(f"{what} is {value!r}; a number from {low} to {high} is needed")
    return float(value)


def flag(what: str, value: Any) -> bool:
    if not isinstance(value, bool):
        raise UnsupportedModel(f"{what} is {value!r}; true or false is needed")
    return value


def dimension(weights: Weights, key: str, index: int) -> int:
    shape = weights.shape(key)
    if len(shape) <= index:
        raise UnsupportedModel(f"tensor '{key}' has shape {list(shape)}")
    return int(shape[index])


def matches(what: str, value: int, weights: Weights, key: str, index: int) -> None:
    if dimension(weights, key, index) != value:
        raise UnsupportedModel(f"{what} is {value} but tensor '{key}' has shape {list(weights.shape(key))}")
