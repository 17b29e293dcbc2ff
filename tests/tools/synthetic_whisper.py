"""Writes Whisper checkpoints with the published key layout and shapes and random weights, in
the single-file ".pt" form and in the model-hub layout (config.json, safetensors, tokenizer
files), for the converter's tests. The tokenizer is a byte-level one of the vocabulary's
size with the special tokens at their published ids and made-up words for the rest."""
from __future__ import annotations

import json
import math
import os
import struct
from dataclasses import dataclass
from typing import Dict, List, Optional

import numpy as np
import torch


@dataclass
class Dims:
    """Whisper-base sizes by default; tests shrink the layer counts and the width."""
    n_mels: int = 80
    n_audio_ctx: int = 1500
    n_audio_state: int = 512
    n_audio_head: int = 8
    n_audio_layer: int = 6
    n_vocab: int = 51865
    n_text_ctx: int = 448
    n_text_state: int = 512
    n_text_head: int = 8
    n_text_layer: int = 6

    def as_dict(self) -> Dict[str, int]:
        return dict(self.__dict__)


def sinusoids(length: int, channels: int) -> torch.Tensor:
    increment = math.log(10000) / (channels // 2 - 1)
    rates = torch.exp(-increment * torch.arange(channels // 2))
    angles = torch.arange(length)[:, None] * rates[None, :]
    return torch.cat([torch.sin(angles), torch.cos(angles)], dim=1)


def state_dict(dims: Dims, seed: int = 0, dtype: torch.dtype = torch.float16,
               end_at: Optional[int] = None) -> Dict[str, torch.Tensor]:
    """The ".pt" key names; float16 like the published files. With `end_at`, the text
    positions from there on lean so hard towards <|endoftext|> that random weights still
    end a transcript there, a few words after the prompt."""
    generator = torch.Generator().manual_seed(seed)
    d = dims.n_audio_state

    def rand(*size: int, scale: Optional[float] = None) -> torch.Tensor:
        fan_in = int(np.prod(size[1:])) if len(size) > 1 else 1
        s = scale if scale is not None else 1.0 / math.sqrt(fan_in)
        return (torch.randn(*size, generator=generator) * s).to(dtype)

    def attention(prefix: str, out: Dict[str, torch.Tensor]) -> None:
        for name in ("query", "key", "value", "out"):
            out[f"{prefix}.{name}.weight"] = rand(d, d)
            if name != "key":
                out[f"{prefix}.{name}.bias"] = rand(d, scale=0.1)

    def norm(prefix: str, out: Dict[str, torch.Tensor]) -> None:
        out[prefix + ".weight"] = (1.0 + rand(d, scale=0.1).float()).to(dtype)
        out[prefix + ".bias"] = rand(d, scale=0.1)

    def mlp(prefix: str, out: Dict[str, torch.Tensor]) -> None:
        out[prefix + ".0.weight"] = rand(4 * d, d)
        out[prefix + ".0.bias"] = rand(4 * d, scale=0.1)
        out[prefix + ".2.weight"] = rand(d, 4 * d)
        out[prefix + ".2.bias"] = rand(d, scale=0.1)

    tensors: Dict[str, torch.Tensor] = {
        "encoder.conv1.weight": rand(d, dims.n_mels, 3), "encoder.conv1.bias": rand(d, scale=0.1),
        "encoder.conv2.weight": rand(d, d, 3), "encoder.conv2.bias": rand(d, scale=0.1),
        "encoder.positional_embedding": sinusoids(dims.n_audio_ctx, d).to(dtype),
    }
    for i in range(dims.n_audio_layer):
        attention(f"encoder.blocks.{i}.attn", tensors)
        norm(f"encoder.blocks.{i}.attn_ln", tensors)
        mlp(f"encoder.blocks.{i}.mlp", tensors)
        norm(f"encoder.blocks.{i}.mlp_ln", tensors)
    norm("encoder.ln_post", tensors)
    tensors["decoder.token_embedding.weight"] = rand(dims.n_vocab, d, scale=0.5)
    tensors["decoder.positional_embedding"] = rand(dims.n_text_ctx, d, scale=0.1)
    for i in range(dims.n_text_layer):
        attention(f"decoder.blocks.{i}.attn", tensors)
        norm(f"decoder.blocks.{i}.attn_ln", tensors)
        attention(f"decoder.blocks.{i}.cross_attn", tensors)
        norm(f"decoder.blocks.{i}.cross_attn_ln", tensors)
        mlp(f"decoder.blocks.{i}.mlp", tensors)
        norm(f"decoder.blocks.{i}.mlp_ln", tensors)
    norm("decoder.ln", tensors)
    if end_at is not None:
        end = tensors["decoder.token_embedding.weight"][end_of_text(dims.n_vocab)].float()
        positions = tensors["decoder.positional_embedding"].float()
        positions[end_at:] += 10.0 * end
        tensors["decoder.positional_embedding"] = positions.to(dtype)
    return tensors


def write_original(path: str, dims: Dims, tensors: Dict[str, torch.Tensor]) -> str:
    torch.save({"dims": dims.as_dict(), "model_state_dict": tensors}, path)
    return path


# The hub names, written the way the hub repositories spell them.
_TO_HUB = [
    ("encoder.ln_post.", "encoder.layer_norm."), ("decoder.ln.", "decoder.layer_norm."),
    ("decoder.token_embedding.", "decoder.embed_tokens."),
    (".blocks.", ".layers."), (".cross_attn_ln.", ".encoder_attn_layer_norm."),
    (".attn_ln.", ".self_attn_layer_norm."), (".mlp_ln.", ".final_layer_norm."),
    (".cross_attn.", ".encoder_attn."), (".attn.", ".self_attn."),
    (".query.", ".q_proj."), (".key.", ".k_proj."), (".value.", ".v_proj."), (".out.", ".out_proj."),
    (".mlp.0.", ".fc1."), (".mlp.2.", ".fc2."),
]


def hub_name(name: str) -> str:
    if name.endswith("positional_embedding"):
        return "model." + name.replace("positional_embedding", "embed_positions.weight")
    for old, new in _TO_HUB:
        name = name.replace(old, new)
    return "model." + name


def write_safetensors(path: str, tensors: Dict[str, torch.Tensor]) -> None:
    kinds = {torch.float16: "F16", torch.float32: "F32", torch.bfloat16: "BF16", torch.int64: "I64"}
    header: Dict[str, object] = {"__metadata__": {"format": "pt"}}
    chunks: List[bytes] = []
    offset = 0
    for name, tensor in tensors.items():
        data = tensor.contiguous().reshape(-1).view(torch.uint8).numpy().tobytes() if tensor.numel() else b""
        header[name] = {"dtype": kinds[tensor.dtype], "shape": list(tensor.shape),
                        "data_offsets": [offset, offset + len(data)]}
        chunks.append(data)
        offset += len(data)
    encoded = json.dumps(header).encode()
    encoded += b" " * (-len(encoded) % 8)
    with open(path, "wb") as f:
        f.write(struct.pack("<Q", len(encoded)))
        f.write(encoded)
        for chunk in chunks:
            f.write(chunk)


def hub_config(dims: Dims) -> Dict[str, object]:
    return {
        "model_type": "whisper", "architectures": ["WhisperForConditionalGeneration"],
        "num_mel_bins": dims.n_mels, "max_source_positions": dims.n_audio_ctx, "d_model": dims.n_audio_state,
        "encoder_layers": dims.n_audio_layer, "encoder_attention_heads": dims.n_audio_head,
        "decoder_layers": dims.n_text_layer, "decoder_attention_heads": dims.n_text_head,
        "encoder_ffn_dim": 4 * dims.n_audio_state, "decoder_ffn_dim": 4 * dims.n_text_state,
        "vocab_size": dims.n_vocab, "max_target_positions": dims.n_text_ctx,
        "activation_function": "gelu", "scale_embedding": False,
        "eos_token_id": end_of_text(dims.n_vocab), "decoder_start_token_id": end_of_text(dims.n_vocab) + 1,
    }


LANGUAGES = ("en zh de es ru ko fr ja pt tr pl ca nl ar sv it id hi fi vi he uk el ms cs ro da hu ta no th ur hr "
             "bg lt la mi ml cy sk te fa lv bn sr az sl kn et mk br eu is hy ne mn bs kk sq sw gl mr pa si km sn "
             "yo so af oc ka be tg sd gu am yi lo uz fo ht ps tk nn mt sa lb my bo tl mg as tt haw ln ha ba jw "
             "su").split()
ENGLISH_VOCAB, V3_VOCAB = 51864, 51866
# The text position from which `state_dict(end_at=...)` ends transcripts: the prompt (start,
# language, task) and a first timestamp, then a few words.
TRANSCRIPT_END = 8


def end_of_text(n_vocab: int) -> int:
    """The first special id: the English-only vocabulary has one ordinary token fewer."""
    return 50256 if n_vocab == ENGLISH_VOCAB else 50257


def special_tokens(n_vocab: int) -> List[str]:
    """From <|endoftext|> on: start, the languages (v3 adds Cantonese), tasks, the prompt and
    no-speech markers, then the timestamps 0.00 to 30.00 s every 0.02 s."""
    languages = list(LANGUAGES) + (["yue"] if n_vocab == V3_VOCAB else [])
    return (["<|endoftext|>", "<|startoftranscript|>"] + [f"<|{code}|>" for code in languages]
            + ["<|translate|>", "<|transcribe|>", "<|startoflm|>", "<|startofprev|>", "<|nospeech|>",
               "<|notimestamps|>"] + [f"<|{i * 0.02:.2f}|>" for i in range(1501)])


def byte_alphabet() -> List[str]:
    """Byte-level BPE's stand-ins for the 256 bytes: printable ones stand for themselves."""
    printable = set(range(ord("!"), ord("~") + 1)) | set(range(0xA1, 0xAD)) | set(range(0xAE, 0x100))
    out, extra = [], 0x100
    for byte in range(256):
        if byte in printable:
            out.append(chr(byte))
        else:
            out.append(chr(extra))
            extra += 1
    return out


def made_up_word(n: int) -> str:
    """A distinct pronounceable word for every n: its base-70 digits as syllables."""
    syllables = [c + v for c in "bdfgklmnprstvz" for v in "aeiou"]
    word = ""
    while True:
        word = syllables[n % len(syllables)] + word
        n //= len(syllables)
        if n == 0:
            return word


def tokenizer_json(n_vocab: int) -> Dict[str, object]:
    bytes_ = byte_alphabet()
    vocab = {symbol: i for i, symbol in enumerate(bytes_)}
    space = bytes_[ord(" ")]
    for i in range(256, end_of_text(n_vocab)):
        vocab[space + made_up_word(i - 256)] = i
    added = [{"id": end_of_text(n_vocab) + i, "content": content, "single_word": False, "lstrip": False,
              "rstrip": False, "normalized": False, "special": True}
             for i, content in enumerate(special_tokens(n_vocab))]
    if added[-1]["id"] != n_vocab - 1:
        raise ValueError(f"no Whisper vocabulary has {n_vocab} tokens")
    return {"version": "1.0", "truncation": None, "padding": None, "added_tokens": added, "normalizer": None,
            "pre_tokenizer": {"type": "ByteLevel", "add_prefix_space": False, "trim_offsets": True,
                              "use_regex": True},
            "post_processor": None, "decoder": {"type": "ByteLevel"},
            "model": {"type": "BPE", "vocab": vocab, "merges": []}}


def tokenizer_config() -> Dict[str, object]:
    return {"tokenizer_class": "WhisperTokenizer", "bos_token": "<|endoftext|>", "eos_token": "<|endoftext|>",
            "unk_token": "<|endoftext|>", "clean_up_tokenization_spaces": False}


def write_hub(folder: str, dims: Dims, tensors: Dict[str, torch.Tensor], shards: int = 1,
              tied_output: bool = False, config_change: Optional[dict] = None) -> str:
    """config.json (with `config_change` laid over it), the weights in `shards` safetensors
    files (with the index when more than one), and the two tokenizer files the tokenizer
    loader reads."""
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "config.json"), "w") as f:
        json.dump(dict(hub_config(dims), **(config_change or {})), f)
    renamed = {hub_name(k): v for k, v in tensors.items()}
    if tied_output:
        renamed["proj_out.weight"] = renamed["model.decoder.embed_tokens.weight"]
    names = list(renamed)
    if shards == 1:
        write_safetensors(os.path.join(folder, "model.safetensors"), renamed)
    else:
        weight_map = {}
        for index in range(shards):
            file = f"model-{index + 1:05d}-of-{shards:05d}.safetensors"
            part = {n: renamed[n] for n in names[index::shards]}
            write_safetensors(os.path.join(folder, file), part)
            weight_map.update({n: file for n in part})
        with open(os.path.join(folder, "model.safetensors.index.json"), "w") as f:
            json.dump({"metadata": {}, "weight_map": weight_map}, f)
    with open(os.path.join(folder, "tokenizer.json"), "w", encoding="utf-8") as f:
        json.dump(tokenizer_json(dims.n_vocab), f, ensure_ascii=False)
    with open(os.path.join(folder, "tokenizer_config.json"), "w") as f:
        json.dump(tokenizer_config(), f)
    return folder
