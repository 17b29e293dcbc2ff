"""A Parakeet TDT model in the model hub's own form: a folder of config.json,
processor_config.json, model.safetensors and tokenizer.json, the form the hub serves where it
serves no .nemo archive. Its tensors take NeMo's names and its settings the .nemo YAML's
keys, so that the one rebuild reads both forms; what the folder leaves out is what NeMo's
own model would compute the same way (the symmetric Hann window and the Slaney filterbank of
the front end, zero biases where the layers have none)."""
from __future__ import annotations

import json
import os
import re
from typing import Any, Dict, List, Optional, Tuple

import numpy as np
import torch

from model_convert.errors import NotACheckpoint, UnsupportedModel
from model_convert.nemo.archive import Checkpoint
from model_convert.streaming.front_end import slaney_filterbank
from model_convert.whisper.checkpoint import read_safetensors

CONFIG = "config.json"
PROCESSOR = "processor_config.json"
WEIGHTS = "model.safetensors"
TOKENIZER = "tokenizer.json"
KIND = "a Parakeet TDT model folder (config.json, model.safetensors, tokenizer.json)"
# The side files are read whole; the published ones are a few kilobytes (the tokenizer about
# a megabyte).
MAX_SIDE_FILE_BYTES = 16 << 20
MODEL_TYPE = "parakeet_tdt"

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
_RENAMES = (
    ("encoder.subsampling.layers.", "encoder.pre_encode.conv."),
    ("encoder.subsampling.linear.", "encoder.pre_encode.out."),
    ("decoder.embedding.", "decoder.prediction.embed."),
    ("decoder.lstm.", "decoder.prediction.dec_rnn.lstm."),
    ("decoder.decoder_projector.", "joint.pred."),
    ("encoder_projector.", "joint.enc."),
)
# NeMo's layers that carry a bias, which the hub's form leaves out where the model was
# trained without one (attention_bias, convolution_bias false): a zero bias computes the same.
_BIASED_LAYERS = tuple(f"self_attn.linear_{name}" for name in ("q", "k", "v", "out")) + (
    "feed_forward1.linear1", "feed_forward1.linear2", "feed_forward2.linear1", "feed_forward2.linear2",
    "conv.pointwise_conv1", "conv.depthwise_conv", "conv.pointwise_conv2")


def _read_json(folder: str, name: str) -> Dict[str, Any]:
    path = os.path.join(folder, name)
    try:
        if os.path.getsize(path) > MAX_SIDE_FILE_BYTES:
            raise NotACheckpoint(folder, f"{name} is larger than a model's {name} is", KIND)
        with open(path, encoding="utf-8") as file:
            value = json.load(file)
    except FileNotFoundError:
        raise NotACheckpoint(folder, f"it holds no {name}", KIND) from None
    except (OSError, UnicodeDecodeError) as failure:
        raise NotACheckpoint(folder, f"{name} cannot be read ({failure})", KIND) from None
    except (json.JSONDecodeError, RecursionError) as failure:
        raise NotACheckpoint(folder, f"{name} is not valid JSON ({str(failure).splitlines()[0]})", KIND) from None
    if not isinstance(value, dict):
        raise NotACheckpoint(folder, f"{name} is not a JSON object", KIND)
    return value


def is_hub_folder(path: str) -> bool:
    """Whether `path` is a folder whose config.json names a Parakeet TDT model."""
    if not os.path.isdir(path) or not os.path.isfile(os.path.join(path, CONFIG)):
        return False
    try:
        return _read_json(path, CONFIG).get("model_type") == MODEL_TYPE
    except NotACheckpoint:
        return False


def _whole(what: str, value: Any) -> int:
    if isinstance(value, bool) or not isinstance(value, int) or value < 0:
        raise UnsupportedModel(f"{what} is {value!r}, not a whole number")
    return value


def _nemo_name(name: str) -> str:
    for old, new in _RENAMES:
        if name.startswith(old):
            return new + name[len(old):]
    match = re.match(r"(encoder\.layers\.\d+\.)(.*)$", name)
    if match:
        prefix, rest = match.groups()
        for old, new in _LAYER_RENAMES:
            if rest.startswith(old):
                return prefix + new + rest[len(old):]
        return name
    if name.startswith("joint.head."):
        return "joint.joint_net.2." + name[len("joint.head."):]
    return name


def _front_end(processor: Dict[str, Any]) -> Tuple[Dict[str, Any], Dict[str, torch.Tensor]]:
    """The preprocessor section and the window and filterbank NeMo stores with it."""
    features = processor.get("feature_extractor")
    if not isinstance(features, dict):
        raise UnsupportedModel(f"{PROCESSOR} has no feature_extractor")
    rate = _whole("feature_extractor.sampling_rate", features.get("sampling_rate", 16000))
    window = _whole("feature_extractor.win_length", features.get("win_length", 400))
    hop = _whole("feature_extractor.hop_length", features.get("hop_length", 160))
    n_fft = _whole("feature_extractor.n_fft", features.get("n_fft", 512))
    bands = _whole("feature_extractor.feature_size", features.get("feature_size", 128))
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


def _config(config: Dict[str, Any], bands: int) -> Dict[str, Any]:
    """The .nemo YAML's sections for what config.json describes."""
    encoder = config.get("encoder_config")
    if not isinstance(encoder, dict):
        raise UnsupportedModel(f"{CONFIG} has no encoder_config")
    if encoder.get("hidden_act", "silu") != "silu":
        raise UnsupportedModel(f"encoder_config.hidden_act {encoder.get('hidden_act')!r} (only silu is rebuilt)")
    if config.get("hidden_act", "relu") != "relu":
        raise UnsupportedModel(f"hidden_act {config.get('hidden_act')!r} (the joint's; only relu is rebuilt)")
    for key, rebuilt in (("subsampling_conv_kernel_size", 3), ("subsampling_conv_stride", 2)):
        if encoder.get(key, rebuilt) != rebuilt:
            raise UnsupportedModel(f"encoder_config.{key} {encoder.get(key)!r} (only {rebuilt} is rebuilt)")
    d_model = _whole("encoder_config.hidden_size", encoder.get("hidden_size"))
    heads = _whole("encoder_config.num_attention_heads", encoder.get("num_attention_heads"))
    if encoder.get("num_key_value_heads", heads) != heads:
        raise UnsupportedModel("encoder_config.num_key_value_heads differs from num_attention_heads")
    if encoder.get("num_mel_bins", bands) != bands:
        raise UnsupportedModel(f"encoder_config.num_mel_bins {encoder.get('num_mel_bins')!r} but the front end "
                               f"has {bands} bands")
    intermediate = _whole("encoder_config.intermediate_size", encoder.get("intermediate_size"))
    scale_input = encoder.get("scale_input", True)
    if not isinstance(scale_input, bool):
        raise UnsupportedModel(f"encoder_config.scale_input is {scale_input!r}")
    durations = config.get("durations")
    vocabulary = _whole("vocab_size", config.get("vocab_size"))
    blank = _whole("blank_token_id", config.get("blank_token_id", vocabulary - 1))
    if blank != vocabulary - 1:
        raise UnsupportedModel(f"blank_token_id {blank} is not the last of {vocabulary} ids")
    return {
        "encoder": {"feat_in": bands, "n_layers": _whole("encoder_config.num_hidden_layers",
                                                          encoder.get("num_hidden_layers")),
                    "d_model": d_model, "n_heads": heads, "ff_expansion_factor": intermediate / d_model if d_model else 0,
                    "subsampling": "dw_striding",
                    "subsampling_factor": encoder.get("subsampling_factor", 8),
                    "subsampling_conv_channels": encoder.get("subsampling_conv_channels", 256),
                    "conv_kernel_size": encoder.get("conv_kernel_size", 9), "conv_norm_type": "batch_norm",
                    "self_attention_model": "rel_pos", "untie_biases": True,
                    "pos_emb_max_len": encoder.get("max_position_embeddings", 5000), "xscaling": scale_input,
                    "att_context_size": [-1, -1]},
        "decoder": {"vocab_size": blank,
                    "prednet": {"pred_hidden": config.get("decoder_hidden_size", 640),
                                "pred_rnn_layers": config.get("num_decoder_layers", 2)}},
        "joint": {"num_extra_outputs": len(durations) if isinstance(durations, list) else 0,
                  "jointnet": {"activation": "relu", "joint_hidden": config.get("decoder_hidden_size", 640)}},
        "decoding": {"durations": durations},
    }


def _pieces(folder: str, vocabulary: int) -> List[str]:
    """The tokenizer's pieces in id order, 0 to `vocabulary` - 1."""
    model = _read_json(folder, TOKENIZER).get("model")
    vocab = model.get("vocab") if isinstance(model, dict) else None
    if not isinstance(vocab, dict):
        raise NotACheckpoint(folder, f"{TOKENIZER} holds no vocabulary (model.vocab)", KIND)
    pieces: List[Optional[str]] = [None] * vocabulary
    for piece, index in vocab.items():
        if isinstance(index, bool) or not isinstance(index, int) or not 0 <= index < vocabulary or pieces[index]:
            raise NotACheckpoint(folder, f"{TOKENIZER} gives {piece!r} the id {index!r}, outside 0 to "
                                 f"{vocabulary - 1} or taken twice", KIND)
        pieces[index] = piece
    missing = [i for i, piece in enumerate(pieces) if piece is None]
    if missing:
        raise NotACheckpoint(folder, f"{TOKENIZER} has no piece for id {missing[0]} ({len(missing)} ids in all)", KIND)
    return pieces  # type: ignore[return-value]


def read_hub_checkpoint(folder: str) -> Checkpoint:
    config = _read_json(folder, CONFIG)
    if config.get("model_type") != MODEL_TYPE:
        raise NotACheckpoint(folder, f"{CONFIG} names the model type {config.get('model_type')!r}, "
                             f"not {MODEL_TYPE!r}", KIND)
    preprocessor, front_end = _front_end(_read_json(folder, PROCESSOR))
    nemo = {"preprocessor": preprocessor, **_config(config, preprocessor["features"])}
    weights_path = os.path.join(folder, WEIGHTS)
    if not os.path.isfile(weights_path):
        raise NotACheckpoint(folder, f"it holds no {WEIGHTS}", KIND)
    weights = {_nemo_name(name): tensor.float() if tensor.is_floating_point() else tensor
               for name, tensor in read_safetensors(weights_path, KIND).items()}
    weights.update(front_end)
    for name in list(weights):
        match = re.match(r"(encoder\.layers\.\d+\.)(.*)\.weight$", name)
        if match and match.group(2) in _BIASED_LAYERS and match.group(1) + match.group(2) + ".bias" not in weights:
            weights[match.group(1) + match.group(2) + ".bias"] = torch.zeros(weights[name].shape[0])
    for name in ("encoder.pre_encode.out", "joint.pred", "joint.enc", "joint.joint_net.2"):
        if name + ".weight" in weights and name + ".bias" not in weights:
            weights[name + ".bias"] = torch.zeros(weights[name + ".weight"].shape[0])
    vocabulary = nemo["decoder"]["vocab_size"]
    return Checkpoint(path=folder, config=nemo, weights=weights, tokenizer_model=None,
                      pieces=_pieces(folder, vocabulary))
