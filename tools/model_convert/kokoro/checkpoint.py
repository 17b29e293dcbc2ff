"""Reading a Kokoro checkpoint: the .pth of five state dicts and the config.json beside it,
every value the stages are built from read from the two and checked against each other and
against what the engine supports."""
from __future__ import annotations

import math
from dataclasses import dataclass
from typing import Any, Dict

from model_convert.config_file import read_json
from model_convert.contract import KOKORO
from model_convert.errors import NotACheckpoint, UnsupportedModel
from model_convert.synthesis.albert import AlbertShape
from model_convert.synthesis.checkpoint import (ConfigValues, SynthesisGeometry, check_depths, depth_checks,
                                                module_weights, read_config_beside, vocoder_blocks)
from model_convert.torch_file import load_data
from model_convert.vocabulary_text import check_pieces
from model_convert.weights import Weights

KIND = "a Kokoro checkpoint (.pth with config.json beside it)"
MODULES = ("bert", "bert_encoder", "predictor", "text_encoder", "decoder")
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
class Geometry(SynthesisGeometry):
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
    config = read_config_beside(path, KOKORO.checkpointConfig, KIND, read_json)
    if not isinstance(config, dict):
        raise NotACheckpoint(path, f"its {KOKORO.checkpointConfig} is not a JSON object", KIND)
    return config


def _vocab(config: Dict[str, Any], vocabulary: int) -> Dict[str, int]:
    vocab = config.get("vocab")
    if not isinstance(vocab, dict) or not vocab:
        raise UnsupportedModel(f"{KOKORO.checkpointConfig}: 'vocab' is not a map of phonemes to ids")
    for symbol, index in vocab.items():
        # The publisher looks each code point of a phoneme string up on its own: a longer key
        # would never be found.
        if len(symbol) != 1:
            raise UnsupportedModel(f"{KOKORO.checkpointConfig}: the phoneme {symbol!r} is not one character "
                                   f"(one code point)")
        if isinstance(index, bool) or not isinstance(index, int) or not 0 <= index < vocabulary:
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
    top = ConfigValues(KOKORO.checkpointConfig, config)
    bert = ConfigValues(KOKORO.checkpointConfig, plbert, "plbert.")
    vocoder = ConfigValues(KOKORO.checkpointConfig, istft, "istftnet.")
    style = top.integer("style_dim")
    if style != STYLE:
        raise UnsupportedModel(f"style_dim is {style}; the engine's voice packs hold styles of {STYLE}")
    hidden = bert.integer("hidden_size")
    heads = bert.integer("num_attention_heads")
    if hidden % heads:
        raise UnsupportedModel(f"plbert.hidden_size {hidden} is not a multiple of its {heads} heads")
    albert = AlbertShape(vocabulary=top.integer("n_token"),
                         embedding=bert.integer("embedding_size") if "embedding_size" in plbert
                         else weights.shape("bert.embeddings.word_embeddings.weight")[-1],
                         hidden=hidden, heads=heads, intermediate=bert.integer("intermediate_size"),
                         positions=bert.integer("max_position_embeddings"), layers=bert.integer("num_hidden_layers"))
    if albert.positions < ENGINE_TOKENS:
        raise UnsupportedModel(f"plbert.max_position_embeddings is {albert.positions}; the engine feeds up to "
                               f"{ENGINE_TOKENS} ids")
    blocks = vocoder_blocks(vocoder)
    rates, kernels = blocks["upsample_rates"], blocks["upsample_kernels"]
    n_fft = vocoder.integer("gen_istft_n_fft")
    hop = vocoder.integer("gen_istft_hop_size")
    if len(rates) != UPSAMPLINGS or len(kernels) != UPSAMPLINGS:
        raise UnsupportedModel(f"the vocoder upsamples in {len(rates)} steps; the engine's stages pass {UPSAMPLINGS}")
    if math.prod(rates) * hop != SAMPLES_PER_PITCH_VALUE:
        raise UnsupportedModel(f"the vocoder makes {2 * math.prod(rates) * hop} samples a frame; the engine's "
                               f"frames are {2 * SAMPLES_PER_PITCH_VALUE}")
    if n_fft % 2:
        raise UnsupportedModel(f"istftnet.gen_istft_n_fft is {n_fft}, not even")
    shape = Geometry(vocabulary=albert.vocabulary, hidden=top.integer("hidden_dim"), style=style,
                     depth=top.integer("n_layer"), bins=top.integer("max_dur"),
                     kernel=top.integer("text_encoder_kernel_size"), albert=albert, n_fft=n_fft, hop=hop,
                     harmonics=weights.shape("decoder.generator.m_source.l_linear.weight")[-1], **blocks)
    if shape.hidden % 2:
        raise UnsupportedModel(f"hidden_dim is {shape.hidden}, not even")
    initial = vocoder.integer("upsample_initial_channel")
    if weights.shape("decoder.generator.ups.0.weight")[0] != initial:
        raise UnsupportedModel(f"istftnet.upsample_initial_channel is {initial}, but the vocoder takes "
                               f"{weights.shape('decoder.generator.ups.0.weight')[0]} channels")
    # Depths the configuration gives must be those the tensors have.
    check_depths(weights, depth_checks(shape.depth), f"n_layer is {shape.depth}")
    return shape


def read_checkpoint(path: str) -> KokoroCheckpoint:
    config = read_config(path)
    data = load_data(path, path, KIND)
    if not isinstance(data, dict):
        raise NotACheckpoint(path, "it does not hold the model's state dicts", KIND)
    weights = Weights(module_weights(data, MODULES, path, "it has", KIND))
    shape = geometry(config, weights)
    return KokoroCheckpoint(path, config, _vocab(config, shape.vocabulary), weights, shape)
