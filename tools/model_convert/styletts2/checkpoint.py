"""Reading a StyleTTS2 checkpoint: the .pth whose `net` holds one state dict per module, and
the config.yml beside it; every size the stages are built from is read from the two and
checked against each other and against what the engine supports."""
from __future__ import annotations

import math
import os
from dataclasses import dataclass
from typing import Any, Dict, List

import torch
import yaml

from model_convert.contract import STYLETTS2
from model_convert.errors import NotACheckpoint, UnsupportedModel
from model_convert.synthesis.albert import AlbertShape
from model_convert.synthesis.state_dict import prepared, with_prefix
from model_convert.synthesis.training_pickle import load_training_checkpoint
from model_convert.weights import Weights

KIND = "a StyleTTS2 checkpoint (.pth with config.yml beside it)"
MODULES = ("bert", "bert_encoder", "text_encoder", "predictor", "predictor_encoder", "style_encoder", "decoder",
           "diffusion")
MAX_CONFIG_BYTES = 16 << 20
# The transformer is registered twice in the diffusion module; the stages take this copy.
DIFFUSION_NET = "diffusion.diffusion.net."
DIFFUSION_COPY = "diffusion.unet."
# The publisher's PL-BERT (Utils/PLBERT/config.yml): its heads and its layer count are not in
# the checkpoint's own files.
PLBERT_HEADS = 12
PLBERT_LAYERS = 12
# What the engine around the stages fixes: styles of 2 × 128 values, 512 channels into the
# vocoder, 300 samples for each pitch value (frames of 600 samples at 24 kHz).
STYLE = 128
VOCODER_CHANNELS = 512
SAMPLES_PER_PITCH_VALUE = 300
ENGINE_TOKENS = 256


@dataclass(frozen=True)
class Geometry:
    vocabulary: int
    hidden: int
    style: int
    depth: int
    bins: int
    kernel: int
    albert: AlbertShape
    style_width: int
    style_max_width: int
    upsample_rates: List[int]
    upsample_kernels: List[int]
    resblock_kernels: List[int]
    resblock_dilations: List[List[int]]
    harmonics: int
    diffusion_layers: int
    diffusion_heads: int
    diffusion_head_width: int
    diffusion_multiplier: int
    mapping: int
    sigma_data: float


@dataclass
class StyleTTS2Checkpoint:
    path: str
    weights: Weights
    geometry: Geometry


def read_config(path: str) -> Dict[str, Any]:
    config_path = os.path.join(os.path.dirname(os.path.abspath(path)), STYLETTS2.checkpointConfig)
    try:
        if os.path.getsize(config_path) > MAX_CONFIG_BYTES:
            raise NotACheckpoint(path, f"its {STYLETTS2.checkpointConfig} is larger than a configuration", KIND)
        with open(config_path, encoding="utf-8") as f:
            config = yaml.safe_load(f)
    except FileNotFoundError:
        raise NotACheckpoint(path, f"there is no {STYLETTS2.checkpointConfig} beside it", KIND) from None
    except (OSError, UnicodeDecodeError, yaml.YAMLError) as failure:
        raise NotACheckpoint(path, f"its {STYLETTS2.checkpointConfig} cannot be read ({type(failure).__name__})",
                             KIND) from None
    if not isinstance(config, dict) or not isinstance(config.get("model_params"), dict):
        raise NotACheckpoint(path, f"its {STYLETTS2.checkpointConfig} has no model_params", KIND)
    return config["model_params"]


def _section(config: Dict[str, Any], *keys: str) -> Dict[str, Any]:
    value: Any = config
    for key in keys:
        value = value.get(key) if isinstance(value, dict) else None
    if not isinstance(value, dict):
        raise UnsupportedModel(f"{STYLETTS2.checkpointConfig}: model_params has no '{'.'.join(keys)}' section")
    return value


def _integer(config: Dict[str, Any], key: str, where: str = "") -> int:
    value = config.get(key)
    if isinstance(value, bool) or not isinstance(value, int) or value <= 0:
        raise UnsupportedModel(f"{STYLETTS2.checkpointConfig}: '{where}{key}' is {value!r}, not a positive whole number")
    return value


def _integers(config: Dict[str, Any], key: str, where: str = "") -> List[int]:
    value = config.get(key)
    if not isinstance(value, list) or not value or \
            not all(isinstance(v, int) and not isinstance(v, bool) and v > 0 for v in value):
        raise UnsupportedModel(f"{STYLETTS2.checkpointConfig}: '{where}{key}' is {value!r}, not a list of positive "
                               "whole numbers")
    return list(value)


def _require(condition: bool, message: str) -> None:
    if not condition:
        raise UnsupportedModel(message)


def geometry(config: Dict[str, Any], weights: Weights) -> Geometry:
    decoder = _section(config, "decoder")
    _require(decoder.get("type") == "hifigan",
             f"the decoder is of type {decoder.get('type')!r}; the engine's stages build the hifigan vocoder")
    style = _integer(config, "style_dim")
    _require(style == STYLE, f"style_dim is {style}; the engine's styles are 2 × {STYLE} values")
    transformer = _section(config, "diffusion", "transformer")
    dist = _section(config, "diffusion", "dist")
    sigma_data = dist.get("sigma_data")
    _require(isinstance(sigma_data, (int, float)) and not isinstance(sigma_data, bool) and 0 < sigma_data < 100,
             f"{STYLETTS2.checkpointConfig}: 'diffusion.dist.sigma_data' is {sigma_data!r}, not a positive number")
    word = weights.shape("bert.embeddings.word_embeddings.weight")
    hidden_bert = weights.shape("bert.encoder.embedding_hidden_mapping_in.weight")[0]
    _require(hidden_bert % PLBERT_HEADS == 0,
             f"PL-BERT is {hidden_bert} wide, which its {PLBERT_HEADS} heads do not divide")
    albert = AlbertShape(vocabulary=_integer(config, "n_token"), embedding=word[-1], hidden=hidden_bert,
                         heads=PLBERT_HEADS,
                         intermediate=weights.shape("bert.encoder.albert_layer_groups.0.albert_layers.0.ffn.weight")[0],
                         positions=weights.shape("bert.embeddings.position_embeddings.weight")[0],
                         layers=PLBERT_LAYERS)
    _require(albert.positions >= ENGINE_TOKENS,
             f"PL-BERT has {albert.positions} positions; the engine feeds up to {ENGINE_TOKENS} ids")
    rates = _integers(decoder, "upsample_rates", "decoder.")
    kernels = _integers(decoder, "upsample_kernel_sizes", "decoder.")
    resblock_kernels = _integers(decoder, "resblock_kernel_sizes", "decoder.")
    dilations = decoder.get("resblock_dilation_sizes")
    _require(isinstance(dilations, list) and len(dilations) == len(resblock_kernels) and
             all(isinstance(d, list) and d and all(isinstance(v, int) and v > 0 for v in d) for d in dilations),
             f"{STYLETTS2.checkpointConfig}: 'decoder.resblock_dilation_sizes' does not give dilations for each "
             "residual kernel")
    _require(len(rates) == len(kernels), "the decoder's upsampling rates and kernel sizes differ in number")
    _require(math.prod(rates) == SAMPLES_PER_PITCH_VALUE,
             f"the vocoder makes {2 * math.prod(rates)} samples a frame; the engine's frames are "
             f"{2 * SAMPLES_PER_PITCH_VALUE}")
    initial = _integer(decoder, "upsample_initial_channel", "decoder.")
    _require(initial == VOCODER_CHANNELS,
             f"decoder.upsample_initial_channel is {initial}; the engine passes {VOCODER_CHANNELS} channels")
    to_q = weights.shape(DIFFUSION_NET + "blocks.0.attention.to_q.weight")
    heads = _integer(transformer, "num_heads", "diffusion.transformer.")
    head_width = _integer(transformer, "head_features", "diffusion.transformer.")
    _require(to_q[0] == heads * head_width,
             f"the diffusion attention is {to_q[0]} wide, not {heads} heads of {head_width}")
    shape = Geometry(vocabulary=albert.vocabulary, hidden=_integer(config, "hidden_dim"), style=style,
                     depth=_integer(config, "n_layer"), bins=_integer(config, "max_dur"),
                     kernel=weights.shape("text_encoder.cnn.0.0.weight")[-1], albert=albert,
                     style_width=_integer(config, "dim_in"), style_max_width=_integer(config, "max_conv_dim"),
                     upsample_rates=rates, upsample_kernels=kernels, resblock_kernels=resblock_kernels,
                     resblock_dilations=[list(d) for d in dilations],
                     harmonics=weights.shape("decoder.generator.m_source.l_linear.weight")[-1],
                     diffusion_layers=_integer(transformer, "num_layers", "diffusion.transformer."),
                     diffusion_heads=heads, diffusion_head_width=head_width,
                     diffusion_multiplier=_integer(transformer, "multiplier", "diffusion.transformer."),
                     mapping=weights.shape(DIFFUSION_NET + "to_mapping.0.weight")[0], sigma_data=float(sigma_data))
    _require(shape.hidden % 2 == 0, f"hidden_dim is {shape.hidden}, not even")
    _require(shape.mapping == 2 * style + hidden_bert,
             f"the diffusion transformer maps to {shape.mapping} values, not the {2 * style + hidden_bert} of its rows")
    _require(shape.kernel % 2 == 1, f"the text encoder's kernel is {shape.kernel}, not odd")
    for key, present in ((f"text_encoder.cnn.{shape.depth - 1}.0.weight", True),
                         (f"text_encoder.cnn.{shape.depth}.0.weight", False),
                         (f"predictor.text_encoder.lstms.{2 * shape.depth - 1}.fc.weight", True),
                         (f"predictor.text_encoder.lstms.{2 * shape.depth}.weight_ih_l0", False),
                         (f"{DIFFUSION_NET}blocks.{shape.diffusion_layers - 1}.attention.to_q.weight", True),
                         (f"{DIFFUSION_NET}blocks.{shape.diffusion_layers}.attention.to_q.weight", False)):
        _require(weights.has(key) == present,
                 f"{STYLETTS2.checkpointConfig} gives depths for which the checkpoint "
                 f"{'lacks' if present else 'has'} '{key}'")
    return shape


def _diffusion_copies_agree(tensors: Dict[str, torch.Tensor]) -> None:
    """The transformer's second registration, where the file has one, must hold the same values."""
    for key, value in tensors.items():
        if not key.startswith(DIFFUSION_COPY):
            continue
        twin = tensors.get(DIFFUSION_NET + key[len(DIFFUSION_COPY):])
        if twin is None or twin.shape != value.shape or not torch.equal(twin, value):
            raise UnsupportedModel(f"the diffusion transformer's two copies differ at '{key[len('diffusion.'):]}'")


def read_checkpoint(path: str) -> StyleTTS2Checkpoint:
    config = read_config(path)
    data = load_training_checkpoint(path, KIND)
    net = data.get("net") if isinstance(data, dict) else None
    if not isinstance(net, dict):
        raise NotACheckpoint(path, "it has no 'net' of state dicts", KIND)
    missing = [name for name in MODULES if name not in net]
    if missing:
        raise NotACheckpoint(path, f"its 'net' has no state dict for {', '.join(missing)}", KIND)
    tensors: Dict[str, torch.Tensor] = {}
    for name in MODULES:
        tensors.update(with_prefix(name + ".", prepared(net[name], name)))
    _diffusion_copies_agree(tensors)
    weights = Weights(tensors)
    return StyleTTS2Checkpoint(path, weights, geometry(config, weights))
