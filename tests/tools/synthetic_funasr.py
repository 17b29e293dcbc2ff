"""Writes FunASR model folders in their publishers' layouts for the converter's tests: the FSMN
voice-activity folder (model.pt, am.mvn, config.yaml), Paraformer's (model.pt, config.yaml,
am.mvn, tokens.json) and SenseVoice's (model.pt, config.yaml, am.mvn and the SentencePiece
model). Key names and shapes are the data sheets', the weights random. Sizes default to
small ones; the published ones are there too. Widths the application fixes stay: the
400- and 560-value features, Paraformer's 512-wide rows."""
from __future__ import annotations

import collections
import json
import math
import os
import struct
from dataclasses import dataclass, field
from typing import Dict, List, Optional, Sequence

import numpy as np
import torch
import yaml

from synthetic_checkpoint import _bytes_field, _field, _varint


def _rand(g: torch.Generator, *size: int, scale: Optional[float] = None) -> torch.Tensor:
    fan_in = size[-1] if len(size) > 1 else 1
    return torch.randn(*size, generator=g) * (scale if scale is not None else 1.0 / math.sqrt(fan_in))


def _linear(out: Dict[str, torch.Tensor], g: torch.Generator, prefix: str, rows: int, columns: int,
            bias: bool = True) -> None:
    out[prefix + "weight"] = _rand(g, rows, columns)
    if bias:
        out[prefix + "bias"] = _rand(g, rows, scale=0.1)


def _norm(out: Dict[str, torch.Tensor], g: torch.Generator, prefix: str, width: int) -> None:
    out[prefix + "weight"] = 1 + 0.1 * _rand(g, width, scale=1)
    out[prefix + "bias"] = 0.1 * _rand(g, width, scale=1)


def write_cmvn(path: str, width: int, seed: int) -> None:
    """am.mvn: shift ≈ −(mean log-mel), scale ≈ 1/std, the 80 values repeated per stacked slot
    as the publisher's are, each vector on the line after its component."""
    rng = np.random.default_rng(seed)
    shift = np.tile(-(8.0 + rng.uniform(-2, 2, 80)), width // 80)
    scale = np.tile(1.0 / rng.uniform(2.0, 4.0, 80), width // 80)

    def vector(values):
        return "[ " + " ".join(f"{v:.6f}" for v in values) + " ]"

    lines = ["<Nnet>", f"<Splice> {width} {width}", "[ 0 ]", f"<AddShift> {width} {width}",
             f"<LearnRateCoef> 0 {vector(shift)}", f"<Rescale> {width} {width}", f"<LearnRateCoef> 0 {vector(scale)}",
             "</Nnet>"]
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def read_cmvn(path: str) -> tuple:
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    values = [np.array([float(t) for t in line.split()[3:-1]]) for line in lines if line.startswith("<LearnRateCoef>")]
    return values[0], values[1]


def _write_yaml(path: str, config: dict) -> None:
    with open(path, "w", encoding="utf-8") as f:
        yaml.safe_dump(config, f, sort_keys=False)


def front_end(stack: int, skip: int, dither: Optional[float] = None) -> dict:
    conf = {"fs": 16000, "window": "hamming", "n_mels": 80, "frame_length": 25, "frame_shift": 10,
            "lfr_m": stack, "lfr_n": skip}
    if dither is not None:
        conf["dither"] = dither
    return conf


# FSMN voice activity ---------------------------------------------------------------------

@dataclass
class FsmnShape:
    affine: int = 140
    linear: int = 250
    proj: int = 128
    blocks: int = 4
    order: int = 20
    classes: int = 248


FSMN_SMALL = FsmnShape(affine=32, linear=48, proj=16, blocks=2)


def fsmn_state(shape: FsmnShape = FSMN_SMALL, seed: int = 0) -> Dict[str, torch.Tensor]:
    g = torch.Generator().manual_seed(seed)
    out: Dict[str, torch.Tensor] = collections.OrderedDict()
    _linear(out, g, "encoder.in_linear1.linear.", shape.affine, 400)
    _linear(out, g, "encoder.in_linear2.linear.", shape.linear, shape.affine)
    for i in range(shape.blocks):
        p = f"encoder.fsmn.{i}."
        _linear(out, g, p + "linear.linear.", shape.proj, shape.linear, bias=False)
        out[p + "fsmn_block.conv_left.weight"] = _rand(g, shape.proj, 1, shape.order, 1, scale=0.2)
        _linear(out, g, p + "affine.linear.", shape.linear, shape.proj)
    _linear(out, g, "encoder.out_linear1.linear.", shape.affine, shape.linear)
    _linear(out, g, "encoder.out_linear2.linear.", shape.classes, shape.affine)
    return out


def fsmn_config(shape: FsmnShape = FSMN_SMALL) -> dict:
    return {"frontend": "WavFrontend", "frontend_conf": dict(front_end(5, 1, 0.0)),
            "model": "FsmnVADStreaming",
            "model_conf": {"sil_pdf_ids": [0], "silence_pdf_num": 1, "speech_noise_thres": 0.6},
            "encoder": "FSMN",
            "encoder_conf": {"input_dim": 400, "input_affine_dim": shape.affine, "fsmn_layers": shape.blocks,
                             "linear_dim": shape.linear, "proj_dim": shape.proj, "lorder": shape.order, "rorder": 0,
                             "lstride": 1, "rstride": 0, "output_affine_dim": shape.affine,
                             "output_dim": shape.classes}}


def write_fsmn(folder: str, shape: FsmnShape = FSMN_SMALL, seed: int = 0, state=None, config=None) -> str:
    os.makedirs(folder, exist_ok=True)
    torch.save(state if state is not None else fsmn_state(shape, seed), os.path.join(folder, "model.pt"))
    write_cmvn(os.path.join(folder, "am.mvn"), 400, seed)
    _write_yaml(os.path.join(folder, "config.yaml"), config if config is not None else fsmn_config(shape))
    return folder


# The SAN-M encoder Paraformer and SenseVoice share -----------------------------------------

def _sanm_layer(out: Dict[str, torch.Tensor], g: torch.Generator, prefix: str, inputs: int, width: int,
                units: int, kernel: int) -> None:
    _linear(out, g, prefix + "self_attn.linear_q_k_v.", 3 * width, inputs)
    out[prefix + "self_attn.fsmn_block.weight"] = _rand(g, width, 1, kernel, scale=0.2)
    _linear(out, g, prefix + "self_attn.linear_out.", width, width)
    _linear(out, g, prefix + "feed_forward.w_1.", units, width)
    _linear(out, g, prefix + "feed_forward.w_2.", width, units)
    _norm(out, g, prefix + "norm1.", inputs)
    _norm(out, g, prefix + "norm2.", width)


@dataclass
class SanmShape:
    width: int = 512
    heads: int = 4
    units: int = 2048
    layers: int = 50  # encoders0 and encoders
    kernel: int = 11


def _encoder(out: Dict[str, torch.Tensor], g: torch.Generator, shape: SanmShape) -> None:
    _sanm_layer(out, g, "encoder.encoders0.0.", 560, shape.width, shape.units, shape.kernel)
    for k in range(shape.layers - 1):
        _sanm_layer(out, g, f"encoder.encoders.{k}.", shape.width, shape.width, shape.units, shape.kernel)
    _norm(out, g, "encoder.after_norm.", shape.width)


def _encoder_conf(shape: SanmShape, blocks: int) -> dict:
    return {"output_size": shape.width, "attention_heads": shape.heads, "linear_units": shape.units,
            "num_blocks": blocks, "dropout_rate": 0.1, "positional_dropout_rate": 0.1,
            "attention_dropout_rate": 0.1, "input_layer": "pe", "pos_enc_class": "SinusoidalPositionEncoder",
            "normalize_before": True, "kernel_size": shape.kernel, "sanm_shfit": 0,
            "selfattention_layer_type": "sanm"}


# Paraformer ------------------------------------------------------------------------------

@dataclass
class ParaformerShape:
    encoder: SanmShape = field(default_factory=SanmShape)
    decoder_layers: int = 16
    decoder_units: int = 2048
    vocabulary: int = 8404


# The recognizer's rows are 512 wide whatever the depth.
PARAFORMER_SMALL = ParaformerShape(SanmShape(units=64, layers=2), decoder_layers=1, decoder_units=64, vocabulary=48)


def paraformer_tokens(size: int) -> List[str]:
    """<blank>, the sentence marks, Chinese characters, English pieces (a non-final one ends
    in @@) and <unk> last."""
    characters = [chr(0x4E00 + 37 * i) for i in range(max(0, size - 10))]
    return (["<blank>", "<s>", "</s>"] + characters + ["he@@", "llo", "wor@@", "ld", "a", "b"])[:size - 1] + ["<unk>"]


def paraformer_state(shape: ParaformerShape = PARAFORMER_SMALL, seed: int = 0) -> Dict[str, torch.Tensor]:
    g = torch.Generator().manual_seed(seed)
    out: Dict[str, torch.Tensor] = collections.OrderedDict()
    e = shape.encoder
    _encoder(out, g, e)
    out["predictor.cif_conv1d.weight"] = _rand(g, e.width, e.width, 3, scale=1 / math.sqrt(3 * e.width))
    out["predictor.cif_conv1d.bias"] = _rand(g, e.width, scale=0.1)
    out["predictor.cif_output.weight"] = _rand(g, 1, e.width)
    # Weights near a half: a token fires every couple of frames, as in real speech.
    out["predictor.cif_output.bias"] = torch.zeros(1)
    out["decoder.embed.0.weight"] = _rand(g, shape.vocabulary, e.width, scale=1)
    for k in range(shape.decoder_layers):
        p = f"decoder.decoders.{k}."
        out[p + "self_attn.fsmn_block.weight"] = _rand(g, e.width, 1, e.kernel, scale=0.2)
        _linear(out, g, p + "src_attn.linear_q.", e.width, e.width)
        _linear(out, g, p + "src_attn.linear_k_v.", 2 * e.width, e.width)
        _linear(out, g, p + "src_attn.linear_out.", e.width, e.width)
        _linear(out, g, p + "feed_forward.w_1.", shape.decoder_units, e.width)
        _linear(out, g, p + "feed_forward.w_2.", e.width, shape.decoder_units, bias=False)
        _norm(out, g, p + "feed_forward.norm.", shape.decoder_units)
        for n in ("norm1.", "norm2.", "norm3."):
            _norm(out, g, p + n, e.width)
    p = "decoder.decoders3.0."
    _linear(out, g, p + "feed_forward.w_1.", shape.decoder_units, e.width)
    _linear(out, g, p + "feed_forward.w_2.", e.width, shape.decoder_units, bias=False)
    _norm(out, g, p + "feed_forward.norm.", shape.decoder_units)
    _norm(out, g, p + "norm1.", e.width)
    _norm(out, g, "decoder.after_norm.", e.width)
    _linear(out, g, "decoder.output_layer.", shape.vocabulary, e.width)
    return out


def paraformer_config(shape: ParaformerShape = PARAFORMER_SMALL) -> dict:
    """As released: no dither key (the publisher's default would add noise)."""
    e = shape.encoder
    return {"model": "Paraformer",
            "model_conf": {"ctc_weight": 0.0, "lsm_weight": 0.1, "length_normalized_loss": True,
                           "predictor_weight": 1.0, "predictor_bias": 1, "sampling_ratio": 0.75},
            "encoder": "SANMEncoder", "encoder_conf": _encoder_conf(e, e.layers),
            "decoder": "ParaformerSANMDecoder",
            "decoder_conf": {"attention_heads": e.heads, "linear_units": shape.decoder_units,
                             "num_blocks": shape.decoder_layers, "att_layer_num": shape.decoder_layers,
                             "kernel_size": e.kernel, "sanm_shfit": 0},
            "predictor": "CifPredictorV2",
            "predictor_conf": {"idim": e.width, "threshold": 1.0, "l_order": 1, "r_order": 1, "tail_threshold": 0.45},
            "frontend": "WavFrontend", "frontend_conf": front_end(7, 6),
            "tokenizer": "CharTokenizer", "tokenizer_conf": {"unk_symbol": "<unk>", "split_with_space": True}}


def write_paraformer(folder: str, shape: ParaformerShape = PARAFORMER_SMALL, seed: int = 0, state=None,
                     config=None, tokens: Optional[List[str]] = None) -> str:
    os.makedirs(folder, exist_ok=True)
    torch.save(state if state is not None else paraformer_state(shape, seed), os.path.join(folder, "model.pt"))
    _write_yaml(os.path.join(folder, "config.yaml"), config if config is not None else paraformer_config(shape))
    write_cmvn(os.path.join(folder, "am.mvn"), 560, seed + 1)
    with open(os.path.join(folder, "tokens.json"), "w", encoding="utf-8") as f:
        json.dump(tokens if tokens is not None else paraformer_tokens(shape.vocabulary), f, ensure_ascii=False)
    return folder


# SenseVoice ------------------------------------------------------------------------------

@dataclass
class SenseVoiceShape:
    encoder: SanmShape = field(default_factory=SanmShape)
    tp_layers: int = 20
    vocabulary: int = 25055


SENSEVOICE_SMALL = SenseVoiceShape(SanmShape(width=64, heads=4, units=96, layers=2), tp_layers=1, vocabulary=40)
TAGS = ["<|zh|>", "<|en|>", "<|NEUTRAL|>", "<|Speech|>", "<|woitn|>", "<|withitn|>"]

NORMAL, UNKNOWN, USER_DEFINED, BYTE = 1, 2, 4, 6


def sentencepiece_model(pieces: Sequence[str], types: Sequence[int], byte_fallback: bool = False) -> bytes:
    """A SentencePiece model proto of these pieces with these piece types."""
    proto = bytearray()
    for index, (piece, kind) in enumerate(zip(pieces, types)):
        entry = _bytes_field(1, piece.encode()) + _field(2, 5, struct.pack("<f", -float(index))) \
            + _field(3, 0, _varint(kind))
        proto += _bytes_field(1, entry)
    trainer = _field(3, 0, _varint(2)) + _field(35, 0, _varint(int(byte_fallback))) + _field(40, 0, _varint(0)) + _field(41, 0, _varint(0xFFFFFFFF)) \
        + _field(42, 0, _varint(0xFFFFFFFF)) + _field(43, 0, _varint(0xFFFFFFFF))
    proto += _bytes_field(2, trainer)
    proto += _bytes_field(3, _bytes_field(1, b"identity") + _field(3, 0, _varint(1)) + _field(4, 0, _varint(0)))
    return bytes(proto)


def sensevoice_pieces(size: int) -> List[str]:
    words = ["\u2581the", "\u2581voice", "\u2581read", "\u2581a", "\u2581book", "s", "ing", "\u2581river"]
    body = (words * (size // len(words) + 1))[:max(0, size - 1 - len(TAGS))]
    return (["<unk>"] + TAGS + [f"{w}{i}" if i >= len(words) else w for i, w in enumerate(body)])[:size]


def sensevoice_bpe(size: int, byte_pieces: bool = False) -> bytes:
    """With byte pieces, the 256 of them follow (a model that falls back on bytes has all)."""
    pieces = sensevoice_pieces(size)
    types = [UNKNOWN] + [USER_DEFINED] * len(TAGS) + [NORMAL] * (size - 1 - len(TAGS))
    if byte_pieces:
        pieces += [f"<0x{b:02X}>" for b in range(256)]
        types += [BYTE] * 256
    return sentencepiece_model(pieces, types, byte_fallback=byte_pieces)


def sensevoice_state(shape: SenseVoiceShape = SENSEVOICE_SMALL, seed: int = 0) -> Dict[str, torch.Tensor]:
    g = torch.Generator().manual_seed(seed)
    out: Dict[str, torch.Tensor] = collections.OrderedDict()
    out["embed.weight"] = _rand(g, 16, 560, scale=0.1)
    e = shape.encoder
    _encoder(out, g, e)
    for k in range(shape.tp_layers):
        _sanm_layer(out, g, f"encoder.tp_encoders.{k}.", e.width, e.width, e.units, e.kernel)
    _norm(out, g, "encoder.tp_norm.", e.width)
    _linear(out, g, "ctc.ctc_lo.", shape.vocabulary, e.width)
    return out


def sensevoice_config(shape: SenseVoiceShape = SENSEVOICE_SMALL) -> dict:
    e = shape.encoder
    encoder = dict(_encoder_conf(e, e.layers), tp_blocks=shape.tp_layers)
    return {"encoder": "SenseVoiceEncoderSmall", "encoder_conf": encoder,
            "model": "SenseVoiceSmall",
            "model_conf": {"length_normalized_loss": True, "sos": 1, "eos": 2, "ignore_id": -1},
            "tokenizer": "SentencepiecesTokenizer", "tokenizer_conf": {"bpemodel": None, "unk_symbol": "<unk>",
                                                                      "split_with_space": True},
            "frontend": "WavFrontend", "frontend_conf": dict(front_end(7, 6), cmvn_file=None)}


BPE_MODEL = "chn_jpn_yue_eng_ko_spectok.bpe.model"


def write_sensevoice(folder: str, shape: SenseVoiceShape = SENSEVOICE_SMALL, seed: int = 0, state=None,
                     config=None, bpe: Optional[bytes] = None) -> str:
    os.makedirs(folder, exist_ok=True)
    torch.save(state if state is not None else sensevoice_state(shape, seed), os.path.join(folder, "model.pt"))
    _write_yaml(os.path.join(folder, "config.yaml"), config if config is not None else sensevoice_config(shape))
    write_cmvn(os.path.join(folder, "am.mvn"), 560, seed + 2)
    with open(os.path.join(folder, BPE_MODEL), "wb") as f:
        f.write(bpe if bpe is not None else sensevoice_bpe(shape.vocabulary))
    return folder


def write_family(kind: str, folder: str) -> str:
    """The small synthetic folder of the family the converter names `kind`."""
    return {"fsmn-vad": write_fsmn, "paraformer": write_paraformer, "sensevoice": write_sensevoice}[kind](folder)
