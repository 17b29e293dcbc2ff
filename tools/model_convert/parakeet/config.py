"""The model's dimensions and front-end constants, read from the checkpoint's YAML and
cross-checked against its tensor shapes; anything this converter does not rebuild is refused."""
from __future__ import annotations

import math
import re
from dataclasses import dataclass, field
from typing import Any, Dict, List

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


@dataclass
class EncoderSettings:
    mel_bands: int
    layers: int
    d_model: int
    heads: int
    ff_hidden: int
    subsampling_channels: int
    subsampling_steps: int
    freq_after_subsampling: int
    conv_kernel: int
    xscaling: bool


@dataclass
class ModelSettings:
    front_end: FrontEndSettings
    encoder: EncoderSettings
    vocab_size: int  # without the blank, which is the next id
    pred_hidden: int
    pred_layers: int
    joint_hidden: int
    durations: List[int]
    joint_out_index: int
    extras: Dict[str, Any] = field(default_factory=dict)


def _section(config: Dict[str, Any], name: str) -> Dict[str, Any]:
    value = config.get(name)
    if not isinstance(value, dict):
        raise UnsupportedModel(f"the config has no '{name}' section")
    return value


def _expect(what: str, actual: Any, allowed: Any) -> None:
    if actual not in allowed:
        raise UnsupportedModel(f"{what} is {actual!r}; this converter rebuilds only {list(allowed)}")


def _front_end(config: Dict[str, Any], weights: Weights) -> FrontEndSettings:
    pre = _section(config, "preprocessor")
    sample_rate = int(pre.get("sample_rate", 16000))
    win_length = int(round(float(pre.get("window_size", 0.025)) * sample_rate))
    hop_length = int(round(float(pre.get("window_stride", 0.01)) * sample_rate))
    n_fft = int(pre.get("n_fft") or 2 ** math.ceil(math.log2(win_length)))
    _expect("preprocessor.normalize", pre.get("normalize", "per_feature"), ["per_feature"])
    _expect("preprocessor.window", pre.get("window", "hann"), ["hann"])
    _expect("preprocessor.log", pre.get("log", True), [True])
    _expect("preprocessor.log_zero_guard_type", pre.get("log_zero_guard_type", "add"), ["add"])
    _expect("preprocessor.frame_splicing", pre.get("frame_splicing", 1), [1])
    _expect("preprocessor.pad_to", pre.get("pad_to", 0), [0, None])
    guard = pre.get("log_zero_guard_value", 2 ** -24)
    if isinstance(guard, str):
        raise UnsupportedModel(f"preprocessor.log_zero_guard_value {guard!r} (only a number is supported)")
    window = weights.shape("preprocessor.featurizer.window")
    if window != [win_length]:
        raise ShapeMismatch("preprocessor.featurizer.window", [win_length], window)
    fb = weights.shape("preprocessor.featurizer.fb")
    bands = int(pre.get("features", fb[1] if len(fb) == 3 else 0))
    expected_fb = [1, bands, n_fft // 2 + 1]
    if fb != expected_fb:
        raise ShapeMismatch("preprocessor.featurizer.fb", expected_fb, fb)
    return FrontEndSettings(sample_rate=sample_rate, win_length=win_length, hop_length=hop_length, n_fft=n_fft,
                        mel_bands=bands, preemph=float(pre.get("preemph", 0.97) or 0.0),
                        mag_power=float(pre.get("mag_power", 2.0)), log_guard=float(guard))


def _subsampled(length: int, steps: int) -> int:
    for _ in range(steps):
        length = (length - 1) // 2 + 1
    return length


def _encoder(config: Dict[str, Any], weights: Weights, mel_bands: int) -> EncoderSettings:
    enc = _section(config, "encoder")
    _expect("encoder.subsampling", enc.get("subsampling", "dw_striding"), ["dw_striding"])
    _expect("encoder.self_attention_model", enc.get("self_attention_model", "rel_pos"), ["rel_pos"])
    _expect("encoder.untie_biases", enc.get("untie_biases", True), [True])
    _expect("encoder.conv_norm_type", enc.get("conv_norm_type", "batch_norm"), ["batch_norm"])
    context = enc.get("att_context_size", [-1, -1])
    if list(context or [-1, -1]) != [-1, -1]:
        raise UnsupportedModel(f"encoder.att_context_size {context} (only full attention [-1, -1])")
    if int(enc.get("feat_out", -1)) != -1:
        raise UnsupportedModel("encoder.feat_out (an output projection) is not rebuilt")
    feat_in = int(enc.get("feat_in", mel_bands))
    if feat_in != mel_bands:
        raise UnsupportedModel(f"encoder.feat_in {feat_in} differs from the front end's {mel_bands} mel bands")
    factor = int(enc.get("subsampling_factor", 8))
    if factor < 2 or factor & (factor - 1):
        raise UnsupportedModel(f"encoder.subsampling_factor {factor} (a power of two is needed)")
    steps = int(math.log2(factor))
    d_model = int(enc["d_model"])
    heads = int(enc["n_heads"])
    if d_model % heads:
        raise UnsupportedModel(f"encoder.d_model {d_model} is not divisible by n_heads {heads}")
    layers = int(enc["n_layers"])
    stored = {int(m.group(1)) for k in weights.keys() if (m := re.match(r"encoder\.layers\.(\d+)\.", k))}
    if stored != set(range(layers)):
        raise UnsupportedModel(
            f"encoder.n_layers is {layers} but the weights hold layers {sorted(stored)[:3]}… "
            f"({len(stored)} in all)")
    channels = int(enc.get("subsampling_conv_channels", 256))
    if channels == -1:
        channels = d_model
    return EncoderSettings(mel_bands=mel_bands, layers=layers, d_model=d_model, heads=heads,
                       ff_hidden=int(d_model * float(enc.get("ff_expansion_factor", 4))),
                       subsampling_channels=channels, subsampling_steps=steps,
                       freq_after_subsampling=_subsampled(mel_bands, steps),
                       conv_kernel=int(enc.get("conv_kernel_size", 31)),
                       xscaling=bool(enc.get("xscaling", True)))


def _durations(config: Dict[str, Any]) -> List[int]:
    candidates = [
        (config.get("decoding") or {}).get("durations"),
        (config.get("model_defaults") or {}).get("tdt_durations"),
        ((config.get("loss") or {}).get("tdt_kwargs") or {}).get("durations"),
    ]
    for value in candidates:
        if value:
            return [int(v) for v in value]
    raise UnsupportedModel("no TDT durations in the config (decoding.durations); not a TDT model?")


def read_settings(config: Dict[str, Any], weights: Weights) -> ModelSettings:
    front_end = _front_end(config, weights)
    encoder = _encoder(config, weights, front_end.mel_bands)
    decoder = _section(config, "decoder")
    joint = _section(config, "joint")
    prednet = decoder.get("prednet") or {}
    jointnet = joint.get("jointnet") or {}
    _expect("joint.jointnet.activation", jointnet.get("activation", "relu"), ["relu"])
    embed = weights.shape("decoder.prediction.embed.weight")
    vocab_size = int(decoder.get("vocab_size", embed[0] - 1))
    labels = config.get("labels")
    if isinstance(labels, list) and labels and len(labels) != vocab_size:
        raise UnsupportedModel(f"{len(labels)} labels but decoder.vocab_size {vocab_size}")
    durations = _durations(config)
    extra = int(joint.get("num_extra_outputs", len(durations)))
    if extra != len(durations):
        raise UnsupportedModel(f"joint.num_extra_outputs {extra} but {len(durations)} durations")
    # The final Linear sits after ReLU and, when dropout is configured, a Dropout.
    index = next((i for i in (2, 1) if weights.has(f"joint.joint_net.{i}.weight")), None)
    if index is None:
        raise UnsupportedModel("the joint network has no final linear layer (joint.joint_net.2.weight)")
    return ModelSettings(front_end=front_end, encoder=encoder, vocab_size=vocab_size,
                     pred_hidden=int(prednet.get("pred_hidden", embed[1])),
                     pred_layers=int(prednet.get("pred_rnn_layers", 2)),
                     joint_hidden=int(jointnet.get("joint_hidden", 640)),
                     durations=durations, joint_out_index=index)
