"""The settings every NVIDIA family shares: the log-mel front end's constants and the
FastConformer encoder's dimensions, read from a .nemo checkpoint's YAML config and
cross-checked against its tensor shapes; anything not rebuilt is refused. Also the checked
readers of config values the families' own settings use."""
from __future__ import annotations

import math
import re
from dataclasses import dataclass
from typing import Any, Dict, Optional, Sequence, Tuple

from model_convert.errors import ShapeMismatch, UnsupportedModel
from model_convert.weights import Weights


@dataclass
class FrontEndSettings:
    sample_rate: int
    win_length: int
    hop_length: int
    n_fft: int
    mel_bands: int
    preemph: float
    mag_power: float
    log_guard: float


@dataclass(frozen=True)
class EncoderShape:
    """What every FastConformer encoder is built from."""
    mel_bands: int
    layers: int
    d_model: int
    heads: int
    ff_hidden: int
    subsampling_channels: int


@dataclass(frozen=True)
class EncoderSettings(EncoderShape):
    subsampling_steps: int
    freq_after_subsampling: int
    conv_kernel: int
    xscaling: bool


# Bounds on what a config may ask for, well above the released model's sizes: every size is
# also compared with the tensors before any network is built, so these only keep a
# contradiction from costing memory first.
MAX_WIDTH = 16384
MAX_LAYERS = 256
MAX_VOCABULARY = 1 << 20
MAX_DURATIONS = 64


def section(config: Dict[str, Any], name: str) -> Dict[str, Any]:
    value = config.get(name)
    if not isinstance(value, dict):
        raise UnsupportedModel(f"the config has no '{name}' section")
    return value


def optional_section(config: Dict[str, Any], name: str) -> Dict[str, Any]:
    value = config.get(name)
    if value is None:
        return {}
    if not isinstance(value, dict):
        raise UnsupportedModel(f"the config's '{name}' is not a section")
    return value


def expect(what: str, actual: Any, allowed: Sequence[Any]) -> None:
    """`actual` must equal one of `allowed`, with the same type (True is not 1)."""
    if not any(type(actual) is type(a) and actual == a for a in allowed):
        raise UnsupportedModel(f"{what} is {actual!r}; this converter rebuilds only {list(allowed)}")


def whole(what: str, value: Any, low: int, high: int) -> int:
    if isinstance(value, bool) or not isinstance(value, int) or not low <= value <= high:
        raise UnsupportedModel(f"{what} is {value!r}; a whole number from {low} to {high} is needed")
    return value


def number(what: str, value: Any, low: float, high: float) -> float:
    if isinstance(value, bool) or not isinstance(value, (int, float)) or not low <= value <= high:
        raise UnsupportedModel(f"{what} is {value!r}; a number from {low} to {high} is needed")
    return float(value)


def flag(what: str, value: Any) -> bool:
    if not isinstance(value, bool):
        raise UnsupportedModel(f"{what} is {value!r}; true or false is needed")
    return value


def dimension(weights: Weights, key: str, index: int) -> int:
    shape = weights.shape(key)
    if len(shape) <= index:
        raise UnsupportedModel(f"tensor '{key}' has shape {list(shape)}")
    return int(shape[index])


def matches(what: str, value: int, weights: Weights, key: str, index: int) -> None:
    if dimension(weights, key, index) != value:
        raise UnsupportedModel(f"{what} is {value} but tensor '{key}' has shape {list(weights.shape(key))}")


def vocabulary_size(config: Dict[str, Any], decoder: Dict[str, Any], weights: Weights, embed: str) -> int:
    """The transducer's vocabulary without the blank (decoder.vocab_size, else the embedding's
    rows less one), which the labels the config lists must number."""
    vocab_size = whole("decoder.vocab_size", decoder.get("vocab_size", dimension(weights, embed, 0) - 1),
                       1, MAX_VOCABULARY)
    labels = config.get("labels")
    if isinstance(labels, list) and labels and len(labels) != vocab_size:
        raise UnsupportedModel(f"{len(labels)} labels but decoder.vocab_size {vocab_size}")
    return vocab_size


def check_prediction_layers(weights: Weights, layers: int) -> None:
    """The prediction network's LSTM layers in the weights are the `layers` the config gives."""
    stored = {int(m.group(1)) for k in weights.keys()
              if (m := re.match(r"decoder\.prediction\.dec_rnn\.lstm\.weight_ih_l(\d+)$", k))}
    if stored != set(range(layers)):
        raise UnsupportedModel(f"decoder.prednet.pred_rnn_layers is {layers} but the weights hold "
                               f"{len(stored)} LSTM layers")


def joint_output_index(weights: Weights) -> int:
    """The index of the joint network's output layer: after the activation, and after a
    dropout when one is configured."""
    index = next((i for i in (2, 1) if weights.has(f"joint.joint_net.{i}.weight")), None)
    if index is None:
        raise UnsupportedModel("the joint network has no final linear layer (joint.joint_net.2.weight)")
    return index


def encoder_layout(enc: Dict[str, Any], weights: Weights) -> Tuple[int, int, int, int]:
    """The conformer's width, heads, layer count (checked against the layers stored) and
    subsampling channels."""
    d_model = whole("encoder.d_model", enc.get("d_model"), 1, MAX_WIDTH)
    heads = whole("encoder.n_heads", enc.get("n_heads"), 1, d_model)
    if d_model % heads:
        raise UnsupportedModel(f"encoder.d_model {d_model} is not divisible by n_heads {heads}")
    layers = whole("encoder.n_layers", enc.get("n_layers"), 1, MAX_LAYERS)
    stored = {int(m.group(1)) for k in weights.keys() if (m := re.match(r"encoder\.layers\.(\d+)\.", k))}
    if stored != set(range(layers)):
        raise UnsupportedModel(
            f"encoder.n_layers is {layers} but the weights hold layers {sorted(stored)[:3]}… "
            f"({len(stored)} in all)")
    channels = whole("encoder.subsampling_conv_channels", enc.get("subsampling_conv_channels", 256), -1, MAX_WIDTH)
    channels = d_model if channels == -1 else channels
    if channels < 1:
        raise UnsupportedModel(f"encoder.subsampling_conv_channels is {channels}")
    return d_model, heads, layers, channels


def match_encoder_tensors(settings: Any, weights: Weights, subsampled: str) -> None:
    """The encoder's sizes against its first layer's tensors; `settings` is a family's encoder
    settings, `subsampled` names the width after subsampling in the message."""
    layer = "encoder.layers.0."
    matches("encoder.d_model", settings.d_model, weights, "encoder.pre_encode.out.weight", 0)
    matches(subsampled, settings.subsampling_channels * settings.freq_after_subsampling, weights,
            "encoder.pre_encode.out.weight", 1)
    matches("encoder.subsampling_conv_channels", settings.subsampling_channels, weights,
            "encoder.pre_encode.conv.0.weight", 0)
    matches("encoder.n_heads", settings.heads, weights, layer + "self_attn.pos_bias_u", 0)
    matches("the feed-forward width", settings.ff_hidden, weights, layer + "feed_forward1.linear1.weight", 0)
    matches("encoder.conv_kernel_size", settings.conv_kernel, weights, layer + "conv.depthwise_conv.weight", 2)


def read_front_end(config: Dict[str, Any], weights: Weights, normalize: Sequence[str] = ("per_feature",),
                   pad_to: Optional[Sequence[Any]] = (0, None)) -> FrontEndSettings:
    """The front end's constants; `normalize` and `pad_to` are the settings the caller's
    front end rebuilds (Parakeet's normalises per feature, a diarizer's not at all). `pad_to`
    None: any, for a model whose padding the publisher cuts off again before use."""
    pre = section(config, "preprocessor")
    sample_rate = whole("preprocessor.sample_rate", pre.get("sample_rate", 16000), 1000, 192000)
    win_length = int(round(number("preprocessor.window_size", pre.get("window_size", 0.025), 0, 1) * sample_rate))
    hop_length = int(round(number("preprocessor.window_stride", pre.get("window_stride", 0.01), 0, 1) * sample_rate))
    if win_length < 1 or hop_length < 1:
        raise UnsupportedModel(f"a window of {win_length} samples moved by {hop_length}")
    n_fft = pre.get("n_fft") or 2 ** math.ceil(math.log2(win_length))
    n_fft = whole("preprocessor.n_fft", n_fft, win_length, 1 << 16)
    expect("preprocessor.normalize", pre.get("normalize", "per_feature"), list(normalize))
    expect("preprocessor.window", pre.get("window", "hann"), ["hann"])
    expect("preprocessor.log", pre.get("log", True), [True])
    expect("preprocessor.log_zero_guard_type", pre.get("log_zero_guard_type", "add"), ["add"])
    expect("preprocessor.frame_splicing", pre.get("frame_splicing", 1), [1])
    if pad_to is not None:
        expect("preprocessor.pad_to", pre.get("pad_to", 0), list(pad_to))
    guard = pre.get("log_zero_guard_value", 2 ** -24)
    if isinstance(guard, str):
        raise UnsupportedModel(f"preprocessor.log_zero_guard_value {guard!r} (only a number is supported)")
    guard = number("preprocessor.log_zero_guard_value", guard, 0, 1)
    window = weights.shape("preprocessor.featurizer.window")
    if window != [win_length]:
        raise ShapeMismatch("preprocessor.featurizer.window", [win_length], window)
    fb = weights.shape("preprocessor.featurizer.fb")
    bands = whole("preprocessor.features", pre.get("features", fb[1] if len(fb) == 3 else 0), 1, 1024)
    expected_fb = [1, bands, n_fft // 2 + 1]
    if fb != expected_fb:
        raise ShapeMismatch("preprocessor.featurizer.fb", expected_fb, fb)
    return FrontEndSettings(sample_rate=sample_rate, win_length=win_length, hop_length=hop_length, n_fft=n_fft,
                            mel_bands=bands,
                            preemph=number("preprocessor.preemph", pre.get("preemph", 0.97) or 0.0, 0, 1),
                            mag_power=number("preprocessor.mag_power", pre.get("mag_power", 2.0), 0.5, 4),
                            log_guard=guard)


def subsampled(length: int, steps: int) -> int:
    for _ in range(steps):
        length = (length - 1) // 2 + 1
    return length


def read_encoder(config: Dict[str, Any], weights: Weights, mel_bands: int) -> EncoderSettings:
    enc = section(config, "encoder")
    expect("encoder.subsampling", enc.get("subsampling", "dw_striding"), ["dw_striding"])
    expect("encoder.self_attention_model", enc.get("self_attention_model", "rel_pos"), ["rel_pos"])
    expect("encoder.untie_biases", enc.get("untie_biases", True), [True])
    expect("encoder.conv_norm_type", enc.get("conv_norm_type", "batch_norm"), ["batch_norm"])
    context = enc.get("att_context_size", [-1, -1])
    if context is not None and context != [-1, -1]:
        raise UnsupportedModel(f"encoder.att_context_size {context} (only full attention [-1, -1])")
    if enc.get("feat_out", -1) != -1:
        raise UnsupportedModel("encoder.feat_out (an output projection) is not rebuilt")
    feat_in = enc.get("feat_in", mel_bands)
    if feat_in != mel_bands:
        raise UnsupportedModel(f"encoder.feat_in {feat_in} differs from the front end's {mel_bands} mel bands")
    factor = whole("encoder.subsampling_factor", enc.get("subsampling_factor", 8), 2, 64)
    if factor & (factor - 1):
        raise UnsupportedModel(f"encoder.subsampling_factor {factor} (a power of two is needed)")
    steps = int(math.log2(factor))
    d_model, heads, layers, channels = encoder_layout(enc, weights)
    expansion = number("encoder.ff_expansion_factor", enc.get("ff_expansion_factor", 4), 0, 64)
    kernel = whole("encoder.conv_kernel_size", enc.get("conv_kernel_size", 31), 1, 1023)
    if kernel % 2 == 0:
        raise UnsupportedModel(f"encoder.conv_kernel_size {kernel} (an odd size is needed)")
    settings = EncoderSettings(mel_bands=mel_bands, layers=layers, d_model=d_model, heads=heads,
                               ff_hidden=int(d_model * expansion), subsampling_channels=channels,
                               subsampling_steps=steps, freq_after_subsampling=subsampled(mel_bands, steps),
                               conv_kernel=kernel, xscaling=flag("encoder.xscaling", enc.get("xscaling", True)))
    match_encoder_tensors(settings, weights, "the subsampled width")
    return settings
