"""Reading a Kokoro checkpoint: the .pth of five state dicts and the config.json beside it,
every value the stages are built from read from the two and checked against each other and
against what the engine supports."""
from __future__ import annotations

import json
import math
import os
from dataclasses import dataclass
from typing import Any, Dict, List

import torch

from model_convert.contract import KOKORO
from model_convert.errors import NotACheckpoint, UnsupportedModel
from model_convert.synthesis.albert import AlbertShape
from model_convert.synthesis.state_dict import prepared, with_prefix
from model_convert.torch_file import load_data
from model_convert.vocabulary_text import check_pieces
from model_convert.weights import Weights

KIND = "a Kokoro checkpoint (.pth with config.json beside it)"
MODULES = ("bert", "bert_encoder", "predictor", "text_encoder", "decoder")
MAX_CONFIG_BYTES = 16 << 20
# What the engine around the stages fixes: its voice packs hold two styles of 128 values, its
# frames are 600 samples at 24 kHz (pitch comes at twice the frame rate), it feeds up to 512
# ids, and its noise stage hands the vocoder one source per upsampling step, of which there
# are two.
STYLE = 128
SAMPLES_PER_PITCH_VALUE = 300
ENGINE_TOKENS = 512
UPSAMPLINGS = 2
SAMPLE_RATE = 24000


@dataclass(frozen=True)
class Geometry:
    vocabulary: int
    hidden: int
    style: int
    depth: int
    bins: int
    kernel: int
    albert: AlbertShape
    upsample_rates: List[int]
    upsample_kernels: List[int]
    resblock_kernels: List[int]
    resblock_dilations: List[List[int]]
    n_fft: int
    hop: int
    harmonics: int


@dataclass
class KokoroCheckpoint:
    path: str
    config: Dict[str, Any]
    vocab: Dict[str, int]
    weights: Weights
    geometry: Geometry


def read_config(path: str) -> Dict[str, Any]:
    config_path = os.path.join(os.path.dirname(os.path.abspath(path)), KOKORO.checkpointConfig)
    try:
        if os.path.getsize(config_path) > MAX_CONFIG_BYTES:
            raise NotACheckpoint(path, f"its {KOKORO.checkpointConfig} is larger than a configuration", KIND)
        with open(config_path, encoding="utf-8") as f:
            config = json.load(f)
    except FileNotFoundError:
        raise NotACheckpoint(path, f"there is no {KOKORO.checkpointConfig} beside it", KIND) from None
    except (OSError, UnicodeDecodeError, ValueError) as failure:
        raise NotACheckpoint(path, f"its {KOKORO.checkpointConfig} cannot be read ({type(failure).__name__})",
                             KIND) from None
    if not isinstance(config, dict):
        raise NotACheckpoint(path, f"its {KOKORO.checkpointConfig} is not a JSON object", KIND)
    return config


def _integer(config: Dict[str, Any], key: str, where: str = "") -> int:
    value = config.get(key)
    if isinstance(value, bool) or not isinstance(value, int) or value <= 0:
        raise UnsupportedModel(f"{KOKORO.checkpointConfig}: '{where}{key}' is {value!r}, not a positive whole number")
    return value


def _integers(config: Dict[str, Any], key: str, where: str = "") -> List[int]:
    value = config.get(key)
    if not isinstance(value, list) or not value or \
            not all(isinstance(v, int) and not isinstance(v, bool) and v > 0 for v in value):
        raise UnsupportedModel(f"{KOKORO.checkpointConfig}: '{where}{key}' is {value!r}, not a list of positive whole numbers")
    return list(value)


def _vocab(config: Dict[str, Any], vocabulary: int) -> Dict[str, int]:
    vocab = config.get("vocab")
    if not isinstance(vocab, dict) or not vocab:
        raise UnsupportedModel(f"{KOKORO.checkpointConfig}: 'vocab' is not a map of phonemes to ids")
    for symbol, index in vocab.items():
        if not symbol or isinstance(index, bool) or not isinstance(index, int) or not 0 <= index < vocabulary:
            raise UnsupportedModel(f"{KOKORO.checkpointConfig}: the phoneme {symbol!r} has the id {index!r}, "
                                   f"not one of 0 to {vocabulary - 1}")
    check_pieces(vocab.keys(), KOKORO.checkpointConfig)
    return dict(vocab)


def geometry(config: Dict[str, Any], weights: Weights) -> Geometry:
    """The sizes of the network, from config.json, each checked against the tensors."""
    plbert = config.get("plbert")
    istft = config.get("istftnet")
    if not isinstance(plbert, dict) or not isinstance(istft, dict):
        raise UnsupportedModel(f"{KOKORO.checkpointConfig} has no 'plbert' or 'istftnet' section")
    style = _integer(config, "style_dim")
    if style != STYLE:
        raise UnsupportedModel(f"style_dim is {style}; the engine's voice packs hold styles of {STYLE}")
    hidden = _integer(plbert, "hidden_size", "plbert.")
    heads = _integer(plbert, "num_attention_heads", "plbert.")
    if hidden % heads:
        raise UnsupportedModel(f"plbert.hidden_size {hidden} is not a multiple of its {heads} heads")
    albert = AlbertShape(vocabulary=_integer(config, "n_token"),
                         embedding=_integer(plbert, "embedding_size", "plbert.") if "embedding_size" in plbert
                         else weights.shape("bert.embeddings.word_embeddings.weight")[-1],
                         hidden=hidden, heads=heads, intermediate=_integer(plbert, "intermediate_size", "plbert."),
                         positions=_integer(plbert, "max_position_embeddings", "plbert."),
                         layers=_integer(plbert, "num_hidden_layers", "plbert."))
    if albert.positions < ENGINE_TOKENS:
        raise UnsupportedModel(f"plbert.max_position_embeddings is {albert.positions}; the engine feeds up to "
                               f"{ENGINE_TOKENS} ids")
    rates = _integers(istft, "upsample_rates", "istftnet.")
    kernels = _integers(istft, "upsample_kernel_sizes", "istftnet.")
    resblock_kernels = _integers(istft, "resblock_kernel_sizes", "istftnet.")
    dilations = istft.get("resblock_dilation_sizes")
    if not isinstance(dilations, list) or len(dilations) != len(resblock_kernels) or \
            not all(isinstance(d, list) and d and all(isinstance(v, int) and v > 0 for v in d) for d in dilations):
        raise UnsupportedModel(f"{KOKORO.checkpointConfig}: 'istftnet.resblock_dilation_sizes' does not give "
                               "dilations for each residual kernel")
    n_fft = _integer(istft, "gen_istft_n_fft", "istftnet.")
    hop = _integer(istft, "gen_istft_hop_size", "istftnet.")
    if len(rates) != UPSAMPLINGS or len(kernels) != UPSAMPLINGS:
        raise UnsupportedModel(f"the vocoder upsamples in {len(rates)} steps; the engine's stages pass {UPSAMPLINGS}")
    if math.prod(rates) * hop != SAMPLES_PER_PITCH_VALUE:
        raise UnsupportedModel(f"the vocoder makes {2 * math.prod(rates) * hop} samples a frame; the engine's "
                               f"frames are {2 * SAMPLES_PER_PITCH_VALUE}")
    if n_fft % 2:
        raise UnsupportedModel(f"istftnet.gen_istft_n_fft is {n_fft}, not even")
    shape = Geometry(vocabulary=albert.vocabulary, hidden=_integer(config, "hidden_dim"), style=style,
                     depth=_integer(config, "n_layer"), bins=_integer(config, "max_dur"),
                     kernel=_integer(config, "text_encoder_kernel_size"), albert=albert, upsample_rates=rates,
                     upsample_kernels=kernels, resblock_kernels=resblock_kernels,
                     resblock_dilations=[list(d) for d in dilations], n_fft=n_fft, hop=hop,
                     harmonics=weights.shape("decoder.generator.m_source.l_linear.weight")[-1])
    if shape.hidden % 2:
        raise UnsupportedModel(f"hidden_dim is {shape.hidden}, not even")
    initial = _integer(istft, "upsample_initial_channel", "istftnet.")
    if weights.shape("decoder.generator.ups.0.weight")[0] != initial:
        raise UnsupportedModel(f"istftnet.upsample_initial_channel is {initial}, but the vocoder takes "
                               f"{weights.shape('decoder.generator.ups.0.weight')[0]} channels")
    # Depths the configuration gives must be those the tensors have.
    for key, count in ((f"text_encoder.cnn.{shape.depth - 1}.0.weight", True),
                       (f"text_encoder.cnn.{shape.depth}.0.weight", False),
                       (f"predictor.text_encoder.lstms.{2 * shape.depth - 1}.fc.weight", True),
                       (f"predictor.text_encoder.lstms.{2 * shape.depth}.weight_ih_l0", False)):
        if weights.has(key) != count:
            raise UnsupportedModel(f"n_layer is {shape.depth}, but the checkpoint "
                                   f"{'lacks' if count else 'has'} '{key}'")
    return shape


def read_checkpoint(path: str) -> KokoroCheckpoint:
    config = read_config(path)
    data = load_data(path, path, KIND)
    if not isinstance(data, dict):
        raise NotACheckpoint(path, "it does not hold the model's state dicts", KIND)
    missing = [name for name in MODULES if name not in data]
    if missing:
        raise NotACheckpoint(path, f"it has no state dict for {', '.join(missing)}", KIND)
    tensors: Dict[str, torch.Tensor] = {}
    for name in MODULES:
        tensors.update(with_prefix(name + ".", prepared(data[name], name)))
    weights = Weights(tensors)
    shape = geometry(config, weights)
    return KokoroCheckpoint(path, config, _vocab(config, shape.vocabulary), weights, shape)
