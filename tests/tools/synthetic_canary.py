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


def positions_table(rows: int, d: int) -> torch.Tensor:
    """The decoder's fixed positions: sin/cos pairs, divided by sqrt(d)."""
    p = torch.arange(rows, dtype=torch.float64)[:, None]
    angle = p * torch.exp(-torch.arange(0, d, 2, dtype=torch.float64) * math.log(10000.0) / d)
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
    tensors[embedding + "layer_norm.weight"] = 1.0 + rand(d, scale=0.1)
    tensors[embedding + "layer_norm.bias"] = rand(d, scale=0.1)
    for layer in range(shape.decoder_layers):
        prefix = f"transf_decoder._decoder.layers.{layer}."
        for norm in ("layer_norm_1", "layer_norm_2", "layer_norm_3"):
            tensors[prefix + norm + ".weight"] = 1.0 + rand(d, scale=0.1)
            tensors[prefix + norm + ".bias"] = rand(d, scale=0.1)
        for attention in ("first_sub_layer", "second_sub_layer"):
            for name in ("query_net", "key_net", "value_net", "out_projection"):
                tensors[prefix + f"{attention}.{name}.weight"] = rand(d, d)
                tensors[prefix + f"{attention}.{name}.bias"] = rand(d, scale=0.1)
        tensors[prefix + "third_sub_layer.dense_in.weight"] = rand(shape.inner, d)
        tensors[prefix + "third_sub_layer.dense_in.bias"] = rand(shape.inner, scale=0.1)
        tensors[prefix + "third_sub_layer.dense_out.weight"] = rand(d, shape.inner)
        tensors[prefix + "third_sub_layer.dense_out.bias"] = rand(d, scale=0.1)
    tensors["transf_decoder._decoder.final_layer_norm.weight"] = 1.0 + rand(d, scale=0.1)
    tensors["transf_decoder._decoder.final_layer_norm.bias"] = rand(d, scale=0.1)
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
        "preprocessor": {
            "_target_": "nemo.collections.asr.modules.AudioToMelSpectrogramPreprocessor", "sample_rate": 16000,
            "normalize": "per_feature", "window_size": 0.025, "window_stride": 0.01, "window": "hann",
            "features": shape.mel_bands, "n_fft": 512, "log": True, "frame_splicing": 1, "dither": 1e-05,
            "pad_to": 0, "pad_value": 0.0,
        },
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
