"""Sortformer checkpoints (.nemo) in the streaming releases' layout, with random weights: the
released key names and the diarizer's fixed sizes (128 mel bands, 512-value encoder frames,
4 speakers), the rest of the network reduced (fewer and narrower layers)."""
from __future__ import annotations

import copy
from dataclasses import dataclass
from typing import Any, Dict

import torch

import synthetic_checkpoint as synthetic

TARGET = "nemo.collections.asr.models.sortformer_diar_models.SortformerEncLabelModel"


@dataclass
class Shape:
    layers: int = 2  # conformer layers (17 released)
    ff: int = 1024  # 2048 released
    channels: int = 64  # 256 released
    hidden: int = 96  # the Transformer's width, 192 released
    inner: int = 192  # 768 released
    tf_layers: int = 2  # 18 released
    heads: int = 8
    tf_heads: int = 8
    d_model: int = 512
    mel_bands: int = 128
    speakers: int = 4


def state_dict(shape: Shape, seed: int = 0) -> Dict[str, torch.Tensor]:
    rand = synthetic.random_source(seed)
    h = shape.hidden
    tensors = synthetic.encoder_state(rand, shape.mel_bands, shape.d_model, shape.layers, shape.heads, shape.ff,
                                      shape.channels, 9)
    tensors["sortformer_modules.encoder_proj.weight"] = rand(h, shape.d_model)
    tensors["sortformer_modules.encoder_proj.bias"] = rand(h, scale=0.1)
    tensors["sortformer_modules.first_hidden_to_hidden.weight"] = rand(h, h)
    tensors["sortformer_modules.first_hidden_to_hidden.bias"] = rand(h, scale=0.1)
    tensors["sortformer_modules.single_hidden_to_spks.weight"] = rand(shape.speakers, h, scale=3.0 / h ** 0.5)
    tensors["sortformer_modules.single_hidden_to_spks.bias"] = rand(shape.speakers, scale=0.5)
    tensors["sortformer_modules.hidden_to_spks.weight"] = rand(shape.speakers, 2 * h)  # in the releases, unused
    tensors["sortformer_modules.hidden_to_spks.bias"] = rand(shape.speakers, scale=0.1)
    for layer in range(shape.tf_layers):
        prefix = f"transformer_encoder.layers.{layer}."
        synthetic.add_layer_norms(tensors, rand, prefix, ["layer_norm_1", "layer_norm_2"], h)
        synthetic.add_attention(tensors, rand, prefix + "first_sub_layer", h)
        synthetic.add_feed_forward(tensors, rand, prefix + "second_sub_layer", h, shape.inner)
    return tensors


def model_config(shape: Shape) -> Dict[str, Any]:
    """The streaming recipe's config with the shape's sizes (the training geometry included)."""
    return {
        "target": TARGET,
        "sample_rate": 16000,
        "max_num_of_spks": shape.speakers,
        "streaming_mode": True,
        "model_defaults": {"fc_d_model": shape.d_model, "tf_d_model": shape.hidden},
        "preprocessor": synthetic.preprocessor_config(shape.mel_bands, "NA", 16),
        "sortformer_modules": {
            "_target_": "nemo.collections.asr.modules.sortformer_modules.SortformerModules",
            "num_spks": shape.speakers, "fc_d_model": shape.d_model, "tf_d_model": shape.hidden,
            "subsampling_factor": 8, "chunk_len": 188, "chunk_left_context": 1, "chunk_right_context": 1,
            "fifo_len": 0, "spkcache_len": 188, "spkcache_update_period": 188, "spkcache_sil_frames_per_spk": 3,
            "causal_attn_rate": 0.5, "causal_attn_rc": 7, "pred_score_threshold": 0.25, "max_index": 99999,
            "scores_boost_latest": 0.05, "sil_threshold": 0.2, "strong_boost_rate": 0.75, "weak_boost_rate": 1.5,
            "min_pos_scores_rate": 0.5,
        },
        "encoder": {"_target_": "nemo.collections.asr.modules.ConformerEncoder", "causal_downsampling": False,
                    **synthetic.encoder_config(shape.mel_bands, shape.d_model, shape.layers, shape.heads, shape.ff,
                                               shape.channels, 9)},
        "transformer_encoder": {
            "_target_": "nemo.collections.asr.modules.transformer.transformer_encoders.TransformerEncoder",
            "num_layers": shape.tf_layers, "hidden_size": shape.hidden, "inner_size": shape.inner,
            "num_attention_heads": shape.tf_heads, "attn_score_dropout": 0.5, "attn_layer_dropout": 0.5,
            "ffn_dropout": 0.5, "hidden_act": "relu", "pre_ln": False, "pre_ln_final_layer_norm": True,
        },
    }


def offline_v1_config(shape: Shape) -> Dict[str, Any]:
    """The offline v1 release's config: 80 bands normalised per feature, no streaming."""
    config = copy.deepcopy(model_config(shape))
    del config["streaming_mode"]
    config["preprocessor"].update({"features": 80, "normalize": "per_feature"})
    config["encoder"]["feat_in"] = 80
    return config


def write_checkpoint(path: str, shape: Shape = Shape(), seed: int = 0, half: bool = False) -> str:
    """`half`: weights stored in float16, for a smaller file."""
    tensors = state_dict(shape, seed)
    if half:
        tensors = {k: v.half() if v.is_floating_point() else v for k, v in tensors.items()}
    return synthetic.write_archive(path, model_config(shape), tensors, None)
