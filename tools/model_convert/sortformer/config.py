"""A Sortformer checkpoint's settings, read from its YAML config and checked against its tensor
shapes and against what the diarizers are built around: 16 kHz audio, 128 un-normalised mel
bands in 10 ms hops, 8 mel frames per model frame, 512-value embeddings in the speaker cache
and FIFO, four speaker slots, and the speaker-cache compression constants of their own
configuration."""
from __future__ import annotations

import math
import re
from dataclasses import dataclass
from typing import Any, Dict

from model_convert.errors import UnsupportedModel
from model_convert.nemo.config import (MAX_LAYERS, MAX_WIDTH, EncoderSettings, FrontEndSettings, expect, matches,
                                       optional_section, read_encoder, read_front_end, section, whole)
from model_convert.sortformer.presets import EMBEDDING, MEL_BANDS, SPEAKERS, SUBSAMPLING
from model_convert.weights import Weights

# What the diarizers' own front end computes.
SAMPLE_RATE = 16000
WINDOW = 400
HOP = 160
N_FFT = 512
PREEMPH = 0.97
LOG_GUARD = 2.0 ** -24
# The speaker-cache compression constants the diarizer runs with; a checkpoint tuned with
# others would be run differently than its publisher runs it.
CACHE_CONSTANTS = {
    "spkcache_sil_frames_per_spk": 3, "pred_score_threshold": 0.25, "scores_boost_latest": 0.05,
    "sil_threshold": 0.2, "strong_boost_rate": 0.75, "weak_boost_rate": 1.5, "min_pos_scores_rate": 0.5,
    "max_index": 99999,
}


@dataclass
class SortformerSettings:
    front_end: FrontEndSettings
    encoder: EncoderSettings
    hidden: int  # the Transformer's width
    inner: int
    heads: int
    layers: int
    projected: bool  # the encoder's frames are projected to the Transformer's width


def _front_end(config: Dict[str, Any], weights: Weights) -> FrontEndSettings:
    pre = section(config, "preprocessor")
    bands, normalize = pre.get("features"), pre.get("normalize", "per_feature")
    if bands != MEL_BANDS or normalize != "NA":
        raise UnsupportedModel(
            f"preprocessor.features is {bands!r} with normalize {normalize!r}; the diarizers' front end makes "
            f"{MEL_BANDS} mel bands without normalisation, as the streaming releases (v2, v2.1) take them; the "
            "offline v1 release (80 bands, normalised per feature) does not fit it")
    front_end = read_front_end(config, weights, normalize=("NA",), pad_to=None)
    found = (front_end.sample_rate, front_end.win_length, front_end.hop_length, front_end.n_fft)
    if found != (SAMPLE_RATE, WINDOW, HOP, N_FFT):
        raise UnsupportedModel(
            f"a front end of {found[0]} Hz, windows of {found[1]} samples every {found[2]}, FFT {found[3]}; "
            f"the diarizers compute {SAMPLE_RATE} Hz, {WINDOW}, {HOP}, {N_FFT}")
    if not math.isclose(front_end.preemph, PREEMPH) or not math.isclose(front_end.log_guard, LOG_GUARD) \
            or front_end.mag_power != 2.0:
        raise UnsupportedModel(
            f"preprocessor.preemph {front_end.preemph}, log_zero_guard_value {front_end.log_guard} and mag_power "
            f"{front_end.mag_power}; the diarizers compute {PREEMPH}, 2^-24 and 2")
    return front_end


def _encoder(config: Dict[str, Any], weights: Weights) -> EncoderSettings:
    encoder = read_encoder(config, weights, MEL_BANDS)
    if encoder.d_model != EMBEDDING:
        raise UnsupportedModel(f"encoder.d_model is {encoder.d_model}; the diarizers keep {EMBEDDING}-value "
                               "embeddings in the speaker cache and FIFO")
    if 2 ** encoder.subsampling_steps != SUBSAMPLING:
        raise UnsupportedModel(f"encoder.subsampling_factor is {2 ** encoder.subsampling_steps}; the diarizers "
                               f"count {SUBSAMPLING} mel frames per model frame")
    expect("encoder.causal_downsampling", section(config, "encoder").get("causal_downsampling", False), [False])
    return encoder


def _speakers(config: Dict[str, Any], weights: Weights, hidden: int) -> None:
    modules = optional_section(config, "sortformer_modules")
    for what, value in (("max_num_of_spks", config.get("max_num_of_spks", SPEAKERS)),
                        ("sortformer_modules.num_spks", modules.get("num_spks", SPEAKERS))):
        if value != SPEAKERS:
            raise UnsupportedModel(f"{what} is {value!r}; the diarizers track {SPEAKERS} speaker slots")
    matches("the speaker head's outputs", SPEAKERS, weights, "sortformer_modules.single_hidden_to_spks.weight", 0)
    matches("the speaker head's width", hidden, weights, "sortformer_modules.single_hidden_to_spks.weight", 1)
    matches("the speaker head's width", hidden, weights, "sortformer_modules.first_hidden_to_hidden.weight", 0)
    for key, expected in CACHE_CONSTANTS.items():
        value = modules.get(key, expected)
        if isinstance(value, bool) or not isinstance(value, (int, float)) or not math.isclose(value, expected):
            raise UnsupportedModel(f"sortformer_modules.{key} is {value!r}; the diarizers compress the speaker "
                                   f"cache with {expected}")


def read_settings(config: Dict[str, Any], weights: Weights) -> SortformerSettings:
    sample_rate = config.get("sample_rate", SAMPLE_RATE)
    if sample_rate != SAMPLE_RATE:
        raise UnsupportedModel(f"sample_rate is {sample_rate!r}; the diarizers run at {SAMPLE_RATE} Hz")
    front_end = _front_end(config, weights)
    encoder = _encoder(config, weights)
    transformer = section(config, "transformer_encoder")
    expect("transformer_encoder.hidden_act", transformer.get("hidden_act", "relu"), ["relu"])
    expect("transformer_encoder.pre_ln", transformer.get("pre_ln", False), [False])
    expect("transformer_encoder.mask_future", transformer.get("mask_future", False), [False])
    hidden = whole("transformer_encoder.hidden_size", transformer.get("hidden_size"), 1, MAX_WIDTH)
    heads = whole("transformer_encoder.num_attention_heads", transformer.get("num_attention_heads"), 1, hidden)
    if hidden % heads:
        raise UnsupportedModel(f"transformer_encoder.hidden_size {hidden} is not divisible by "
                               f"num_attention_heads {heads}")
    inner = whole("transformer_encoder.inner_size", transformer.get("inner_size"), 1, MAX_WIDTH)
    layers = whole("transformer_encoder.num_layers", transformer.get("num_layers"), 1, MAX_LAYERS)
    stored = {int(m.group(1)) for k in weights.keys() if (m := re.match(r"transformer_encoder\.layers\.(\d+)\.", k))}
    if stored != set(range(layers)):
        raise UnsupportedModel(f"transformer_encoder.num_layers is {layers} but the weights hold "
                               f"{len(stored)} Transformer layers")
    defaults = optional_section(config, "model_defaults")
    for what, value, expected in (("model_defaults.fc_d_model", defaults.get("fc_d_model", EMBEDDING), EMBEDDING),
                                  ("model_defaults.tf_d_model", defaults.get("tf_d_model", hidden), hidden)):
        if value != expected:
            raise UnsupportedModel(f"{what} is {value!r} but the network's width is {expected}")
    layer = "transformer_encoder.layers.0."
    matches("transformer_encoder.hidden_size", hidden, weights, layer + "first_sub_layer.query_net.weight", 0)
    matches("transformer_encoder.inner_size", inner, weights, layer + "second_sub_layer.dense_in.weight", 0)
    projected = weights.has("sortformer_modules.encoder_proj.weight")
    if projected:
        matches("the projection's width", hidden, weights, "sortformer_modules.encoder_proj.weight", 0)
        matches("the projection's input", EMBEDDING, weights, "sortformer_modules.encoder_proj.weight", 1)
    elif hidden != EMBEDDING:
        raise UnsupportedModel(f"the Transformer is {hidden} wide, the encoder {EMBEDDING}, and the weights hold "
                               "no projection between them (sortformer_modules.encoder_proj)")
    _speakers(config, weights, hidden)
    return SortformerSettings(front_end=front_end, encoder=encoder, hidden=hidden, inner=inner, heads=heads,
                              layers=layers, projected=projected)
