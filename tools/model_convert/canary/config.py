"""A Canary checkpoint's settings, read from its YAML config and checked against its tensor
shapes and against what the recognizer is built around: Canary-2's prompt, 15 s windows of
16 kHz audio becoming 188 encoder frames of 1024 values, a pre-LN Transformer decoder over a
token buffer of 128 positions whose hidden states are 1024 wide, no layers between encoder
and decoder."""
from __future__ import annotations

import re
from dataclasses import dataclass
from typing import Any, Dict

from model_convert.errors import UnsupportedModel
from model_convert.nemo.config import (MAX_LAYERS, MAX_VOCABULARY, MAX_WIDTH, EncoderSettings, FrontEndSettings,
                                       dimension, expect, matches, optional_section, read_encoder, read_front_end,
                                       section, subsampled, whole)
from model_convert.weights import Weights

SAMPLE_RATE = 16000
WINDOW_SAMPLES = 240000  # one 15 s window
ENCODER_FRAMES = 188
WIDTH = 1024  # encoder frames and decoder states, as the recognizer copies them
BUFFER = 128  # the decoder's token buffer
PROMPT_FORMAT = "canary2"

EMBEDDING = "transf_decoder._embedding."
DECODER = "transf_decoder._decoder."
PROJECTION = "log_softmax.mlp.layer0."


@dataclass
class CanarySettings:
    front_end: FrontEndSettings
    encoder: EncoderSettings
    decoder_layers: int
    inner: int
    heads: int
    positions: int  # rows of the decoder's position table
    vocab_size: int  # the network's, the tokenizer's pieces rounded up to a multiple of 8

    @property
    def mel_frames(self) -> int:
        return WINDOW_SAMPLES // self.front_end.hop_length + 1


def _front_end(config: Dict[str, Any], weights: Weights) -> FrontEndSettings:
    front_end = read_front_end(config, weights)
    sample_rate = config.get("sample_rate", front_end.sample_rate)
    if front_end.sample_rate != SAMPLE_RATE or sample_rate != SAMPLE_RATE:
        raise UnsupportedModel(f"a sample rate of {sample_rate} Hz; the recognizer hands the model {SAMPLE_RATE} Hz")
    return front_end


def _encoder(config: Dict[str, Any], weights: Weights, front_end: FrontEndSettings) -> EncoderSettings:
    encoder = read_encoder(config, weights, front_end.mel_bands)
    if encoder.d_model != WIDTH:
        raise UnsupportedModel(f"encoder.d_model is {encoder.d_model}; the recognizer reads {WIDTH}-value "
                               "encoder frames")
    frames = subsampled(WINDOW_SAMPLES // front_end.hop_length + 1, encoder.subsampling_steps)
    if frames != ENCODER_FRAMES:
        raise UnsupportedModel(f"a 15 s window becomes {frames} encoder frames; the recognizer reads "
                               f"{ENCODER_FRAMES}")
    defaults = optional_section(config, "model_defaults")
    if defaults.get("asr_enc_hidden", WIDTH) != defaults.get("lm_dec_hidden", WIDTH) \
            or any(key.startswith("encoder_decoder_proj.") for key in weights.keys()):
        raise UnsupportedModel("a projection between the encoder and the decoder (encoder_decoder_proj) is not "
                               "rebuilt")
    layers = optional_section(config, "transf_encoder").get("num_layers", 0)
    if layers or any(key.startswith("transf_encoder.") for key in weights.keys()):
        raise UnsupportedModel(f"transf_encoder has {layers} layers; Transformer layers between the encoder and "
                               "the decoder are not rebuilt")
    return encoder


def read_settings(config: Dict[str, Any], weights: Weights) -> CanarySettings:
    prompt = config.get("prompt_format")
    if prompt != PROMPT_FORMAT:
        raise UnsupportedModel(f"prompt_format is {prompt!r}; the recognizer writes the prompt of "
                               f"{PROMPT_FORMAT!r} (Canary 1B v2)")
    front_end = _front_end(config, weights)
    encoder = _encoder(config, weights, front_end)
    decoder = section(section(config, "transf_decoder"), "config_dict")
    expect("transf_decoder.config_dict.hidden_act", decoder.get("hidden_act", "relu"), ["relu"])
    expect("transf_decoder.config_dict.pre_ln", decoder.get("pre_ln", True), [True])
    expect("transf_decoder.config_dict.learn_positional_encodings",
           decoder.get("learn_positional_encodings", False), [False])
    expect("transf_decoder.config_dict.num_token_types", decoder.get("num_token_types", 0), [0])
    expect("head.num_layers", optional_section(config, "head").get("num_layers", 1), [1])
    hidden = whole("transf_decoder.config_dict.hidden_size", decoder.get("hidden_size"), 1, MAX_WIDTH)
    if hidden != WIDTH:
        raise UnsupportedModel(f"transf_decoder.config_dict.hidden_size is {hidden}; the recognizer reads "
                               f"{WIDTH}-value decoder states")
    heads = whole("transf_decoder.config_dict.num_attention_heads", decoder.get("num_attention_heads"), 1, hidden)
    if hidden % heads:
        raise UnsupportedModel(f"the decoder's width {hidden} is not divisible by its {heads} heads")
    inner = whole("transf_decoder.config_dict.inner_size", decoder.get("inner_size"), 1, MAX_WIDTH)
    layers = whole("transf_decoder.config_dict.num_layers", decoder.get("num_layers"), 1, MAX_LAYERS)
    stored = {int(m.group(1)) for k in weights.keys() if (m := re.match(re.escape(DECODER) + r"layers\.(\d+)\.", k))}
    if stored != set(range(layers)):
        raise UnsupportedModel(f"transf_decoder.config_dict.num_layers is {layers} but the weights hold "
                               f"{len(stored)} decoder layers")
    positions = dimension(weights, EMBEDDING + "position_embedding.pos_enc", 0)
    longest = decoder.get("max_sequence_length", positions)
    if longest != positions or positions < BUFFER:
        raise UnsupportedModel(f"the decoder has {positions} positions (max_sequence_length {longest!r}); the "
                               f"recognizer's token buffer needs {BUFFER}")
    vocab_size = whole("the vocabulary", dimension(weights, EMBEDDING + "token_embedding.weight", 0), 1,
                       MAX_VOCABULARY)
    layer = DECODER + "layers.0."
    matches("the token embedding's width", hidden, weights, EMBEDDING + "token_embedding.weight", 1)
    matches("the position table's width", hidden, weights, EMBEDDING + "position_embedding.pos_enc", 1)
    matches("the decoder's width", hidden, weights, layer + "first_sub_layer.query_net.weight", 0)
    matches("transf_decoder.config_dict.inner_size", inner, weights, layer + "third_sub_layer.dense_in.weight", 0)
    matches("the output layer's vocabulary", vocab_size, weights, PROJECTION + "weight", 0)
    matches("the output layer's width", hidden, weights, PROJECTION + "weight", 1)
    return CanarySettings(front_end=front_end, encoder=encoder, decoder_layers=layers, inner=inner, heads=heads,
                          positions=positions, vocab_size=vocab_size)
