"""Reading a StyleTTS2 checkpoint: the .pth whose `net` holds one state dict per module, and
the config.yml beside it; every size the stages are built from is read from the two and
checked against each other and against what the engine supports."""
from __future__ import annotations

import math
from dataclasses import dataclass
from typing import Any, Dict

import torch

from model_convert.config_file import read_yaml
from model_convert.contract import STYLETTS2
from model_convert.errors import NotACheckpoint, UnsupportedModel
from model_convert.pickled_checkpoint import load_checkpoint
from model_convert.synthesis.albert import AlbertShape
from model_convert.synthesis.checkpoint import (ConfigValues, SynthesisGeometry, check_depths, depth_checks,
                                                module_weights, read_config_beside, vocoder_blocks)
from model_convert.weights import Weights

KIND = "a StyleTTS2 checkpoint (.pth with config.yml beside it)"
MODULES = ("bert", "bert_encoder", "text_encoder", "predictor", "predictor_encoder", "style_encoder", "decoder",
           "diffusion")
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
# The engine's symbol table (StyleTTS2TextCleaner): one id per code point, 0 to 177.
ENGINE_SYMBOLS = 178


@dataclass(frozen=True)
class Geometry(SynthesisGeometry):
    style_width: int
    style_max_width: int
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
    config = read_config_beside(path, STYLETTS2.checkpointConfig, KIND, read_yaml)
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


def _require(condition: bool, message: str) -> None:
    if not condition:
        raise UnsupportedModel(message)


def geometry(config: Dict[str, Any], weights: Weights) -> Geometry:
    decoder = _section(config, "decoder")
    top = ConfigValues(STYLETTS2.checkpointConfig, config)
    vocoder = ConfigValues(STYLETTS2.checkpointConfig, decoder, "decoder.")
    _require(decoder.get("type") == "hifigan",
             f"the decoder is of type {decoder.get('type')!r}; the engine's stages build the hifigan vocoder")
    style = top.integer("style_dim")
    _require(style == STYLE, f"style_dim is {style}; the engine's styles are 2 × {STYLE} values")
    transformer = _section(config, "diffusion", "transformer")
    diffusion = ConfigValues(STYLETTS2.checkpointConfig, transformer, "diffusion.transformer.")
    dist = _section(config, "diffusion", "dist")
    sigma_data = dist.get("sigma_data")
    _require(isinstance(sigma_data, (int, float)) and not isinstance(sigma_data, bool) and 0 < sigma_data < 100,
             f"{STYLETTS2.checkpointConfig}: 'diffusion.dist.sigma_data' is {sigma_data!r}, not a positive number")
    word = weights.shape("bert.embeddings.word_embeddings.weight")
    hidden_bert = weights.shape("bert.encoder.embedding_hidden_mapping_in.weight")[0]
    _require(hidden_bert % PLBERT_HEADS == 0,
             f"PL-BERT is {hidden_bert} wide, which its {PLBERT_HEADS} heads do not divide")
    albert = AlbertShape(vocabulary=top.integer("n_token"), embedding=word[-1], hidden=hidden_bert,
                         heads=PLBERT_HEADS,
                         intermediate=weights.shape("bert.encoder.albert_layer_groups.0.albert_layers.0.ffn.weight")[0],
                         positions=weights.shape("bert.embeddings.position_embeddings.weight")[0],
                         layers=PLBERT_LAYERS)
    _require(albert.vocabulary >= ENGINE_SYMBOLS,
             f"{STYLETTS2.checkpointConfig}: n_token is {albert.vocabulary}; the engine's symbol table has "
             f"{ENGINE_SYMBOLS} symbols")
    _require(albert.positions >= ENGINE_TOKENS,
             f"PL-BERT has {albert.positions} positions; the engine feeds up to {ENGINE_TOKENS} ids")
    blocks = vocoder_blocks(vocoder)
    rates, kernels = blocks["upsample_rates"], blocks["upsample_kernels"]
    _require(len(rates) == len(kernels), "the decoder's upsampling rates and kernel sizes differ in number")
    _require(math.prod(rates) == SAMPLES_PER_PITCH_VALUE,
             f"the vocoder makes {2 * math.prod(rates)} samples a frame; the engine's frames are "
             f"{2 * SAMPLES_PER_PITCH_VALUE}")
    initial = vocoder.integer("upsample_initial_channel")
    _require(initial == VOCODER_CHANNELS,
             f"decoder.upsample_initial_channel is {initial}; the engine passes {VOCODER_CHANNELS} channels")
    to_q = weights.shape(DIFFUSION_NET + "blocks.0.attention.to_q.weight")
    heads = diffusion.integer("num_heads")
    head_width = diffusion.integer("head_features")
    _require(to_q[0] == heads * head_width,
             f"the diffusion attention is {to_q[0]} wide, not {heads} heads of {head_width}")
    shape = Geometry(vocabulary=albert.vocabulary, hidden=top.integer("hidden_dim"), style=style,
                     depth=top.integer("n_layer"), bins=top.integer("max_dur"),
                     kernel=weights.shape("text_encoder.cnn.0.0.weight")[-1], albert=albert,
                     style_width=top.integer("dim_in"), style_max_width=top.integer("max_conv_dim"),
                     harmonics=weights.shape("decoder.generator.m_source.l_linear.weight")[-1],
                     diffusion_layers=diffusion.integer("num_layers"),
                     diffusion_heads=heads, diffusion_head_width=head_width,
                     diffusion_multiplier=diffusion.integer("multiplier"),
                     mapping=weights.shape(DIFFUSION_NET + "to_mapping.0.weight")[0], sigma_data=float(sigma_data),
                     **blocks)
    _require(shape.hidden % 2 == 0, f"hidden_dim is {shape.hidden}, not even")
    _require(shape.mapping == 2 * style + hidden_bert,
             f"the diffusion transformer maps to {shape.mapping} values, not the {2 * style + hidden_bert} of its rows")
    _require(shape.kernel % 2 == 1, f"the text encoder's kernel is {shape.kernel}, not odd")
    check_depths(weights, depth_checks(shape.depth) +
                 [(f"{DIFFUSION_NET}blocks.{shape.diffusion_layers - 1}.attention.to_q.weight", True),
                  (f"{DIFFUSION_NET}blocks.{shape.diffusion_layers}.attention.to_q.weight", False)],
                 f"{STYLETTS2.checkpointConfig} gives n_layer {shape.depth} and diffusion.transformer.num_layers "
                 f"{shape.diffusion_layers}")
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
    data = load_checkpoint(path, path, KIND)
    net = data.get("net") if isinstance(data, dict) else None
    if not isinstance(net, dict):
        raise NotACheckpoint(path, "it has no 'net' of state dicts", KIND)
    tensors = module_weights(net, MODULES, path, "its 'net' has", KIND)
    _diffusion_copies_agree(tensors)
    weights = Weights(tensors)
    return StyleTTS2Checkpoint(path, weights, geometry(config, weights))
