"""Which streaming family a checkpoint is and its dimensions, read from the YAML config and
cross-checked against the tensor shapes. Every value the data sheet could not confirm for the
released models (bias terms, input scaling, the trained look-aheads, vocabulary, prediction
network depth) is read here and refused when the recognizers cannot run it."""
from __future__ import annotations

from dataclasses import dataclass
from typing import Any, Dict, List, Tuple

from model_convert.errors import UnsupportedModel
from model_convert.streaming.front_end import check_front_end
from model_convert.nemo.config import (MAX_LAYERS, MAX_WIDTH, EncoderShape, check_prediction_layers, dimension,
                                      encoder_layout, expect, flag, joint_output_index, match_encoder_tensors, matches,
                                      number, optional_section, section, vocabulary_size, whole)
from model_convert.weights import Weights

EOU = "eou"
NEMOTRON = "nemotron"
# The publisher's class of the end-of-utterance model, as the config's target names it.
EOU_CLASS = "EncDecRNNTBPEEOUModel"
EOU_PIECE = "<EOU>"

# Mel frames per encoder frame; the recognizers' windows are cut in whole encoder frames.
SUBSAMPLING = 8
SUBSAMPLING_STEPS = 3
# Mel frames of the previous chunk that the causal subsampling needs before a chunk, and the
# encoder frames they yield, which are dropped (the publisher's pre-encode cache).
PRE_ENCODE_FRAMES = SUBSAMPLING + 1
DROPPED_FRAMES = 1 + (PRE_ENCODE_FRAMES - 1) // SUBSAMPLING
ENCODER_FRAME_MS = 80

# The recognizers' chunks (ms) and the attention look-ahead (in encoder frames) each runs
# with. A chunk is one or several attention chunks of look-ahead + 1 frames in one encoder
# call, which computes what as many of the publisher's steps would. The end-of-utterance
# model is trained for one look-ahead, 1. The English model's 560 and 1120 ms chunks are one
# attention chunk each; its 2240 ms chunk is two of 1120 ms: one attention chunk of 28
# frames would need the look-ahead 27, which the publisher refuses with a left context of
# 70 (the left context must be whole attention chunks).
EOU_CHUNKS: Dict[int, int] = {160: 1, 320: 1, 1280: 1}
NEMOTRON_CHUNKS: Dict[int, int] = {560: 6, 1120: 13, 2240: 13}

# What the end-of-utterance recognizer's decoder has built in.
EOU_VOCABULARY = 1026
EOU_PREDICTION_HIDDEN = 640
EOU_PREDICTION_LAYERS = 1
EOU_MEL_BANDS = 128


@dataclass(frozen=True)
class EncoderSettings(EncoderShape):
    freq_after_subsampling: int
    conv_kernel: int
    conv_layer_norm: bool  # else a batch norm
    use_bias: bool
    xscaling: bool
    left_context: int
    lookaheads: Tuple[int, ...]  # the trained right contexts, in encoder frames


@dataclass(frozen=True)
class StreamingSettings:
    family: str
    encoder: EncoderSettings
    vocab_size: int  # without the blank, which is the next id
    pred_hidden: int
    pred_layers: int
    joint_hidden: int
    joint_out_index: int

    def chunks(self) -> Dict[int, int]:
        return EOU_CHUNKS if self.family == EOU else NEMOTRON_CHUNKS


def _class_name(config: Dict[str, Any]) -> str:
    target = config.get("target") or config.get("_target_") or ""
    return target.rsplit(".", 1)[-1] if isinstance(target, str) else ""


def recognises_config(config: Dict[str, Any]) -> bool:
    """A cache-aware streaming transducer: the end-of-utterance class, or an encoder with
    chunked limited attention over causal subsampling."""
    if _class_name(config) == EOU_CLASS:
        return True
    encoder = config.get("encoder")
    return (isinstance(encoder, dict) and encoder.get("att_context_style") == "chunked_limited"
            and encoder.get("causal_downsampling") is True)


def family_of(config: Dict[str, Any]) -> str:
    """The end-of-utterance model by its class or by an end-of-utterance label; the English
    model otherwise."""
    labels = config.get("labels")
    if _class_name(config) == EOU_CLASS or (isinstance(labels, list) and EOU_PIECE in labels):
        return EOU
    return NEMOTRON


def _subsampled(length: int) -> int:
    """Causal striding (2 zeros before, 1 after, kernel 3, stride 2) three times."""
    for _ in range(SUBSAMPLING_STEPS):
        length = length // 2 + 1
    return length


def _context_pairs(value: Any) -> List[Tuple[int, int]]:
    """att_context_size as [left, right] pairs: one pair, or a list of them (several trained
    look-aheads)."""
    pairs = value if isinstance(value, list) and value and isinstance(value[0], list) else [value]
    out: List[Tuple[int, int]] = []
    for pair in pairs:
        if not isinstance(pair, list) or len(pair) != 2:
            raise UnsupportedModel(f"encoder.att_context_size {value!r}; [left, right] pairs are needed")
        out.append((whole("the left attention context", pair[0], 1, 10000),
                    whole("the right attention context", pair[1], 0, 10000)))
    if len({left for left, _ in out}) != 1:
        raise UnsupportedModel(f"encoder.att_context_size {value!r} has several left contexts")
    for left, right in out:
        if not accepted_context(left, right):
            raise UnsupportedModel(f"encoder.att_context_size [{left}, {right}]: the left context is not a whole "
                                   f"number of attention chunks of {right + 1} frames")
    return out


def accepted_context(left: int, lookahead: int) -> bool:
    """The publisher's chunked-limited attention: the left context is whole attention chunks."""
    return left % (lookahead + 1) == 0


def _encoder(config: Dict[str, Any], weights: Weights, mel_bands: int) -> EncoderSettings:
    enc = section(config, "encoder")
    expect("encoder.subsampling", enc.get("subsampling", "striding"), ["dw_striding"])
    expect("encoder.subsampling_factor", enc.get("subsampling_factor", 4), [SUBSAMPLING])
    expect("encoder.causal_downsampling", enc.get("causal_downsampling", False), [True])
    expect("encoder.self_attention_model", enc.get("self_attention_model", "rel_pos"), ["rel_pos"])
    expect("encoder.att_context_style", enc.get("att_context_style", "regular"), ["chunked_limited"])
    expect("encoder.untie_biases", enc.get("untie_biases", True), [True])
    expect("encoder.conv_norm_type", enc.get("conv_norm_type", "batch_norm"), ["batch_norm", "layer_norm"])
    expect("encoder.feat_out", enc.get("feat_out", -1), [-1])
    expect("encoder.reduction", enc.get("reduction"), [None])
    feat_in = enc.get("feat_in", mel_bands)
    if feat_in != mel_bands:
        raise UnsupportedModel(f"encoder.feat_in {feat_in!r} differs from the front end's {mel_bands} mel bands")
    pairs = _context_pairs(enc.get("att_context_size"))
    d_model, heads, layers, channels = encoder_layout(enc, weights)
    expansion = number("encoder.ff_expansion_factor", enc.get("ff_expansion_factor", 4), 0, 64)
    kernel = whole("encoder.conv_kernel_size", enc.get("conv_kernel_size", 31), 3, 1023)
    # The time cache holds the kernel's left reach: the convolution must see no frame after its own.
    context = enc.get("conv_context_size")
    if context != "causal" and context != [kernel - 1, 0]:
        raise UnsupportedModel(f"encoder.conv_context_size {context!r}; a causal convolution is needed")
    settings = EncoderSettings(
        mel_bands=mel_bands, layers=layers, d_model=d_model, heads=heads, ff_hidden=int(d_model * expansion),
        subsampling_channels=channels, freq_after_subsampling=_subsampled(mel_bands), conv_kernel=kernel,
        conv_layer_norm=enc.get("conv_norm_type") == "layer_norm",
        use_bias=flag("encoder.use_bias", enc.get("use_bias", True)),
        xscaling=flag("encoder.xscaling", enc.get("xscaling", True)),
        left_context=pairs[0][0], lookaheads=tuple(right for _, right in pairs))
    match_encoder_tensors(settings, weights, "the causally subsampled width")
    layer = "encoder.layers.0."
    for key in ("feed_forward1.linear1.bias", "self_attn.linear_q.bias", "conv.depthwise_conv.bias"):
        if weights.has(layer + key) != settings.use_bias:
            raise UnsupportedModel(f"encoder.use_bias is {settings.use_bias} but the checkpoint "
                                   f"{'lacks' if settings.use_bias else 'holds'} '{layer + key}'")
    norm_stats = weights.has(layer + "conv.batch_norm.running_mean")
    if norm_stats == settings.conv_layer_norm:
        raise UnsupportedModel(f"encoder.conv_norm_type is {enc.get('conv_norm_type', 'batch_norm')!r} but the "
                               f"convolution's norm {'has' if norm_stats else 'lacks'} running statistics")
    return settings


def _prediction_and_joint(config: Dict[str, Any], weights: Weights) -> Tuple[int, int, int, int, int]:
    decoder = section(config, "decoder")
    joint = section(config, "joint")
    prednet = optional_section(decoder, "prednet")
    jointnet = optional_section(joint, "jointnet")
    expect("decoder.blank_as_pad", decoder.get("blank_as_pad", True), [True])
    expect("joint.jointnet.activation", jointnet.get("activation", "relu"), ["relu"])
    # A duration head would make it a token-and-duration model, which these recognizers are not.
    expect("joint.num_extra_outputs", joint.get("num_extra_outputs", 0) or 0, [0])
    embed = "decoder.prediction.embed.weight"
    vocab_size = vocabulary_size(config, decoder, weights, embed)
    pred_hidden = whole("decoder.prednet.pred_hidden", prednet.get("pred_hidden", dimension(weights, embed, 1)),
                        1, MAX_WIDTH)
    expect("decoder.prednet.rnn_hidden_size", prednet.get("rnn_hidden_size", -1) or -1, [-1, pred_hidden])
    pred_layers = whole("decoder.prednet.pred_rnn_layers", prednet.get("pred_rnn_layers", 1), 1, MAX_LAYERS)
    check_prediction_layers(weights, pred_layers)
    joint_hidden = whole("joint.jointnet.joint_hidden", jointnet.get("joint_hidden", 640), 1, MAX_WIDTH)
    index = joint_output_index(weights)
    matches("decoder.vocab_size", vocab_size + 1, weights, embed, 0)
    matches("decoder.prednet.pred_hidden", pred_hidden, weights, embed, 1)
    matches("joint.jointnet.joint_hidden", joint_hidden, weights, "joint.enc.weight", 0)
    matches("the joint's outputs", vocab_size + 1, weights, f"joint.joint_net.{index}.weight", 0)
    return vocab_size, pred_hidden, pred_layers, joint_hidden, index


def read_settings(config: Dict[str, Any], weights: Weights) -> StreamingSettings:
    family = family_of(config)
    bands = check_front_end(config, weights)
    encoder = _encoder(config, weights, bands)
    vocab_size, pred_hidden, pred_layers, joint_hidden, index = _prediction_and_joint(config, weights)
    settings = StreamingSettings(family=family, encoder=encoder, vocab_size=vocab_size, pred_hidden=pred_hidden,
                                 pred_layers=pred_layers, joint_hidden=joint_hidden, joint_out_index=index)
    if family == EOU:
        _check_eou(settings)
    return settings


def _check_eou(settings: StreamingSettings) -> None:
    """The end-of-utterance recognizer's decoder has its sizes and token ids built in."""
    what = "an end-of-utterance model"
    for name, actual, needed in (("mel bands", settings.encoder.mel_bands, EOU_MEL_BANDS),
                                 ("tokens", settings.vocab_size, EOU_VOCABULARY),
                                 ("decoder.prednet.pred_hidden", settings.pred_hidden, EOU_PREDICTION_HIDDEN),
                                 ("decoder.prednet.pred_rnn_layers", settings.pred_layers, EOU_PREDICTION_LAYERS)):
        if actual != needed:
            raise UnsupportedModel(f"{what} with {name} {actual}; the recognizer runs {needed}")


def lookahead_for(settings: StreamingSettings, chunk_ms: int) -> int:
    """The look-ahead a chunk of `chunk_ms` runs with, refused when the checkpoint was not
    trained for it (the attention would see a context it never saw in training)."""
    chunks = settings.chunks()
    if chunk_ms not in chunks:
        raise UnsupportedModel(f"chunks of {chunk_ms} ms; the {_family_name(settings)} recognizer runs "
                               f"{', '.join(f'{ms} ms' for ms in chunks)}")
    lookahead = chunks[chunk_ms]
    if lookahead not in settings.encoder.lookaheads:
        raise UnsupportedModel(
            f"chunks of {chunk_ms} ms need the look-ahead {lookahead}, which the checkpoint was not trained for "
            f"(encoder.att_context_size right contexts: {list(settings.encoder.lookaheads)})")
    frames = chunk_ms // ENCODER_FRAME_MS
    if frames > settings.encoder.left_context:
        raise UnsupportedModel(f"chunks of {frames} encoder frames exceed the left context "
                               f"{settings.encoder.left_context} the caches hold")
    return lookahead


def supported_chunks(settings: StreamingSettings) -> List[int]:
    """The recognizer's chunk sizes the checkpoint was trained for, largest first."""
    return [ms for ms, lookahead in sorted(settings.chunks().items(), reverse=True)
            if lookahead in settings.encoder.lookaheads and ms // ENCODER_FRAME_MS <= settings.encoder.left_context]


def _family_name(settings: StreamingSettings) -> str:
    return "end-of-utterance" if settings.family == EOU else "English streaming"
