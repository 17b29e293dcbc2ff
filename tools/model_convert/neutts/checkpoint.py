"""Reading the publisher's NeuTTS files: the backbone repository (config.json, tokenizer.json,
the weights as model.safetensors or pytorch_model.bin) and the NeuCodec repository
(pytorch_model.bin). Every value the data sheet could not confirm is read from the files."""
from __future__ import annotations

import os
import re
from dataclasses import dataclass
from typing import Any, Dict, List, Optional

import torch

from model_convert.config_file import read_json, read_text
from model_convert.errors import NotACheckpoint, UnsupportedModel
from model_convert.neutts.backbone import CONTEXT, Geometry
from model_convert.neutts.codec import BASE, HEAD_DIM, LEVELS, N_FFT, GROUPS, CodecGeometry
from model_convert.torch_file import load_data
from model_convert.weights import Weights
from model_convert.whisper.checkpoint import read_safetensors

BACKBONE_KIND = "a NeuTTS backbone (a folder with config.json, tokenizer.json and its weights)"
CODEC_KIND = "a NeuCodec checkpoint (pytorch_model.bin, or its folder)"
CODEBOOK = 65536
SPECIAL = ("<|TEXT_PROMPT_START|>", "<|TEXT_PROMPT_END|>", "<|SPEECH_GENERATION_START|>",
           "<|SPEECH_GENERATION_END|>")
# The publisher's chat-style prompt is written around these placeholders.
CHAT_TEMPLATE_TOKENS = ("<|TEXT_REPLACE|>", "<|SPEECH_REPLACE|>")
QUANTIZER_LEVELS = "generator.quantizer.layers.0._levels"
QUANTIZER_BASIS = "generator.quantizer.layers.0._basis"
EMOTIONS = ("ANGRY", "DISGUSTED", "FEARFUL", "HAPPY", "SAD", "SURPRISED")


@dataclass
class Backbone:
    geometry: Geometry
    weights: Weights
    tokenizer_text: str
    chat_prompt: bool
    emotions: List[str]


def _read_json(path: str, kind: str, what: str) -> Any:
    text = read_text(path, kind, f"there is no {what}", f"its {what} cannot be read")
    return read_json(text, path, kind, f"its {what}"), text


def _number(config: Dict[str, Any], key: str, path: str, kind=int):
    value = config.get(key)
    if isinstance(value, bool) or not isinstance(value, (int, float)) or (kind is int and not isinstance(value, int)):
        raise NotACheckpoint(path, f"config.json has no usable {key}", BACKBONE_KIND)
    if value <= 0:
        raise NotACheckpoint(path, f"config.json gives {key} = {value}", BACKBONE_KIND)
    return value


def geometry(config: Dict[str, Any], path: str) -> Geometry:
    """The backbone's sizes from config.json, refused where the rebuilt network would differ."""
    if config.get("model_type") != "qwen2":
        raise UnsupportedModel(f"the backbone is a {config.get('model_type')!r} model; the converter rebuilds "
                               "'qwen2' backbones only")
    if config.get("hidden_act", "silu") != "silu":
        raise UnsupportedModel(f"the backbone's activation is {config.get('hidden_act')!r}, not 'silu'")
    if config.get("rope_scaling") not in (None, {}):
        raise UnsupportedModel("the backbone scales its rotary positions (rope_scaling), which the converter does not")
    if config.get("use_sliding_window"):
        raise UnsupportedModel("the backbone attends through a sliding window, which the converter does not")
    g = Geometry(vocab=_number(config, "vocab_size", path), hidden=_number(config, "hidden_size", path),
                 layers=_number(config, "num_hidden_layers", path), heads=_number(config, "num_attention_heads", path),
                 kv_heads=_number(config, "num_key_value_heads", path),
                 intermediate=_number(config, "intermediate_size", path),
                 eps=float(_number(config, "rms_norm_eps", path, float)),
                 theta=float(_number(config, "rope_theta", path, float)),
                 tied=bool(config.get("tie_word_embeddings", False)))
    if g.hidden % g.heads or g.heads % g.kv_heads or g.head_dim % 2:
        raise UnsupportedModel(f"the backbone's {g.heads} heads and {g.kv_heads} key-value heads do not divide its "
                               f"width {g.hidden} evenly")
    if config.get("max_position_embeddings", CONTEXT) < CONTEXT:
        raise UnsupportedModel(f"the backbone holds {config['max_position_embeddings']} positions, fewer than the "
                               f"engine's {CONTEXT}")
    return g


def _weights(folder: str) -> Dict[str, torch.Tensor]:
    safetensors = os.path.join(folder, "model.safetensors")
    if os.path.isfile(safetensors):
        return read_safetensors(safetensors, BACKBONE_KIND)
    pickled = os.path.join(folder, "pytorch_model.bin")
    if os.path.isfile(pickled):
        data = load_data(pickled, pickled, BACKBONE_KIND)
        if isinstance(data, dict) and all(isinstance(v, torch.Tensor) for v in data.values()):
            return data
        raise NotACheckpoint(pickled, "it is not a state dict of tensors", BACKBONE_KIND)
    raise NotACheckpoint(folder, "it has neither model.safetensors nor pytorch_model.bin", BACKBONE_KIND)


def _token_ids(document: Any, path: str) -> Dict[str, int]:
    if not isinstance(document, dict) or not isinstance(document.get("model"), dict):
        raise NotACheckpoint(path, "tokenizer.json has no model", BACKBONE_KIND)
    ids: Dict[str, int] = {}
    vocab = document["model"].get("vocab")
    if isinstance(vocab, dict):
        ids.update({k: v for k, v in vocab.items() if isinstance(v, int)})
    for token in document.get("added_tokens") or []:
        if isinstance(token, dict) and isinstance(token.get("content"), str) and isinstance(token.get("id"), int):
            ids[token["content"]] = token["id"]
    return ids


def _check_shapes(g: Geometry, weights: Weights) -> None:
    """The sizes config.json gives, held against the tensors' shapes before a network is made
    of them: every layer is made as large as they say."""
    layer_keys = {int(m.group(1)) for k in weights.keys() for m in [re.match(r"model\.layers\.(\d+)\.", k)] if m}
    if max(layer_keys, default=-1) + 1 != g.layers:
        raise UnsupportedModel(f"the weights hold {max(layer_keys, default=-1) + 1} layers, config.json says "
                               f"{g.layers}")
    expected = {"model.embed_tokens.weight": [g.vocab, g.hidden],
                "model.layers.0.self_attn.q_proj.weight": [g.heads * g.head_dim, g.hidden],
                "model.layers.0.self_attn.k_proj.weight": [g.kv_heads * g.head_dim, g.hidden],
                "model.layers.0.mlp.gate_proj.weight": [g.intermediate, g.hidden]}
    for key, shape in expected.items():
        if list(weights.shape(key)) != shape:
            raise UnsupportedModel(f"config.json gives the backbone the sizes of {shape} for tensor '{key}', which "
                                   f"has shape {list(weights.shape(key))}")


def read_backbone(folder: str) -> Backbone:
    if not os.path.isdir(folder):
        raise NotACheckpoint(folder, "not a folder", BACKBONE_KIND)
    config_path = os.path.join(folder, "config.json")
    config, _ = _read_json(config_path, BACKBONE_KIND, "config.json")
    if not isinstance(config, dict):
        raise NotACheckpoint(config_path, "config.json is not an object", BACKBONE_KIND)
    g = geometry(config, config_path)
    tokenizer_path = os.path.join(folder, "tokenizer.json")
    document, text = _read_json(tokenizer_path, BACKBONE_KIND, "tokenizer.json")
    ids = _token_ids(document, tokenizer_path)
    for token in SPECIAL:
        if token not in ids:
            raise UnsupportedModel(f"tokenizer.json lacks {token}")
    first = ids.get("<|speech_0|>")
    if first is None:
        raise UnsupportedModel("tokenizer.json lacks <|speech_0|>")
    # The engine reads code c as the id of <|speech_0|> plus c.
    for code in range(CODEBOOK):
        if ids.get(f"<|speech_{code}|>") != first + code:
            raise UnsupportedModel(f"the speech tokens' ids are not consecutive from <|speech_0|> (at <|speech_{code}|>)")
    largest = max(ids.values())
    if largest >= g.vocab:
        raise UnsupportedModel(f"tokenizer.json has the id {largest}, beyond the backbone's {g.vocab} rows")
    weights = Weights(_weights(folder))
    if not g.tied and not weights.has("lm_head.weight"):
        raise UnsupportedModel("config.json unties the output layer, but the weights have no lm_head.weight")
    _check_shapes(g, weights)
    return Backbone(g, weights, text, all(t in ids for t in CHAT_TEMPLATE_TOKENS),
                    [e for e in EMOTIONS if f"<|{e}|>" in ids])


def _codec_tensors(path: str) -> Dict[str, torch.Tensor]:
    if os.path.isdir(path):
        path = os.path.join(path, "pytorch_model.bin")
    if not os.path.isfile(path):
        raise NotACheckpoint(path, "no such file", CODEC_KIND)
    data = load_data(path, path, CODEC_KIND)
    if not (isinstance(data, dict) and data and all(isinstance(v, torch.Tensor) for v in data.values())):
        raise NotACheckpoint(path, "it is not a state dict of tensors", CODEC_KIND)
    return data


def read_codec(path: str) -> (CodecGeometry, Weights):
    weights = Weights(_codec_tensors(path))
    hidden, fsq_dim = weights.shape("fc_post_a.weight")
    weights.get("generator.quantizer.project_out.weight", [fsq_dim, LEVELS])
    # The quantizer's levels and digit weights are buffers a checkpoint may carry; where this one
    # does, they must be the eight base-4 digits, first least significant, that the decoder reads.
    for key, expected in ((QUANTIZER_LEVELS, [BASE] * LEVELS), (QUANTIZER_BASIS, [BASE ** j for j in range(LEVELS)])):
        if weights.has(key) and (found := weights.get(key, [LEVELS], floating=False).tolist()) != expected:
            raise UnsupportedModel(f"the codec's {key} is {found}, not the {expected} of eight base-{BASE} digits")
    if hidden % HEAD_DIM or hidden % GROUPS:
        raise UnsupportedModel(f"the codec's width {hidden} is no multiple of its {HEAD_DIM}-wide heads and "
                               f"{GROUPS} norm groups")
    blocks = 1 + max((int(m.group(1)) for k in weights.keys()
                      for m in [re.match(r"generator\.backbone\.transformers\.(\d+)\.", k)] if m), default=-1)
    if blocks == 0:
        raise UnsupportedModel("the codec has no transformer blocks")
    weights.get("generator.head.out.weight", [N_FFT + 2, hidden])
    if weights.has("generator.head.istft.window"):
        window = weights.get("generator.head.istft.window", [N_FFT]).to(torch.float32)
        if not torch.allclose(window, torch.hann_window(N_FFT, periodic=True), atol=1e-6):
            raise UnsupportedModel("the codec's inverse transform window is not the periodic Hann window")
    return CodecGeometry(hidden=hidden, blocks=blocks, fsq_dim=fsq_dim), weights
