"""Canary checkpoints (.nemo) in the canary-1b-v2 layout, with random weights: the released key
names, the recognizer's fixed sizes (1024-wide encoder frames and decoder states, 128 mel
bands, a 16384-piece unified tokenizer whose first pieces are Canary-2's special tokens) and
the rest reduced (fewer layers, narrower feed-forward and subsampling, a shorter position
table)."""
from __future__ import annotations

import math
from dataclasses import dataclass
from typing import Any, Dict, List

import torch

import synthetic_checkpoint as synthetic

TARGET = "nemo.collections.asr.models.aed_multitask_models.EncDecMultiTaskModel"
SPECIAL = ["<unk>", "<|nospeech|>", "<pad>", "<|endoftext|>", "<|startoftranscript|>", "<|pnc|>", "<|nopnc|>",
           "<|startofcontext|>", "<|itn|>", "<|noitn|>", "<|timestamp|>", "<|notimestamp|>", "<|diarize|>",
           "<|nodiarize|>", "<|spkchange|>", "<|audioseparator|>", "<|emo:undefined|>", "<|emo:neutral|>",
           "<|emo:happy|>", "<|emo:sad|>", "<|emo:angry|>", "<|unklang|>"]
SPECIAL_COUNT = 1152
ENGLISH = 64
WORD_MARK = 16053


@dataclass
class Shape:
    layers: int = 1  # 32 released
    decoder_layers: int = 1  # 8 released
    ff: int = 1024  # 4096 released
    inner: int = 1024  # 4096 released
    channels: int = 64  # 256 released
    positions: int = 256  # 512 released
    d_model: int = 1024
    heads: int = 8
    mel_bands: int = 128
    vocab_size: int = 16384


def pieces(vocab_size: int) -> List[str]:
    """Canary-2's special tokens first (languages at 22 on, English at 64), then ordinary
    pieces, the lone word mark at the id the recognizer's prompt starts with."""
    out = list(SPECIAL)
    out += [f"<|lang{i}|>" if i != ENGLISH else "<|en|>" for i in range(len(SPECIAL), ENGLISH + 1)]
    out += [f"<|spltoken{i}|>" for i in range(len(out), SPECIAL_COUNT)]
    letters = "etaoinshrdlucmfwypvbgk"
    while len(out) < vocab_size:
        i = len(out)
        out.append("\u2581" if i == WORD_MARK else ("\u2581" if i % 3 == 0 else "")
                   + letters[i % len(letters)] + letters[(i // 7) % len(letters)] + str(i))
    return out


def nemo_order(listed: List[str]) -> List[str]:
    """The pieces with the languages in NeMo's own order, where English is 62 and 64 is
    Estonian."""
    out = list(listed)
    out[62], out[64] = "<|en|>", "<|et|>"
    return out


def positions_table(rows: int, d: int, halves: bool = False) -> torch.Tensor:
    """The decoder's fixed positions divided by sqrt(d): sin/cos pairs, or with `halves` all
    the sines and then all the cosines."""
    p = torch.arange(rows, dtype=torch.float64)[:, None]
    angle = p * torch.exp(-torch.arange(0, d, 2, dtype=torch.float64) * math.log(10000.0) / d)
    if halves:
        pe = torch.cat([torch.sin(angle), torch.cos(angle)], dim=1)
    else:
        pe = torch.zeros(rows, d, dtype=torch.float64)
        pe[:, 0::2] = torch.sin(angle)
        pe[:, 1::2] = torch.cos(angle)
    return (pe / math.sqrt(d)).float()


def state_dict(shape: Shape, seed: int = 0) -> Dict[str, torch.Tensor]:
    rand = synthetic.random_source(seed)
    d = shape.d_model
    tensors = synthetic.encoder_state(rand, shape.mel_bands, d, shape.layers, shape.heads, shape.ff, shape.channels, 9)
    embedding = "transf_decoder._embedding."
    tensors[embedding + "token_embedding.weight"] = rand(shape.vocab_size, d, scale=1.0)
    tensors[embedding + "position_embedding.pos_enc"] = positions_table(shape.positions, d)
    synthetic.add_layer_norms(tensors, rand, embedding, ["layer_norm"], d)
    for layer in range(shape.decoder_layers):
        prefix = f"transf_decoder._decoder.layers.{layer}."
        synthetic.add_layer_norms(tensors, rand, prefix, ["layer_norm_1", "layer_norm_2", "layer_norm_3"], d)
        for attention in ("first_sub_layer", "second_sub_layer"):
            synthetic.add_attention(tensors, rand, prefix + attention, d)
        synthetic.add_feed_forward(tensors, rand, prefix + "third_sub_layer", d, shape.inner)
    synthetic.add_layer_norms(tensors, rand, "transf_decoder._decoder.", ["final_layer_norm"], d)
    # The output layer shares the token embedding's matrix (stored twice, as NeMo saves it).
    tensors["log_softmax.mlp.layer0.weight"] = tensors[embedding + "token_embedding.weight"].clone()
    tensors["log_softmax.mlp.layer0.bias"] = rand(shape.vocab_size, scale=0.1)
    return tensors


def model_config(shape: Shape) -> Dict[str, Any]:
    return {
        "target": TARGET,
        "sample_rate": 16000,
        "prompt_format": "canary2",
        "model_defaults": {"asr_enc_hidden": shape.d_model, "lm_dec_hidden": shape.d_model},
        "preprocessor": synthetic.preprocessor_config(shape.mel_bands, "per_feature", 0),
        "encoder": {"_target_": "nemo.collections.asr.modules.ConformerEncoder",
                    **synthetic.encoder_config(shape.mel_bands, shape.d_model, shape.layers, shape.heads, shape.ff,
                                               shape.channels, 9, xscaling=False)},
        "transf_encoder": {"num_layers": 0},
        "transf_decoder": {
            "_target_": "nemo.collections.asr.modules.transformer.get_nemo_transformer",
            "config_dict": {"max_sequence_length": shape.positions, "num_token_types": 0, "embedding_dropout": 0.1,
                            "learn_positional_encodings": False, "hidden_size": shape.d_model,
                            "inner_size": shape.inner, "num_layers": shape.decoder_layers,
                            "num_attention_heads": shape.heads, "ffn_dropout": 0.1, "attn_score_dropout": 0.1,
                            "attn_layer_dropout": 0.1, "hidden_act": "relu", "pre_ln": True,
                            "vocab_size": "None"},
            "pre_ln_final_layer_norm": True,
        },
        "head": {"num_layers": 1, "activation": "relu", "log_softmax": True, "hidden_size": shape.d_model,
                 "num_classes": shape.vocab_size},
        "tokenizer": {"dir": None, "type": "bpe", "model_path": "nemo:" + synthetic.TOKENIZER_MEMBER},
        "decoding": {"strategy": "beam", "beam": {"beam_size": 1, "max_generation_delta": 50}},
    }


def write_checkpoint(path: str, shape: Shape = Shape(), seed: int = 0, half: bool = False) -> str:
    tensors = state_dict(shape, seed)
    if half:
        tensors = {k: v.half() if v.is_floating_point() else v for k, v in tensors.items()}
    return synthetic.write_archive(path, model_config(shape), tensors,
                                   synthetic.sentencepiece_model(pieces(shape.vocab_size)))


# The model hub's names for the decoder's tensors, as the published folder of canary-1b-v2
# holds them (read from its model.safetensors); the encoder's are Parakeet's.
HUB_TOP_NAMES = {
    "transf_decoder._embedding.token_embedding.": "model.decoder.embed_tokens.",
    "transf_decoder._embedding.layer_norm.": "model.decoder.embedding_layernorm.",
    "transf_decoder._decoder.final_layer_norm.": "model.decoder.norm.",
    "log_softmax.mlp.layer0.": "proj_out.",
}
HUB_LAYER_NAMES = {
    "layer_norm_1.": "input_layernorm.", "layer_norm_2.": "post_attention_layernorm.",
    "layer_norm_3.": "final_layernorm.", "third_sub_layer.dense_in.": "mlp.fc1.",
    "third_sub_layer.dense_out.": "mlp.fc2.",
    **{f"{sub}.{net}.": f"{attention}.{proj}_proj." for sub, attention in (("first_sub_layer", "self_attn"),
                                                                          ("second_sub_layer", "encoder_attn"))
       for net, proj in (("query_net", "q"), ("key_net", "k"), ("value_net", "v"), ("out_projection", "o"))},
}


def hub_name(name: str) -> str:
    for old, new in HUB_TOP_NAMES.items():
        if name.startswith(old):
            return new + name[len(old):]
    prefix = "transf_decoder._decoder.layers."
    if name.startswith(prefix):
        layer, rest = name[len(prefix):].split(".", 1)
        for old, new in HUB_LAYER_NAMES.items():
            if rest.startswith(old):
                return f"model.decoder.layers.{layer}.{new}{rest[len(old):]}"
        raise KeyError(name)
    return "model." + synthetic.hub_name(name)


def for_hub_folder(tensors: Dict[str, torch.Tensor]) -> Dict[str, torch.Tensor]:
    """The state dict with NeMo's own window (symmetric Hann) and the position table the
    folder's weights were trained with (all sines, then all cosines): the .nemo that computes
    what its hub folder does."""
    table = "transf_decoder._embedding.position_embedding.pos_enc"
    rows, d = tensors[table].shape
    return {**tensors, "preprocessor.featurizer.window": torch.hann_window(400, periodic=False),
            table: positions_table(rows, d, halves=True)}


def hub_tokenizer(vocab_size: int) -> Dict[str, Any]:
    """tokenizer.json as the published folder has it: the vocabulary, and the special tokens
    again among the added tokens."""
    listed = pieces(vocab_size)
    added = [{"id": i, "content": piece, "single_word": False, "lstrip": False, "rstrip": False,
              "normalized": False, "special": piece != "<pad>"}
             for i, piece in enumerate(listed[:SPECIAL_COUNT])]
    return {"version": "1.0", "added_tokens": added,
            "pre_tokenizer": {"type": "Metaspace", "replacement": "\u2581", "prepend_scheme": "always"},
            "model": {"type": "BPE", "unk_token": "<unk>", "byte_fallback": True,
                      "vocab": {piece: i for i, piece in enumerate(listed)}, "merges": []}}


def write_hub_folder(folder: str, shape: Shape, tensors: Dict[str, torch.Tensor], stored_output: bool = True) -> str:
    """The model hub's folder form of `tensors`: its names, no front-end tensors and no
    position table (the published model computes both), the output matrix stored beside the
    token embedding it is tied to (left out with `stored_output` false), and the config.json,
    processor_config.json, generation_config.json and tokenizer.json of the published folder."""
    import json
    import os
    os.makedirs(folder, exist_ok=True)
    published = {hub_name(name): tensor for name, tensor in tensors.items()
                 if not name.startswith("preprocessor.") and not name.endswith("position_embedding.pos_enc")}
    if not stored_output:
        del published["proj_out.weight"]
    synthetic.write_safetensors(os.path.join(folder, "model.safetensors"), published)
    config = {
        "architectures": ["CanaryForConditionalGeneration"], "model_type": "canary", "bos_token_id": 4,
        "eos_token_id": 3, "pad_token_id": 2, "decoder_start_token_id": 7, "is_encoder_decoder": True,
        "tie_word_embeddings": True, "vocab_size": shape.vocab_size, "dtype": "float32",
        "decoder_config": {
            "attention_bias": True, "bos_token_id": 4, "eos_token_id": 3, "head_dim": shape.d_model // shape.heads,
            "hidden_act": "relu", "hidden_size": shape.d_model, "intermediate_size": shape.inner,
            "max_position_embeddings": shape.positions, "model_type": "canary_decoder",
            "num_attention_heads": shape.heads, "num_hidden_layers": shape.decoder_layers,
            "num_key_value_heads": shape.heads, "pad_token_id": 2, "vocab_size": shape.vocab_size},
        "encoder_config": {
            "attention_bias": True, "convolution_bias": True, "conv_kernel_size": 9, "hidden_act": "silu",
            "hidden_size": shape.d_model, "intermediate_size": shape.ff, "max_position_embeddings": 5000,
            "model_type": "parakeet_encoder", "num_attention_heads": shape.heads, "num_hidden_layers": shape.layers,
            "num_key_value_heads": shape.heads, "num_mel_bins": shape.mel_bands, "scale_input": False,
            "subsampling_conv_channels": shape.channels, "subsampling_conv_kernel_size": 3,
            "subsampling_conv_stride": 2, "subsampling_factor": 8},
    }
    processor = {"feature_extractor": {"feature_extractor_type": "ParakeetFeatureExtractor",
                                       "feature_size": shape.mel_bands, "hop_length": 160, "n_fft": 512,
                                       "padding_value": 0.0, "preemphasis": 0.97, "sampling_rate": 16000,
                                       "win_length": 400},
                 "processor_class": "CanaryProcessor"}
    generation = {"bos_token_id": 4, "decoder_start_token_id": 7, "eos_token_id": 3, "pad_token_id": 2}
    for name, value in (("config.json", config), ("processor_config.json", processor),
                        ("generation_config.json", generation), ("tokenizer.json", hub_tokenizer(shape.vocab_size))):
        with open(os.path.join(folder, name), "w", encoding="utf-8") as out:
            json.dump(value, out, ensure_ascii=False)
    return folder
