"""NVIDIA's models in the model hub's own form: a folder of config.json,
processor_config.json, model.safetensors and tokenizer.json, the form the hub serves where it
serves no .nemo archive. What the families share is read here: the side files, the
FastConformer encoder ("parakeet_encoder") with its tensors under NeMo's names and its
settings under the .nemo YAML's keys, the mel front end, and the tokenizer's pieces. What the
folder leaves out is what NeMo's own model would compute the same way (the symmetric Hann
window and the Slaney filterbank of the front end, zero biases where the layers have none)."""
from __future__ import annotations

import os
import re
from typing import Any, Callable, Dict, List, Optional, Tuple

import numpy as np
import torch

from model_convert import config_file
from model_convert.errors import NotACheckpoint, UnsupportedModel
from model_convert.lazy_tensors import LazyTensors, floated
from model_convert.regular_file import FileTooLarge, read_regular
from model_convert.streaming.front_end import slaney_filterbank
from model_convert.whisper.checkpoint import open_safetensors

CONFIG = "config.json"
PROCESSOR = "processor_config.json"
WEIGHTS = "model.safetensors"
TOKENIZER = "tokenizer.json"
# The side files are read whole; the published ones are a few kilobytes (the tokenizer a few
# megabytes).
MAX_SIDE_FILE_BYTES = 16 << 20

# The hub's names of the encoder layer's parts, as NeMo names them.
_LAYER_RENAMES = (
    ("self_attn.q_proj.", "self_attn.linear_q."),
    ("self_attn.k_proj.", "self_attn.linear_k."),
    ("self_attn.v_proj.", "self_attn.linear_v."),
    ("self_attn.o_proj.", "self_attn.linear_out."),
    ("self_attn.relative_k_proj.", "self_attn.linear_pos."),
    ("self_attn.bias_u", "self_attn.pos_bias_u"),
    ("self_attn.bias_v", "self_attn.pos_bias_v"),
    ("conv.norm.", "conv.batch_norm."),
)
_SUBSAMPLING_RENAMES = (
    ("encoder.subsampling.layers.", "encoder.pre_encode.conv."),
    ("encoder.subsampling.linear.", "encoder.pre_encode.out."),
)
# NeMo's layers that carry a bias, which the hub's form leaves out where the model was
# trained without one (attention_bias, convolution_bias false): a zero bias computes the same.
_BIASED_LAYERS = tuple(f"self_attn.linear_{name}" for name in ("q", "k", "v", "out")) + (
    "feed_forward1.linear1", "feed_forward1.linear2", "feed_forward2.linear1", "feed_forward2.linear2",
    "conv.pointwise_conv1", "conv.depthwise_conv", "conv.pointwise_conv2")


def read_json(folder: str, name: str, kind: str) -> Dict[str, Any]:
    """One of the folder's side files, parsed by the converters' bounded reader."""
    path = os.path.join(folder, name)
    try:
        text = read_regular(path, MAX_SIDE_FILE_BYTES)
    except FileNotFoundError:
        raise NotACheckpoint(folder, f"it holds no {name}", kind) from None
    except FileTooLarge:
        raise NotACheckpoint(folder, f"{name} is larger than a model's {name} is", kind) from None
    except OSError as failure:
        raise NotACheckpoint(folder, f"{name} cannot be read ({config_file.failure_cause(failure)})", kind) from None
    value = config_file.read_json(text, folder, kind, name)
    if not isinstance(value, dict):
        raise NotACheckpoint(folder, f"{name} is not a JSON object", kind)
    return value


def required(section: Dict[str, Any], key: str, where: str) -> Any:
    """A value the model's settings must give: what NeMo's own defaults would be is not
    confirmed for the released models, so it is read, never assumed."""
    if key not in section:
        raise UnsupportedModel(f"{where} gives no {key}")
    return section[key]


def names_model_type(path: str, model_type: str) -> bool:
    """Whether `path` is a folder whose config.json names `model_type`."""
    if not os.path.isdir(path) or not os.path.isfile(os.path.join(path, CONFIG)):
        return False
    try:
        return read_json(path, CONFIG, "").get("model_type") == model_type
    except NotACheckpoint:
        return False


def read_config(folder: str, model_type: str, kind: str) -> Dict[str, Any]:
    config = read_json(folder, CONFIG, kind)
    if config.get("model_type") != model_type:
        raise NotACheckpoint(folder, f"{CONFIG} names the model type {config.get('model_type')!r}, "
                             f"not {model_type!r}", kind)
    return config


def whole(what: str, value: Any) -> int:
    if isinstance(value, bool) or not isinstance(value, int) or value < 0:
        raise UnsupportedModel(f"{what} is {value!r}, not a whole number")
    return value


def encoder_name(name: str) -> Optional[str]:
    """NeMo's name of an encoder tensor the hub names `name` (without the model's prefix), or
    None for a tensor outside the encoder."""
    for old, new in _SUBSAMPLING_RENAMES:
        if name.startswith(old):
            return new + name[len(old):]
    match = re.match(r"(encoder\.layers\.\d+\.)(.*)$", name)
    if not match:
        return None
    prefix, rest = match.groups()
    for old, new in _LAYER_RENAMES:
        if rest.startswith(old):
            return prefix + new + rest[len(old):]
    return name


def read_weights(folder: str, kind: str, rename: Callable[[str], str]) -> LazyTensors:
    """The folder's tensors under the names `rename` gives, as float32 where they are floating
    point, each read from the file (and converted) as it is taken."""
    path = os.path.join(folder, WEIGHTS)
    if not os.path.isfile(path):
        raise NotACheckpoint(folder, f"it holds no {WEIGHTS}", kind)
    return open_safetensors(path, kind).mapped(floated, rename)


def add_zero_biases(weights: LazyTensors) -> None:
    """The encoder's biases the folder leaves out, as zeros."""
    for name in list(weights):
        match = re.match(r"(encoder\.layers\.\d+\.)(.*)\.weight$", name)
        if match and match.group(2) in _BIASED_LAYERS and match.group(1) + match.group(2) + ".bias" not in weights:
            weights[match.group(1) + match.group(2) + ".bias"] = torch.zeros(weights.shape(name)[0])
    name = "encoder.pre_encode.out"
    if name + ".weight" in weights and name + ".bias" not in weights:
        weights[name + ".bias"] = torch.zeros(weights.shape(name + ".weight")[0])


def front_end(folder: str, kind: str) -> Tuple[Dict[str, Any], Dict[str, torch.Tensor]]:
    """processor_config.json's front end as the .nemo's preprocessor section, and the window
    and filterbank NeMo stores with it."""
    features = read_json(folder, PROCESSOR, kind).get("feature_extractor")
    if not isinstance(features, dict):
        raise UnsupportedModel(f"{PROCESSOR} has no feature_extractor")
    rate = whole("feature_extractor.sampling_rate", features.get("sampling_rate", 16000))
    window = whole("feature_extractor.win_length", features.get("win_length", 400))
    hop = whole("feature_extractor.hop_length", features.get("hop_length", 160))
    n_fft = whole("feature_extractor.n_fft", features.get("n_fft", 512))
    bands = whole("feature_extractor.feature_size", required(features, "feature_size", PROCESSOR))
    if rate < 1000 or not 0 < window <= n_fft <= 1 << 16 or not 0 < hop or not 0 < bands <= 1024:
        raise UnsupportedModel(f"a front end of {bands} bands from {window}-sample windows every {hop} "
                               f"({n_fft}-point transform at {rate} Hz)")
    preemph = features.get("preemphasis", 0.97)
    if not isinstance(preemph, (int, float)) or isinstance(preemph, bool):
        raise UnsupportedModel(f"feature_extractor.preemphasis is {preemph!r}")
    section = {"sample_rate": rate, "window_size": window / rate, "window_stride": hop / rate, "n_fft": n_fft,
               "features": bands, "preemph": float(preemph), "normalize": "per_feature", "window": "hann",
               "log": True, "log_zero_guard_type": "add", "mag_power": 2.0, "pad_to": 0, "frame_splicing": 1}
    # NeMo makes its window with torch's own function, in float32; its filterbank is the
    # Slaney one, computed in float64 and stored in float32.
    tensors = {
        "preprocessor.featurizer.window": torch.hann_window(window, periodic=False),
        "preprocessor.featurizer.fb": torch.from_numpy(
            slaney_filterbank(bands, n_fft, rate).astype(np.float32)).unsqueeze(0),
    }
    return section, tensors


def encoder_section(config: Dict[str, Any], bands: int) -> Dict[str, Any]:
    """The .nemo YAML's encoder section for config.json's encoder_config."""
    encoder = config.get("encoder_config")
    if not isinstance(encoder, dict):
        raise UnsupportedModel(f"{CONFIG} has no encoder_config")
    if encoder.get("hidden_act", "silu") != "silu":
        raise UnsupportedModel(f"encoder_config.hidden_act {encoder.get('hidden_act')!r} (only silu is rebuilt)")
    for key, rebuilt in (("subsampling_conv_kernel_size", 3), ("subsampling_conv_stride", 2)):
        if encoder.get(key, rebuilt) != rebuilt:
            raise UnsupportedModel(f"encoder_config.{key} {encoder.get(key)!r} (only {rebuilt} is rebuilt)")
    d_model = whole("encoder_config.hidden_size", encoder.get("hidden_size"))
    heads = whole("encoder_config.num_attention_heads", encoder.get("num_attention_heads"))
    if encoder.get("num_key_value_heads", heads) != heads:
        raise UnsupportedModel("encoder_config.num_key_value_heads differs from num_attention_heads")
    if required(encoder, "num_mel_bins", "encoder_config") != bands:
        raise UnsupportedModel(f"encoder_config.num_mel_bins {encoder.get('num_mel_bins')!r} but the front end "
                               f"has {bands} bands")
    intermediate = whole("encoder_config.intermediate_size", encoder.get("intermediate_size"))
    scale_input = required(encoder, "scale_input", "encoder_config")
    if not isinstance(scale_input, bool):
        raise UnsupportedModel(f"encoder_config.scale_input is {scale_input!r}")
    return {"feat_in": bands, "n_layers": whole("encoder_config.num_hidden_layers", encoder.get("num_hidden_layers")),
            "d_model": d_model, "n_heads": heads, "ff_expansion_factor": intermediate / d_model if d_model else 0,
            "subsampling": "dw_striding",
            "subsampling_factor": whole("encoder_config.subsampling_factor",
                                        required(encoder, "subsampling_factor", "encoder_config")),
            "subsampling_conv_channels": whole("encoder_config.subsampling_conv_channels",
                                               required(encoder, "subsampling_conv_channels", "encoder_config")),
            "conv_kernel_size": whole("encoder_config.conv_kernel_size",
                                      required(encoder, "conv_kernel_size", "encoder_config")),
            "conv_norm_type": "batch_norm",
            "self_attention_model": "rel_pos", "untie_biases": True,
            "pos_emb_max_len": whole("encoder_config.max_position_embeddings",
                                     required(encoder, "max_position_embeddings", "encoder_config")),
            "xscaling": scale_input,
            "att_context_size": [-1, -1]}


def read_pieces(folder: str, vocabulary: int, kind: str) -> List[str]:
    """The tokenizer's pieces in id order, 0 to `vocabulary` - 1."""
    model = read_json(folder, TOKENIZER, kind).get("model")
    vocab = model.get("vocab") if isinstance(model, dict) else None
    if not isinstance(vocab, dict):
        raise NotACheckpoint(folder, f"{TOKENIZER} holds no vocabulary (model.vocab)", kind)
    # Nothing is sized by `vocabulary` (config.json's, which may be any number): the pieces
    # are collected by id, then held against it.
    by_id: Dict[int, str] = {}
    for piece, index in vocab.items():
        if isinstance(index, bool) or not isinstance(index, int) or not 0 <= index < vocabulary:
            raise NotACheckpoint(folder, f"{TOKENIZER} gives {piece!r} the id {index!r}, outside 0 to "
                                 f"{vocabulary - 1}", kind)
        if index in by_id:
            raise NotACheckpoint(folder, f"{TOKENIZER} gives the id {index} to two pieces, {by_id[index]!r} and "
                                 f"{piece!r}", kind)
        by_id[index] = piece
    if len(by_id) != vocabulary:
        missing = next(i for i in range(vocabulary) if i not in by_id)
        raise NotACheckpoint(folder, f"{TOKENIZER} has no piece for id {missing} ({vocabulary - len(by_id)} ids in "
                             "all)", kind)
    return [by_id[i] for i in range(vocabulary)]
