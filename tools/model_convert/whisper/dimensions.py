"""The model's dimensions held against its tensors before any network is built: a dimension
the weights contradict would otherwise be allocated first (200,000 layers, a context of a
billion positions) and only found wrong when the weights are copied in."""
from __future__ import annotations

import re
from typing import Dict

from model_convert.errors import UnsupportedModel
from model_convert.weights import Weights

# Far above every published size; the tensors must agree with the dimensions anyway.
MAX_LAYERS = 128
MAX_TEXT_POSITIONS = 4096


def _stored_layers(weights: Weights, side: str) -> int:
    found = {int(m.group(1)) for k in weights.keys() if (m := re.match(side + r"\.blocks\.(\d+)\.", k))}
    if found != set(range(len(found))):
        raise UnsupportedModel(f"the {side} blocks stored are not numbered from 0 without gaps")
    return len(found)


def _dimension(weights: Weights, key: str, index: int) -> int:
    shape = weights.shape(key)
    return int(shape[index]) if len(shape) > index else -1


def check_dimensions(dims: Dict[str, int], weights: Weights) -> None:
    """Raises UnsupportedModel (or MissingTensor) when a dimension is out of bounds or
    differs from what the tensors hold."""
    width = dims["n_audio_state"]
    for side, layers, heads in (("encoder", "n_audio_layer", "n_audio_head"),
                                ("decoder", "n_text_layer", "n_text_head")):
        if not 1 <= dims[layers] <= MAX_LAYERS:
            raise UnsupportedModel(f"{layers} is {dims[layers]} (1 to {MAX_LAYERS} are rebuilt)")
        if dims[layers] != _stored_layers(weights, side):
            raise UnsupportedModel(f"{layers} is {dims[layers]} but the weights hold "
                                   f"{_stored_layers(weights, side)} {side} blocks")
        if not 1 <= dims[heads] <= width or width % dims[heads]:
            raise UnsupportedModel(f"{heads} {dims[heads]} does not divide the width {width}")
    if not 1 <= dims["n_text_ctx"] <= MAX_TEXT_POSITIONS:
        raise UnsupportedModel(f"n_text_ctx is {dims['n_text_ctx']} (at most {MAX_TEXT_POSITIONS})")
    stored = [("n_mels", "encoder.conv1.weight", 1), ("n_audio_state", "encoder.conv1.weight", 0),
              ("n_audio_ctx", "encoder.positional_embedding", 0), ("n_vocab", "decoder.token_embedding.weight", 0),
              ("n_text_state", "decoder.token_embedding.weight", 1),
              ("n_text_ctx", "decoder.positional_embedding", 0)]
    for name, key, index in stored:
        if _dimension(weights, key, index) != dims[name]:
            raise UnsupportedModel(f"{name} is {dims[name]} but tensor '{key}' has shape {list(weights.shape(key))}")
