"""Synthetic NeuTTS checkpoints in the publisher's layouts, with random weights: the backbone
repository (config.json of a small model of the published architecture, a byte-level
tokenizer.json with the publisher's control tokens and 65,536 consecutive speech tokens, the
weights as model.safetensors) and the NeuCodec repository (pytorch_model.bin, the decoder's
keys at reduced width and depth)."""
from __future__ import annotations

import json
import os
from typing import Dict, List

import torch

from synthetic_whisper import write_safetensors

CODEBOOK = 65536
CONTROL = ["<|TEXT_REPLACE|>", "<|TEXT_PROMPT_START|>", "<|TEXT_PROMPT_END|>", "<|SPEECH_REPLACE|>",
           "<|SPEECH_GENERATION_START|>", "<|SPEECH_GENERATION_END|>"]


def byte_chars() -> List[str]:
    """The byte-level alphabet: printable bytes stand for themselves, the rest for U+0100 on."""
    printable = list(range(33, 127)) + list(range(161, 173)) + list(range(174, 256))
    chars, extra = {}, 0
    for byte in range(256):
        if byte in printable:
            chars[byte] = chr(byte)
        else:
            chars[byte] = chr(256 + extra)
            extra += 1
    return [chars[b] for b in range(256)]


def tokenizer(chat: bool = True, emotions: List[str] = ()) -> Dict[str, object]:
    vocab = {c: i for i, c in enumerate(byte_chars())}
    merges = ["Ġ t", "h e"]
    for merged in ("Ġt", "he"):
        vocab[merged] = len(vocab)
    added = []
    control = CONTROL if chat else [c for c in CONTROL if "REPLACE" not in c]
    for content in control + [f"<|{e}|>" for e in emotions]:
        added.append({"id": len(vocab) + len(added), "content": content, "special": True})
    first = len(vocab) + len(added)
    added += [{"id": first + c, "content": f"<|speech_{c}|>", "special": False} for c in range(CODEBOOK)]
    return {"version": "1.0", "added_tokens": added,
            "pre_tokenizer": {"type": "Sequence", "pretokenizers": [
                {"type": "Split", "pattern": {"Regex": r"(?i:'s|'t|'re|'ve|'m|'ll|'d)|[^\r\n\p{L}\p{N}]?\p{L}+|"
                                                        r"\p{N}| ?[^\s\p{L}\p{N}]+[\r\n]*|\s*[\r\n]+|\s+(?!\S)|\s+"},
                 "behavior": "Isolated", "invert": False},
                {"type": "ByteLevel", "add_prefix_space": False, "trim_offsets": False, "use_regex": False}]},
            "model": {"type": "BPE", "vocab": vocab, "merges": merges}}


def config(vocab: int, hidden: int = 32, layers: int = 2, heads: int = 4, kv_heads: int = 2,
           intermediate: int = 64) -> Dict[str, object]:
    return {"architectures": ["Qwen2ForCausalLM"], "model_type": "qwen2", "hidden_size": hidden,
            "num_hidden_layers": layers, "num_attention_heads": heads, "num_key_value_heads": kv_heads,
            "intermediate_size": intermediate, "rms_norm_eps": 1e-6, "rope_theta": 1000000.0,
            "tie_word_embeddings": True, "vocab_size": vocab, "hidden_act": "silu",
            "max_position_embeddings": 32768, "rope_scaling": None, "use_sliding_window": False}


def backbone_state_dict(c: Dict[str, object], seed: int = 0) -> Dict[str, torch.Tensor]:
    generator = torch.Generator().manual_seed(seed)
    hidden, inter = c["hidden_size"], c["intermediate_size"]
    kv = c["num_key_value_heads"] * hidden // c["num_attention_heads"]

    def r(*shape, scale=0.2):
        return torch.randn(*shape, generator=generator) * scale

    tensors = {"model.embed_tokens.weight": r(c["vocab_size"], hidden, scale=1.0),
               "model.norm.weight": 1 + r(hidden, scale=0.05)}
    for i in range(c["num_hidden_layers"]):
        p = f"model.layers.{i}."
        tensors.update({
            p + "input_layernorm.weight": 1 + r(hidden, scale=0.05),
            p + "post_attention_layernorm.weight": 1 + r(hidden, scale=0.05),
            p + "self_attn.q_proj.weight": r(hidden, hidden), p + "self_attn.q_proj.bias": r(hidden),
            p + "self_attn.k_proj.weight": r(kv, hidden), p + "self_attn.k_proj.bias": r(kv),
            p + "self_attn.v_proj.weight": r(kv, hidden), p + "self_attn.v_proj.bias": r(kv),
            p + "self_attn.o_proj.weight": r(hidden, hidden),
            p + "mlp.gate_proj.weight": r(inter, hidden), p + "mlp.up_proj.weight": r(inter, hidden),
            p + "mlp.down_proj.weight": r(hidden, inter)})
    return tensors


def write_backbone(folder: str, chat: bool = True, emotions: List[str] = (), seed: int = 0,
                   dtype: torch.dtype = torch.bfloat16) -> str:
    os.makedirs(folder, exist_ok=True)
    document = tokenizer(chat, emotions)
    vocab = 1 + max(t["id"] for t in document["added_tokens"])
    c = config(vocab)
    with open(os.path.join(folder, "config.json"), "w", encoding="utf-8") as out:
        json.dump(c, out)
    with open(os.path.join(folder, "tokenizer.json"), "w", encoding="utf-8") as out:
        json.dump(document, out, ensure_ascii=False)
    write_safetensors(os.path.join(folder, "model.safetensors"),
                      {k: v.to(dtype) for k, v in backbone_state_dict(c, seed).items()})
    return folder


def codec_state_dict(hidden: int = 128, blocks: int = 2, fsq_dim: int = 256, seed: int = 1) -> Dict[str, torch.Tensor]:
    generator = torch.Generator().manual_seed(seed)

    def r(*shape, scale=0.05):
        return torch.randn(*shape, generator=generator) * scale

    tensors = {"generator.quantizer.project_in.weight": r(8, fsq_dim), "generator.quantizer.project_in.bias": r(8),
               "generator.quantizer.project_out.weight": r(fsq_dim, 8, scale=0.3),
               "generator.quantizer.project_out.bias": r(fsq_dim),
               "fc_post_a.weight": r(hidden, fsq_dim), "fc_post_a.bias": r(hidden),
               "fc_post_s.weight": r(4, hidden), "SemanticDecoder.layer.weight": r(4, 4),
               "generator.backbone.embed.weight": r(hidden, hidden, 7), "generator.backbone.embed.bias": r(hidden),
               "generator.backbone.final_layer_norm.weight": 1 + r(hidden),
               "generator.backbone.final_layer_norm.bias": r(hidden),
               "generator.head.out.weight": r(1922, hidden), "generator.head.out.bias": r(1922, scale=0.5) - 3.0,
               "generator.head.istft.window": torch.hann_window(1920, periodic=True)}
    for net in ("prior_net", "post_net"):
        for i in range(2):
            p = f"generator.backbone.{net}.{i}."
            for norm in ("norm1", "norm2"):
                tensors[p + norm + ".weight"] = 1 + r(hidden)
                tensors[p + norm + ".bias"] = r(hidden)
            for conv in ("conv1", "conv2"):
                tensors[p + conv + ".weight"] = r(hidden, hidden, 3)
                tensors[p + conv + ".bias"] = r(hidden)
    for i in range(blocks):
        p = f"generator.backbone.transformers.{i}."
        tensors.update({p + "att_norm.weight": 1 + r(hidden), p + "ffn_norm.weight": 1 + r(hidden),
                        p + "att.c_attn.weight": r(3 * hidden, hidden, scale=0.2), p + "att.c_proj.weight": r(hidden, hidden),
                        p + "mlp.fc1.weight": r(4 * hidden, hidden), p + "mlp.fc2.weight": r(hidden, 4 * hidden)})
    return tensors


def write_codec(folder: str, seed: int = 1) -> str:
    os.makedirs(folder, exist_ok=True)
    torch.save(codec_state_dict(seed=seed), os.path.join(folder, "pytorch_model.bin"))
    return folder
