"""Canary 1B v2 in the model hub's folder form (see nemo/hub_folder.py): the shared encoder
and front end, and the Transformer decoder and output layer under the names the .nemo gives
them, so that the one rebuild reads both forms. The folder holds no table of the decoder's
positions: it is fixed, not learned, and is computed here in the layout its weights were
trained with (an archive holds its own table, which it keeps). The special tokens' ids are read from tokenizer.json, whose added tokens and config.json's end and
start ids must agree with its vocabulary."""
from __future__ import annotations

import math
import os
import re
from typing import Any, Dict, List

import torch

from model_convert.canary.config import DECODER, EMBEDDING, PROJECTION, PROMPT_FORMAT
from model_convert.canary.vocabulary import prompt_ids
from model_convert.errors import NotACheckpoint, UnsupportedModel
from model_convert.nemo.archive import Checkpoint
from model_convert.nemo.config import MAX_WIDTH, flag
from model_convert.nemo.hub_folder import (CONFIG, TOKENIZER, WEIGHTS, add_zero_biases, encoder_name,
                                           encoder_section, front_end, names_model_type, read_config, read_json,
                                           read_pieces, read_weights, whole)

KIND = "a Canary model folder (config.json, model.safetensors, tokenizer.json)"
MODEL_TYPE = "canary"
EOS_PIECE = "<|endoftext|>"
START_PIECE = "<|startofcontext|>"
# The position table is computed; more rows than this no decoder of the family has.
MAX_POSITIONS = 1 << 16

_TOP_RENAMES = (
    ("model.decoder.embed_tokens.", EMBEDDING + "token_embedding."),
    ("model.decoder.embedding_layernorm.", EMBEDDING + "layer_norm."),
    ("model.decoder.norm.", DECODER + "final_layer_norm."),
    ("proj_out.", PROJECTION),
)
# A decoder layer's parts: pre-LN, the norm before self-attention, the one before attention to
# the encoder, the one before the feed-forward block.
_LAYER_RENAMES = (
    ("input_layernorm.", "layer_norm_1."),
    ("post_attention_layernorm.", "layer_norm_2."),
    ("final_layernorm.", "layer_norm_3."),
    ("mlp.fc1.", "third_sub_layer.dense_in."),
    ("mlp.fc2.", "third_sub_layer.dense_out."),
) + tuple((f"{hub}.{ours}_proj.", f"{nemo}.{net}.") for hub, nemo in (("self_attn", "first_sub_layer"),
                                                                    ("encoder_attn", "second_sub_layer"))
          for ours, net in (("q", "query_net"), ("k", "key_net"), ("v", "value_net"), ("o", "out_projection")))


def is_hub_folder(path: str) -> bool:
    """Whether `path` is a folder whose config.json names a Canary model."""
    return names_model_type(path, MODEL_TYPE)


def _nemo_name(name: str) -> str:
    """The .nemo's name of a tensor of the folder; a name the rebuild would not read is
    refused, so that no part of the published model is left out unseen."""
    if name.startswith("model."):
        encoder = encoder_name(name[len("model."):])
        if encoder is not None:
            return encoder
    for old, new in _TOP_RENAMES:
        if name.startswith(old):
            return new + name[len(old):]
    match = re.match(r"model\.decoder\.layers\.(\d+)\.(.*)$", name)
    if match:
        for old, new in _LAYER_RENAMES:
            if match.group(2).startswith(old):
                return f"{DECODER}layers.{match.group(1)}.{new}{match.group(2)[len(old):]}"
    raise UnsupportedModel(f"{WEIGHTS} holds the tensor '{name}', which no part of the rebuilt model reads")


def positions_table(rows: int, width: int) -> torch.Tensor:
    """The decoder's fixed positions in float32: the sines of p / 10000^(2i / width) in the
    first half of the columns and their cosines in the second, divided by sqrt(width). These
    weights were trained with the halves, not with sines and cosines interleaved: on real
    speech the interleaved table scores the true transcripts lower and drops the last word of
    a sentence (bench/canary/position_layouts.py). A set converted before keeps its table."""
    position = torch.arange(0.0, rows).unsqueeze(1)
    angle = position * torch.exp(torch.arange(0.0, width, 2) * (-math.log(10000.0) / width))
    return torch.cat([torch.sin(angle), torch.cos(angle)], dim=1) / math.sqrt(width)


def _config(config: Dict[str, Any], bands: int) -> Dict[str, Any]:
    """The .nemo YAML's sections for what config.json describes."""
    encoder = encoder_section(config, bands)
    decoder = config.get("decoder_config")
    if not isinstance(decoder, dict):
        raise UnsupportedModel(f"{CONFIG} has no decoder_config")
    if decoder.get("hidden_act", "relu") != "relu":
        raise UnsupportedModel(f"decoder_config.hidden_act {decoder.get('hidden_act')!r} (only relu is rebuilt)")
    if not flag("decoder_config.attention_bias", decoder.get("attention_bias", True)):
        raise UnsupportedModel("decoder_config.attention_bias is false; the rebuilt decoder's attention has biases")
    hidden = whole("decoder_config.hidden_size", decoder.get("hidden_size"))
    heads = whole("decoder_config.num_attention_heads", decoder.get("num_attention_heads"))
    if decoder.get("num_key_value_heads", heads) != heads:
        raise UnsupportedModel("decoder_config.num_key_value_heads differs from num_attention_heads")
    head_dim = decoder.get("head_dim")
    if head_dim is not None and (not heads or whole("decoder_config.head_dim", head_dim) * heads != hidden):
        raise UnsupportedModel(f"decoder_config.head_dim {head_dim!r} with {heads} heads is not the width {hidden}")
    positions = whole("decoder_config.max_position_embeddings", decoder.get("max_position_embeddings"))
    if hidden > MAX_WIDTH or positions > MAX_POSITIONS:
        raise UnsupportedModel(f"a decoder {hidden} wide over {positions} positions")
    vocabulary = whole("vocab_size", config.get("vocab_size"))
    if decoder.get("vocab_size", vocabulary) != vocabulary:
        raise UnsupportedModel(f"decoder_config.vocab_size {decoder.get('vocab_size')!r} differs from vocab_size "
                               f"{vocabulary}")
    return {
        "sample_rate": 16000,
        "prompt_format": PROMPT_FORMAT,
        "model_defaults": {"asr_enc_hidden": encoder["d_model"], "lm_dec_hidden": hidden},
        "encoder": encoder,
        "transf_encoder": {"num_layers": 0},
        "transf_decoder": {"config_dict": {
            "hidden_size": hidden, "num_attention_heads": heads,
            "inner_size": whole("decoder_config.intermediate_size", decoder.get("intermediate_size")),
            "num_layers": whole("decoder_config.num_hidden_layers", decoder.get("num_hidden_layers")),
            "max_sequence_length": positions,
            "hidden_act": "relu", "pre_ln": True, "learn_positional_encodings": False, "num_token_types": 0}},
        "head": {"num_layers": 1},
        "vocab_size": vocabulary,
    }


def _output_layer(config: Dict[str, Any], weights: Dict[str, torch.Tensor]) -> None:
    """The output layer's matrix: the token embedding's when the two are tied, which a stored
    copy must then equal."""
    embedding = weights.get(EMBEDDING + "token_embedding.weight")
    stored = weights.get(PROJECTION + "weight")
    if not flag("tie_word_embeddings", config.get("tie_word_embeddings", True)) or embedding is None:
        return
    if stored is None:
        weights[PROJECTION + "weight"] = embedding
    elif stored.shape != embedding.shape or not torch.equal(stored, embedding):
        raise UnsupportedModel(f"{CONFIG} ties the output layer to the token embedding, but {WEIGHTS} holds a "
                               "different proj_out.weight")


def _special_ids(folder: str, config: Dict[str, Any], pieces: List[str]) -> None:
    """The special tokens' ids as tokenizer.json gives them (its added tokens, or its
    vocabulary), and config.json's end and start ids, against each other."""
    added = read_json(folder, TOKENIZER, KIND).get("added_tokens", [])
    if not isinstance(added, list):
        raise NotACheckpoint(folder, f"{TOKENIZER} has added_tokens that are not a list", KIND)
    ids = {piece: index for index, piece in enumerate(pieces)}
    for token in added:
        if not isinstance(token, dict) or not isinstance(token.get("content"), str):
            raise NotACheckpoint(folder, f"{TOKENIZER} has an added token without its text", KIND)
        listed = ids.get(token["content"])
        if listed is not None and token.get("id") != listed:
            raise NotACheckpoint(folder, f"{TOKENIZER} gives {token['content']!r} the id {token.get('id')!r} "
                                 f"among its added tokens and {listed} in its vocabulary", KIND)
    prompt_ids(pieces, os.path.join(folder, TOKENIZER))
    for key, piece in (("eos_token_id", EOS_PIECE), ("decoder_start_token_id", START_PIECE)):
        if config.get(key, ids[piece]) != ids[piece]:
            raise UnsupportedModel(f"{CONFIG} gives {key} {config.get(key)!r}, but {TOKENIZER} has {piece!r} at "
                                   f"{ids[piece]}")


def read_hub_checkpoint(folder: str) -> Checkpoint:
    config = read_config(folder, MODEL_TYPE, KIND)
    preprocessor, front_end_tensors = front_end(folder, KIND)
    nemo = _config(config, preprocessor["features"])
    nemo["preprocessor"] = preprocessor
    pieces = read_pieces(folder, nemo.pop("vocab_size"), KIND)
    _special_ids(folder, config, pieces)
    weights = read_weights(folder, KIND, _nemo_name)
    weights.update(front_end_tensors)
    add_zero_biases(weights)
    _output_layer(config, weights)
    decoder = nemo["transf_decoder"]["config_dict"]
    weights[EMBEDDING + "position_embedding.pos_enc"] = positions_table(decoder["max_sequence_length"],
                                                                        decoder["hidden_size"])
    return Checkpoint(path=folder, config=nemo, weights=weights, tokenizer_model=None, pieces=pieces)
