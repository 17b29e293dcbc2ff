"""Reading the publisher's LuxTTS snapshot: config.json (the model's sizes), tokens.txt (the
token table) and model.pt (the state dict under "model"). The sizes the data sheet could not
confirm are read from config.json, falling back to the constructor's published defaults, and
every tensor shape is checked against them."""
from __future__ import annotations

import json
import os
import re
from dataclasses import dataclass
from typing import Any, Dict, List

import torch

from model_convert.config_file import read_text
from model_convert.errors import NotACheckpoint, UnsupportedModel
from model_convert.luxtts.zipformer import HeadShape, StackShape
from model_convert.pickled_checkpoint import load_checkpoint, state_dict
from model_convert.weights import Weights

KIND = "a LuxTTS snapshot (a folder with model.pt, config.json and tokens.txt)"
# The engine's mel features: 100 bands.
FEATURES = 100
# The constructor's defaults, which config.json's "model" section overrides.
DEFAULTS: Dict[str, Any] = {
    "feat_dim": 100, "text_embed_dim": 192, "text_encoder_dim": 192, "text_encoder_num_layers": 4,
    "text_encoder_feedforward_dim": 512, "text_encoder_num_heads": 4, "text_encoder_cnn_module_kernel": 9,
    "fm_decoder_dim": 512, "fm_decoder_feedforward_dim": 1536, "fm_decoder_num_heads": 4,
    "fm_decoder_downsampling_factor": [1, 2, 4, 2, 1], "fm_decoder_num_layers": [2, 2, 4, 4, 4],
    "fm_decoder_cnn_module_kernel": [31, 15, 7, 15, 31], "query_head_dim": 32, "value_head_dim": 12,
    "pos_head_dim": 4, "pos_dim": 48, "time_embed_dim": 192,
}


@dataclass
class Snapshot:
    text_stack: StackShape
    decoder_stacks: List[StackShape]
    heads: HeadShape
    embed_dim: int
    time_dim: int
    vocab: int
    pad_id: int
    weights: Weights
    tokens_text: str
    config_text: str


def _positive(config: Dict[str, Any], key: str, path: str) -> int:
    value = config.get(key, DEFAULTS[key])
    if isinstance(value, bool) or not isinstance(value, int) or value <= 0:
        raise NotACheckpoint(path, f"config.json's model.{key} is {value!r}, not a positive whole number", KIND)
    return value


def _list(config: Dict[str, Any], key: str, path: str) -> List[int]:
    value = config.get(key, DEFAULTS[key])
    if isinstance(value, int) and not isinstance(value, bool):
        value = [value]
    if not (isinstance(value, list) and value and all(isinstance(v, int) and not isinstance(v, bool) and v > 0
                                                      for v in value)):
        raise NotACheckpoint(path, f"config.json's model.{key} is {value!r}, not a list of positive numbers", KIND)
    return value


def shapes(config: Dict[str, Any], path: str):
    if _positive(config, "feat_dim", path) != FEATURES:
        raise UnsupportedModel(f"the model works on {config['feat_dim']} mel bands; the engine extracts {FEATURES}")
    heads = HeadShape(query=_positive(config, "query_head_dim", path), value=_positive(config, "value_head_dim", path),
                      pos_head=_positive(config, "pos_head_dim", path), pos_dim=_positive(config, "pos_dim", path))
    if heads.pos_dim % 2:
        raise UnsupportedModel(f"the positional table's width {heads.pos_dim} is odd")
    text = StackShape(dim=_positive(config, "text_encoder_dim", path),
                      layers=_positive(config, "text_encoder_num_layers", path),
                      heads=_positive(config, "text_encoder_num_heads", path),
                      feedforward=_positive(config, "text_encoder_feedforward_dim", path),
                      kernel=_positive(config, "text_encoder_cnn_module_kernel", path))
    factors = _list(config, "fm_decoder_downsampling_factor", path)
    layers = _list(config, "fm_decoder_num_layers", path)
    kernels = _list(config, "fm_decoder_cnn_module_kernel", path)
    if not len(factors) == len(layers) == len(kernels):
        raise UnsupportedModel("config.json gives the decoder's stacks different counts of factors, layers and kernels")
    dim = _positive(config, "fm_decoder_dim", path)
    decoder = [StackShape(dim=dim, layers=n, heads=_positive(config, "fm_decoder_num_heads", path),
                          feedforward=_positive(config, "fm_decoder_feedforward_dim", path), kernel=k, downsample=f)
               for f, n, k in zip(factors, layers, kernels)]
    for stack in [text] + decoder:
        if stack.dim % 4 or stack.feedforward % 4 or stack.kernel % 2 == 0:
            raise UnsupportedModel(f"a stack of width {stack.dim}, feed-forward {stack.feedforward} and kernel "
                                   f"{stack.kernel} is not one the network can have")
    return text, decoder, heads, _positive(config, "text_embed_dim", path), _positive(config, "time_embed_dim", path)


def _read_text(path: str, what: str) -> str:
    return read_text(path, KIND, f"the snapshot has no {what}", f"its {what} is unreadable")


def tokens(text: str, path: str) -> (int, int):
    """The table's size (its line count) and the id of the pad token "_"."""
    ids: Dict[str, int] = {}
    lines = [line for line in text.split("\n") if line]
    for number, line in enumerate(lines, 1):
        token, tab, value = line.rpartition("\t")
        if not tab or not re.fullmatch(r"\d+", value):
            raise NotACheckpoint(path, f"line {number} is not 'token<TAB>id'", KIND)
        ids[token] = int(value)
    if "_" not in ids:
        raise UnsupportedModel("tokens.txt has no pad token '_'")
    if sorted(ids.values()) != list(range(len(lines))):
        raise UnsupportedModel("tokens.txt's ids are not 0 to its line count less one, each once")
    return len(lines), ids["_"]


def read(folder: str) -> Snapshot:
    if not os.path.isdir(folder):
        raise NotACheckpoint(folder, "not a folder", KIND)
    config_path = os.path.join(folder, "config.json")
    config_text = _read_text(config_path, "config.json")
    try:
        config = json.loads(config_text)
    except (ValueError, RecursionError):
        raise NotACheckpoint(config_path, "config.json is not JSON", KIND) from None
    model_config = config.get("model") if isinstance(config, dict) else None
    if not isinstance(model_config, dict):
        raise NotACheckpoint(config_path, "config.json has no \"model\" section", KIND)
    text, decoder, heads, embed_dim, time_dim = shapes(model_config, config_path)
    tokens_path = os.path.join(folder, "tokens.txt")
    tokens_text = _read_text(tokens_path, "tokens.txt")
    vocab, pad_id = tokens(tokens_text, tokens_path)
    model_path = os.path.join(folder, "model.pt")
    if not os.path.isfile(model_path):
        raise NotACheckpoint(model_path, "the snapshot has no model.pt", KIND)
    tensors = state_dict(load_checkpoint(model_path, model_path, KIND), "model", model_path, KIND)
    if tensors and next(iter(tensors)).startswith("module."):
        tensors = {k[len("module."):] if k.startswith("module.") else k: v for k, v in tensors.items()}
    return Snapshot(text, decoder, heads, embed_dim, time_dim, vocab, pad_id, Weights(tensors), tokens_text,
                    config_text)
