"""Writes .nemo checkpoints with the released key layout and shapes and random weights, and
a SentencePiece model of any size, for the converter's tests."""
from __future__ import annotations

import copy
import io
import math
import struct
import tarfile
from dataclasses import dataclass
from typing import Any, Callable, Dict, List, Optional, Sequence

import numpy as np
import torch
import yaml

from synthetic_whisper import write_safetensors

TOKENIZER_MEMBER = "0123456789abcdef0123456789abcdef_tokenizer.model"


@dataclass
class Shape:
    """The released 0.6B sizes; `layers` is the only one tests shrink."""
    vocab_size: int = 8192
    mel_bands: int = 128
    layers: int = 2
    d_model: int = 1024
    heads: int = 8
    ff: int = 4096
    channels: int = 256
    kernel: int = 9
    pred: int = 640
    durations: int = 5


def _varint(value: int) -> bytes:
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        out.append(byte | (0x80 if value else 0))
        if not value:
            return bytes(out)


def _field(number: int, wire: int, payload: bytes) -> bytes:
    return _varint(number << 3 | wire) + payload


def _bytes_field(number: int, data: bytes) -> bytes:
    return _field(number, 2, _varint(len(data)) + data)


def sentencepiece_model(pieces: List[str]) -> bytes:
    """A unigram SentencePiece model proto: piece 0 is <unk>, the rest ordinary pieces."""
    proto = bytearray()
    for index, piece in enumerate(pieces):
        kind = 2 if index == 0 else 1  # UNKNOWN, NORMAL
        entry = _bytes_field(1, piece.encode()) + _field(2, 5, struct.pack("<f", -float(index))) + _field(3, 0, _varint(kind))
        proto += _bytes_field(1, entry)
    trainer = _field(3, 0, _varint(1)) + _field(40, 0, _varint(0)) + _field(41, 0, _varint(0xFFFFFFFF)) \
        + _field(42, 0, _varint(0xFFFFFFFF)) + _field(43, 0, _varint(0xFFFFFFFF))
    proto += _bytes_field(2, trainer)
    proto += _bytes_field(3, _bytes_field(1, b"identity") + _field(3, 0, _varint(1)) + _field(4, 0, _varint(0)))
    return bytes(proto)


def pieces(vocab_size: int) -> List[str]:
    return ["<unk>"] + [f"\u2581w{i}" for i in range(1, vocab_size)]


def slaney_filterbank(bands: int, n_fft: int = 512, sample_rate: int = 16000) -> np.ndarray:
    def to_mel(hz):
        hz = np.asanyarray(hz, dtype=np.float64)
        linear = hz / (200.0 / 3)
        log_part = 15.0 + np.log(np.maximum(hz, 1e-10) / 1000.0) / (math.log(6.4) / 27.0)
        return np.where(hz >= 1000.0, log_part, linear)

    def to_hz(mel):
        mel = np.asanyarray(mel, dtype=np.float64)
        return np.where(mel >= 15.0, 1000.0 * np.exp((math.log(6.4) / 27.0) * (mel - 15.0)), mel * (200.0 / 3))

    bins = np.linspace(0, sample_rate / 2, n_fft // 2 + 1)
    edges = to_hz(np.linspace(to_mel(0.0), to_mel(sample_rate / 2), bands + 2))
    fb = np.zeros((bands, bins.size))
    for m in range(bands):
        lo, centre, hi = edges[m], edges[m + 1], edges[m + 2]
        rising = (bins - lo) / (centre - lo)
        falling = (hi - bins) / (hi - centre)
        fb[m] = np.maximum(0, np.minimum(rising, falling)) * 2.0 / (hi - lo)
    return fb.astype(np.float32)


Rand = Callable[..., torch.Tensor]


def random_source(seed: int) -> Rand:
    """rand(*size, scale=None): normal values scaled by 1/sqrt(fan-in), or by `scale`."""
    generator = torch.Generator().manual_seed(seed)

    def rand(*size: int, scale: Optional[float] = None) -> torch.Tensor:
        fan_in = size[-1] if len(size) > 1 else 1
        if len(size) > 2:
            fan_in = int(np.prod(size[1:]))
        s = scale if scale is not None else 1.0 / math.sqrt(fan_in)
        return (torch.randn(*size, generator=generator) * s).float()

    return rand


def add_layer_norms(tensors: Dict[str, torch.Tensor], rand: Rand, prefix: str, names: Sequence[str],
                    width: int) -> None:
    """Layer norms near the identity at prefix + each name: a gain about 1, a small bias."""
    for norm in names:
        tensors[prefix + norm + ".weight"] = 1.0 + rand(width, scale=0.1)
        tensors[prefix + norm + ".bias"] = rand(width, scale=0.1)


def add_attention(tensors: Dict[str, torch.Tensor], rand: Rand, prefix: str, width: int) -> None:
    """A NeMo transformer attention's query, key, value and output projections at `prefix`."""
    for name in ("query_net", "key_net", "value_net", "out_projection"):
        tensors[f"{prefix}.{name}.weight"] = rand(width, width)
        tensors[f"{prefix}.{name}.bias"] = rand(width, scale=0.1)


def add_feed_forward(tensors: Dict[str, torch.Tensor], rand: Rand, prefix: str, width: int, inner: int) -> None:
    """A NeMo transformer feed-forward block at `prefix`: width to inner and back."""
    tensors[prefix + ".dense_in.weight"] = rand(inner, width)
    tensors[prefix + ".dense_in.bias"] = rand(inner, scale=0.1)
    tensors[prefix + ".dense_out.weight"] = rand(width, inner)
    tensors[prefix + ".dense_out.bias"] = rand(width, scale=0.1)


def encoder_state(rand: Rand, mel_bands: int, d: int, layers: int, heads: int, ff: int, channels: int,
                  kernel: int) -> Dict[str, torch.Tensor]:
    """The front end's buffers and the FastConformer encoder, in the released key layout."""
    c = channels
    freq = mel_bands
    for _ in range(3):
        freq = (freq - 1) // 2 + 1
    window = torch.from_numpy(np.hanning(400).astype(np.float32))
    tensors: Dict[str, torch.Tensor] = {
        "preprocessor.featurizer.window": window,
        "preprocessor.featurizer.fb": torch.from_numpy(slaney_filterbank(mel_bands)).unsqueeze(0),
        "encoder.pre_encode.conv.0.weight": rand(c, 1, 3, 3), "encoder.pre_encode.conv.0.bias": rand(c, scale=0.1),
        "encoder.pre_encode.out.weight": rand(d, c * freq), "encoder.pre_encode.out.bias": rand(d, scale=0.1),
    }
    for i in (2, 5):
        tensors[f"encoder.pre_encode.conv.{i}.weight"] = rand(c, 1, 3, 3)
        tensors[f"encoder.pre_encode.conv.{i}.bias"] = rand(c, scale=0.1)
        tensors[f"encoder.pre_encode.conv.{i + 1}.weight"] = rand(c, c, 1, 1)
        tensors[f"encoder.pre_encode.conv.{i + 1}.bias"] = rand(c, scale=0.1)
    for layer in range(layers):
        prefix = f"encoder.layers.{layer}."
        for norm in ("norm_feed_forward1", "norm_conv", "norm_self_att", "norm_feed_forward2", "norm_out"):
            tensors[prefix + norm + ".weight"] = 1.0 + rand(d, scale=0.1)
            tensors[prefix + norm + ".bias"] = rand(d, scale=0.1)
        for name in ("feed_forward1", "feed_forward2"):
            tensors[prefix + name + ".linear1.weight"] = rand(ff, d)
            tensors[prefix + name + ".linear1.bias"] = rand(ff, scale=0.1)
            tensors[prefix + name + ".linear2.weight"] = rand(d, ff)
            tensors[prefix + name + ".linear2.bias"] = rand(d, scale=0.1)
        tensors[prefix + "conv.pointwise_conv1.weight"] = rand(2 * d, d, 1)
        tensors[prefix + "conv.pointwise_conv1.bias"] = rand(2 * d, scale=0.1)
        tensors[prefix + "conv.depthwise_conv.weight"] = rand(d, 1, kernel)
        tensors[prefix + "conv.depthwise_conv.bias"] = rand(d, scale=0.1)
        tensors[prefix + "conv.batch_norm.weight"] = 1.0 + rand(d, scale=0.1)
        tensors[prefix + "conv.batch_norm.bias"] = rand(d, scale=0.1)
        tensors[prefix + "conv.batch_norm.running_mean"] = rand(d, scale=0.1)
        tensors[prefix + "conv.batch_norm.running_var"] = 1.0 + rand(d, scale=0.1).abs()
        tensors[prefix + "conv.batch_norm.num_batches_tracked"] = torch.tensor(1000, dtype=torch.int64)
        tensors[prefix + "conv.pointwise_conv2.weight"] = rand(d, d, 1)
        tensors[prefix + "conv.pointwise_conv2.bias"] = rand(d, scale=0.1)
        tensors[prefix + "self_attn.pos_bias_u"] = rand(heads, d // heads, scale=0.1)
        tensors[prefix + "self_attn.pos_bias_v"] = rand(heads, d // heads, scale=0.1)
        for proj in ("linear_q", "linear_k", "linear_v", "linear_out"):
            tensors[prefix + f"self_attn.{proj}.weight"] = rand(d, d)
            tensors[prefix + f"self_attn.{proj}.bias"] = rand(d, scale=0.1)
        tensors[prefix + "self_attn.linear_pos.weight"] = rand(d, d)
    return tensors


def encoder_config(mel_bands: int, d: int, layers: int, heads: int, ff: int, channels: int, kernel: int,
                   xscaling: bool = True) -> Dict[str, Any]:
    return {
        "feat_in": mel_bands, "feat_out": -1, "n_layers": layers, "d_model": d,
        "subsampling": "dw_striding", "subsampling_factor": 8, "subsampling_conv_channels": channels,
        "ff_expansion_factor": ff // d, "self_attention_model": "rel_pos",
        "n_heads": heads, "att_context_size": [-1, -1], "xscaling": xscaling, "untie_biases": True,
        "pos_emb_max_len": 5000, "conv_kernel_size": kernel, "conv_norm_type": "batch_norm",
    }


def state_dict(shape: Shape, seed: int = 0) -> Dict[str, torch.Tensor]:
    rand = random_source(seed)
    d, p = shape.d_model, shape.pred
    tensors = encoder_state(rand, shape.mel_bands, d, shape.layers, shape.heads, shape.ff, shape.channels,
                            shape.kernel)
    embed = rand(shape.vocab_size + 1, p, scale=1.0)
    embed[shape.vocab_size] = 0.0
    tensors["decoder.prediction.embed.weight"] = embed
    for layer in range(2):
        for kind, cols in (("ih", p), ("hh", p)):
            tensors[f"decoder.prediction.dec_rnn.lstm.weight_{kind}_l{layer}"] = rand(4 * p, cols)
            tensors[f"decoder.prediction.dec_rnn.lstm.bias_{kind}_l{layer}"] = rand(4 * p, scale=0.1)
    tensors["joint.pred.weight"] = rand(640, p)
    tensors["joint.pred.bias"] = rand(640, scale=0.1)
    tensors["joint.enc.weight"] = rand(640, d)
    tensors["joint.enc.bias"] = rand(640, scale=0.1)
    tensors["joint.joint_net.2.weight"] = rand(shape.vocab_size + 1 + shape.durations, 640)
    tensors["joint.joint_net.2.bias"] = rand(shape.vocab_size + 1 + shape.durations, scale=0.1)
    return tensors


PREPROCESSOR_TARGET = "nemo.collections.asr.modules.AudioToMelSpectrogramPreprocessor"


def preprocessor_config(bands: int, normalize: str, pad_to: int, target: str = PREPROCESSOR_TARGET) -> Dict[str, Any]:
    """The mel front end's section of a NeMo config, as the publishers' releases write it."""
    return {
        "_target_": target, "sample_rate": 16000, "normalize": normalize, "window_size": 0.025,
        "window_stride": 0.01, "window": "hann", "features": bands, "n_fft": 512, "log": True, "frame_splicing": 1,
        "dither": 1e-05, "pad_to": pad_to, "pad_value": 0.0,
    }


def model_config(shape: Shape) -> Dict[str, Any]:
    return {
        "sample_rate": 16000,
        "labels": pieces(shape.vocab_size),
        "preprocessor": preprocessor_config(shape.mel_bands, "per_feature", 0, "AudioToMelSpectrogramPreprocessor"),
        "encoder": encoder_config(shape.mel_bands, shape.d_model, shape.layers, shape.heads, shape.ff,
                                  shape.channels, shape.kernel),
        "decoder": {"vocab_size": shape.vocab_size, "blank_as_pad": True,
                    "prednet": {"pred_hidden": shape.pred, "pred_rnn_layers": 2, "dropout": 0.2}},
        "joint": {"num_classes": shape.vocab_size, "num_extra_outputs": shape.durations,
                  "jointnet": {"joint_hidden": 640, "activation": "relu", "dropout": 0.2}},
        "decoding": {"strategy": "greedy_batch", "model_type": "tdt", "durations": list(range(shape.durations))},
        "tokenizer": {"dir": None, "type": "bpe", "model_path": "nemo:" + TOKENIZER_MEMBER},
    }


def changed_config(config: Dict[str, Any], **changes: Any) -> Dict[str, Any]:
    """A deep copy of `config` with each change made; a change's name is its path, the keys
    joined by "__" (decoder__vocab_size=5)."""
    changed = copy.deepcopy(config)
    for path, value in changes.items():
        *sections, key = path.split("__")
        target = changed
        for section in sections:
            target = target[section]
        target[key] = value
    return changed


def write_archive(path: str, config: Dict[str, Any], tensors: Dict[str, torch.Tensor],
                  tokenizer: Optional[bytes], compressed: bool = False) -> str:
    """The .nemo tar; without a tokenizer (a diarizer) it holds the config and weights only."""
    weights = io.BytesIO()
    torch.save(tensors, weights)
    members = {"model_config.yaml": yaml.safe_dump(config).encode(), "model_weights.ckpt": weights.getvalue()}
    if tokenizer is not None:
        members[TOKENIZER_MEMBER] = tokenizer
    with tarfile.open(path, "w:gz" if compressed else "w", compresslevel=1) if compressed else tarfile.open(path, "w") as archive:
        for name, data in members.items():
            info = tarfile.TarInfo("./" + name)
            info.size = len(data)
            archive.addfile(info, io.BytesIO(data))
    return path


def write_checkpoint(path: str, shape: Shape = Shape(), seed: int = 0, compressed: bool = False) -> str:
    return write_archive(path, model_config(shape), state_dict(shape, seed),
                         sentencepiece_model(pieces(shape.vocab_size)), compressed)


# The model hub's names for the NeMo tensors, as the published folder of the 0.6B v3 model
# holds them (read from its model.safetensors).
HUB_LAYER_NAMES = {
    "self_attn.linear_q.": "self_attn.q_proj.", "self_attn.linear_k.": "self_attn.k_proj.",
    "self_attn.linear_v.": "self_attn.v_proj.", "self_attn.linear_out.": "self_attn.o_proj.",
    "self_attn.linear_pos.": "self_attn.relative_k_proj.", "self_attn.pos_bias_u": "self_attn.bias_u",
    "self_attn.pos_bias_v": "self_attn.bias_v", "conv.batch_norm.": "conv.norm.",
}
HUB_NAMES = {
    "encoder.pre_encode.conv.": "encoder.subsampling.layers.", "encoder.pre_encode.out.": "encoder.subsampling.linear.",
    "decoder.prediction.embed.": "decoder.embedding.", "decoder.prediction.dec_rnn.lstm.": "decoder.lstm.",
    "joint.pred.": "decoder.decoder_projector.", "joint.enc.": "encoder_projector.",
    "joint.joint_net.2.": "joint.head.",
}
# The layers the published model has no bias in (attention_bias and convolution_bias false).
HUB_UNBIASED = ("self_attn.linear_q", "self_attn.linear_k", "self_attn.linear_v", "self_attn.linear_out",
                "feed_forward1.linear1", "feed_forward1.linear2", "feed_forward2.linear1", "feed_forward2.linear2",
                "conv.pointwise_conv1", "conv.depthwise_conv", "conv.pointwise_conv2")


def without_hub_biases(tensors: Dict[str, torch.Tensor]) -> Dict[str, torch.Tensor]:
    """The state dict with zero biases where the hub's form has none, and NeMo's own window
    (symmetric Hann) and filterbank: the .nemo that computes what the hub folder does."""
    tensors = dict(tensors)
    for name in list(tensors):
        parts = name.split(".")
        if name.startswith("encoder.layers.") and name.endswith(".bias") and ".".join(parts[3:-1]) in HUB_UNBIASED:
            tensors[name] = torch.zeros_like(tensors[name])
    tensors["preprocessor.featurizer.window"] = torch.hann_window(400, periodic=False)
    return tensors


def hub_name(name: str) -> str:
    for old, new in HUB_NAMES.items():
        if name.startswith(old):
            return new + name[len(old):]
    parts = name.split(".")
    if name.startswith("encoder.layers."):
        rest = ".".join(parts[3:])
        for old, new in HUB_LAYER_NAMES.items():
            if rest.startswith(old):
                return ".".join(parts[:3]) + "." + new + rest[len(old):]
    return name


def write_hub_folder(folder: str, shape: Shape, tensors: Dict[str, torch.Tensor],
                     config_changes: Optional[Dict[str, Any]] = None) -> str:
    """The model hub's folder form of `tensors` (a state dict without_hub_biases gave): its
    names, no front-end tensors, no biases where the published model has none, and the
    config.json, processor_config.json and tokenizer.json of the published folder."""
    import json
    import os
    os.makedirs(folder, exist_ok=True)
    published = {}
    for name, tensor in tensors.items():
        parts = name.split(".")
        if name.startswith("preprocessor."):
            continue
        if name.startswith("encoder.layers.") and name.endswith(".bias") and ".".join(parts[3:-1]) in HUB_UNBIASED:
            continue
        published[hub_name(name)] = tensor
    write_safetensors(os.path.join(folder, "model.safetensors"), published)
    config = {
        "architectures": ["ParakeetForTDT"], "model_type": "parakeet_tdt", "blank_token_id": shape.vocab_size,
        "vocab_size": shape.vocab_size + 1, "decoder_hidden_size": shape.pred, "num_decoder_layers": 2,
        "durations": list(range(shape.durations)), "hidden_act": "relu", "max_symbols_per_step": 10,
        "encoder_config": {
            "attention_bias": False, "convolution_bias": False, "conv_kernel_size": shape.kernel,
            "hidden_act": "silu", "hidden_size": shape.d_model, "intermediate_size": shape.ff,
            "max_position_embeddings": 5000, "model_type": "parakeet_encoder", "num_attention_heads": shape.heads,
            "num_hidden_layers": shape.layers, "num_key_value_heads": shape.heads, "num_mel_bins": shape.mel_bands,
            "scale_input": False, "subsampling_conv_channels": shape.channels, "subsampling_conv_kernel_size": 3,
            "subsampling_conv_stride": 2, "subsampling_factor": 8},
    }
    config.update(config_changes or {})
    processor = {"feature_extractor": {"feature_extractor_type": "ParakeetFeatureExtractor",
                                       "feature_size": shape.mel_bands, "hop_length": 160, "n_fft": 512,
                                       "preemphasis": 0.97, "sampling_rate": 16000, "win_length": 400},
                 "processor_class": "ParakeetProcessor"}
    tokenizer = {"version": "1.0", "model": {"type": "BPE", "vocab": {p: i for i, p in enumerate(pieces(shape.vocab_size))},
                                             "merges": []}}
    for name, value in (("config.json", config), ("processor_config.json", processor),
                        ("tokenizer.json", tokenizer)):
        with open(os.path.join(folder, name), "w", encoding="utf-8") as out:
            json.dump(value, out, ensure_ascii=False)
    return folder
