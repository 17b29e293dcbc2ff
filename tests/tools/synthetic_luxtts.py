"""A synthetic LuxTTS snapshot in the publisher's layout, with random weights: model.pt (the
state dict under "model", beside a training entry), config.json whose "model" section sets
reduced widths and depths of the published structure (five decoder stacks at factors 1, 2, 4,
2, 1), and tokens.txt with the pad token "_" first and one token per phoneme symbol. Key names
and shapes follow the data sheet's table."""
from __future__ import annotations

import json
import os
from typing import Dict, List

import torch

# The symbols the test phonemes use, after the pad token and the space.
SYMBOLS = list("_ !',-.?abcdefghijklmnopqrstuvwxyz") + list("æɐɑɒɔɚɛɜɡɪɹɾʃʊʌʒʔθðŋəɫʰ") + ["ˈ", "ˌ", "ː", "ᵻ"]

CONFIG = {
    "feat_dim": 100, "text_embed_dim": 32, "text_encoder_dim": 32, "text_encoder_num_layers": 2,
    "text_encoder_feedforward_dim": 64, "text_encoder_num_heads": 2, "text_encoder_cnn_module_kernel": 5,
    "fm_decoder_dim": 32, "fm_decoder_feedforward_dim": 64, "fm_decoder_num_heads": 2,
    "fm_decoder_downsampling_factor": [1, 2, 4, 2, 1], "fm_decoder_num_layers": [1, 1, 1, 1, 1],
    "fm_decoder_cnn_module_kernel": [7, 5, 3, 5, 7], "query_head_dim": 8, "value_head_dim": 4, "pos_head_dim": 2,
    "pos_dim": 16, "time_embed_dim": 16,
}


def layer_shapes(c: int, heads: int, ff: int, kernel: int, cfg=CONFIG) -> Dict[str, List[int]]:
    q, v, p, pos = cfg["query_head_dim"], cfg["value_head_dim"], cfg["pos_head_dim"], cfg["pos_dim"]
    hidden = 3 * c // 4
    shapes = {"self_attn_weights.in_proj.weight": [(2 * q + p) * heads, c],
              "self_attn_weights.in_proj.bias": [(2 * q + p) * heads],
              "self_attn_weights.linear_pos.weight": [p * heads, pos],
              "nonlin_attention.in_proj.weight": [3 * hidden, c], "nonlin_attention.in_proj.bias": [3 * hidden],
              "nonlin_attention.out_proj.weight": [c, hidden], "nonlin_attention.out_proj.bias": [c],
              "norm.log_scale": [], "norm.bias": [c], "bypass.bypass_scale": [c], "bypass_mid.bypass_scale": [c]}
    for name in ("self_attn1", "self_attn2"):
        shapes.update({f"{name}.in_proj.weight": [v * heads, c], f"{name}.in_proj.bias": [v * heads],
                       f"{name}.out_proj.weight": [c, v * heads], f"{name}.out_proj.bias": [c]})
    for index, width in ((1, ff * 3 // 4), (2, ff), (3, ff * 5 // 4)):
        shapes.update({f"feed_forward{index}.in_proj.weight": [width, c], f"feed_forward{index}.in_proj.bias": [width],
                       f"feed_forward{index}.out_proj.weight": [c, width], f"feed_forward{index}.out_proj.bias": [c]})
    for name in ("conv_module1", "conv_module2"):
        shapes.update({f"{name}.in_proj.weight": [2 * c, c], f"{name}.in_proj.bias": [2 * c],
                       f"{name}.depthwise_conv.weight": [c, 1, kernel], f"{name}.depthwise_conv.bias": [c],
                       f"{name}.out_proj.weight": [c, c], f"{name}.out_proj.bias": [c]})
    return shapes


def state_dict(vocab: int, cfg=CONFIG, seed: int = 0) -> Dict[str, torch.Tensor]:
    generator = torch.Generator().manual_seed(seed)
    shapes: Dict[str, List[int]] = {"embed.weight": [vocab, cfg["text_embed_dim"]]}
    te, d, t = cfg["text_encoder_dim"], cfg["fm_decoder_dim"], cfg["time_embed_dim"]
    shapes.update({"text_encoder.in_proj.weight": [te, cfg["text_embed_dim"]], "text_encoder.in_proj.bias": [te],
                   "text_encoder.out_proj.weight": [100, te], "text_encoder.out_proj.bias": [100]})
    for i in range(cfg["text_encoder_num_layers"]):
        for suffix, shape in layer_shapes(te, cfg["text_encoder_num_heads"], cfg["text_encoder_feedforward_dim"],
                                          cfg["text_encoder_cnn_module_kernel"], cfg).items():
            shapes[f"text_encoder.encoders.0.layers.{i}.{suffix}"] = shape
    shapes.update({"fm_decoder.in_proj.weight": [d, 300], "fm_decoder.in_proj.bias": [d],
                   "fm_decoder.out_proj.weight": [100, d], "fm_decoder.out_proj.bias": [100],
                   "fm_decoder.time_embed.0.weight": [2 * t, t], "fm_decoder.time_embed.0.bias": [2 * t],
                   "fm_decoder.time_embed.2.weight": [t, 2 * t], "fm_decoder.time_embed.2.bias": [t],
                   "fm_decoder.guidance_scale_embed.weight": [t, t]})
    for s, (factor, layers, kernel) in enumerate(zip(cfg["fm_decoder_downsampling_factor"], cfg["fm_decoder_num_layers"],
                                                     cfg["fm_decoder_cnn_module_kernel"])):
        stack = f"fm_decoder.encoders.{s}." if factor == 1 else f"fm_decoder.encoders.{s}.encoder."
        if factor > 1:
            shapes[f"fm_decoder.encoders.{s}.downsample.bias"] = [factor]
            shapes[f"fm_decoder.encoders.{s}.out_combiner.bypass_scale"] = [d]
        shapes[stack + "time_emb.1.weight"] = [d, t]
        shapes[stack + "time_emb.1.bias"] = [d]
        for i in range(layers):
            for suffix, shape in layer_shapes(d, cfg["fm_decoder_num_heads"], cfg["fm_decoder_feedforward_dim"],
                                              kernel, cfg).items():
                shapes[f"{stack}layers.{i}.{suffix}"] = shape
    tensors = {}
    for name, shape in shapes.items():
        if name.endswith(("bypass_scale",)):
            tensors[name] = 0.5 + torch.rand(shape, generator=generator) * 0.5
        elif name.endswith("log_scale"):
            tensors[name] = torch.tensor(0.1)
        else:
            fan_in = shape[-1] if len(shape) > 1 else 1
            scale = 1.0 if name == "embed.weight" else (0.5 / fan_in ** 0.5 if len(shape) > 1 else 0.05)
            tensors[name] = torch.randn(shape, generator=generator) * scale
    return tensors


def write_snapshot(folder: str, seed: int = 0, module_prefix: bool = False) -> str:
    """Writes the snapshot's model.pt, config.json and tokens.txt; returns `folder`."""
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "tokens.txt"), "w", encoding="utf-8") as out:
        out.write("".join(f"{symbol}\t{index}\n" for index, symbol in enumerate(SYMBOLS)))
    with open(os.path.join(folder, "config.json"), "w", encoding="utf-8") as out:
        json.dump({"model": CONFIG, "feature": {"sampling_rate": 24000}}, out)
    tensors = state_dict(len(SYMBOLS), seed=seed)
    if module_prefix:
        tensors = {"module." + k: v for k, v in tensors.items()}
    torch.save({"model": tensors, "epoch": 12}, os.path.join(folder, "model.pt"))
    return folder
