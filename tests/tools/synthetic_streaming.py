"""Writes cache-aware streaming checkpoints (the end-of-utterance 120M and the English streaming
0.6B layouts: causal subsampling, chunked attention, a plain RNN-transducer joint) with the
published key names and shapes at reduced depth and width, random weights, and a SentencePiece
model of the family's vocabulary."""
from __future__ import annotations

import math
from dataclasses import dataclass, field
from typing import Any, Dict, List, Optional

import numpy as np
import torch

import synthetic_checkpoint as common

EOU_CLASS = "nemo.collections.asr.models.asr_eou_models.EncDecRNNTBPEEOUModel"
RNNT_CLASS = "nemo.collections.asr.models.rnnt_bpe_models.EncDecRNNTBPEModel"


@dataclass
class StreamingShape:
    """The end-of-utterance layout by default (its prediction network at the released size,
    which that recognizer has built in); `english()` gives the English one."""
    family: str = "eou"
    mel_bands: int = 128
    layers: int = 2
    d_model: int = 64
    heads: int = 8
    ff: int = 256
    channels: int = 32
    kernel: int = 9
    pred: int = 640
    pred_layers: int = 1
    joint: int = 640
    vocab_size: int = 1026
    left: int = 70
    lookaheads: List[int] = field(default_factory=lambda: [1])
    use_bias: bool = False
    xscaling: bool = False
    layer_norm: bool = True
    # Raised on the blank's and the end of an utterance's joint outputs, so that the random
    # joint chooses words, blanks and ends alike rather than always a word.
    blank_bias: float = 4.0
    eou_bias: float = 2.0

    @staticmethod
    def english(**changes: Any) -> "StreamingShape":
        shape = StreamingShape(family="nemotron", pred=64, pred_layers=2, joint=64, vocab_size=1024,
                               lookaheads=[13, 6], use_bias=True, xscaling=True, blank_bias=3.0, eou_bias=0.0)
        for name, value in changes.items():
            setattr(shape, name, value)
        return shape


def pieces(shape: StreamingShape) -> List[str]:
    """Word pieces, and for the end-of-utterance model its two markers after the first 1024."""
    words = common.pieces(min(shape.vocab_size, 1024))
    if shape.family == "eou":
        words += ["<EOU>", "<EOB>"][: shape.vocab_size - len(words)]
    return words


def _frequencies_after_subsampling(bands: int) -> int:
    for _ in range(3):
        bands = bands // 2 + 1
    return bands


def state_dict(shape: StreamingShape, seed: int = 0) -> Dict[str, torch.Tensor]:
    generator = torch.Generator().manual_seed(seed)

    def rand(*size: int, scale: Optional[float] = None) -> torch.Tensor:
        fan_in = int(np.prod(size[1:])) if len(size) > 1 else 1
        s = scale if scale is not None else 1.0 / math.sqrt(fan_in)
        return (torch.randn(*size, generator=generator) * s).float()

    d, c, p, k = shape.d_model, shape.channels, shape.pred, shape.kernel
    tensors: Dict[str, torch.Tensor] = {
        "preprocessor.featurizer.window": torch.from_numpy(np.hanning(400).astype(np.float32)),
        "preprocessor.featurizer.fb": torch.from_numpy(common.slaney_filterbank(shape.mel_bands)).unsqueeze(0),
        "encoder.pre_encode.conv.0.weight": rand(c, 1, 3, 3), "encoder.pre_encode.conv.0.bias": rand(c, scale=0.1),
        "encoder.pre_encode.out.weight": rand(d, c * _frequencies_after_subsampling(shape.mel_bands)),
        "encoder.pre_encode.out.bias": rand(d, scale=0.1),
    }
    for i in (2, 5):
        tensors[f"encoder.pre_encode.conv.{i}.weight"] = rand(c, 1, 3, 3)
        tensors[f"encoder.pre_encode.conv.{i}.bias"] = rand(c, scale=0.1)
        tensors[f"encoder.pre_encode.conv.{i + 1}.weight"] = rand(c, c, 1, 1)
        tensors[f"encoder.pre_encode.conv.{i + 1}.bias"] = rand(c, scale=0.1)

    def linear(name: str, rows: int, columns: int, *extra: int) -> None:
        tensors[name + ".weight"] = rand(rows, columns, *extra)
        if shape.use_bias:
            tensors[name + ".bias"] = rand(rows, scale=0.1)

    for layer in range(shape.layers):
        prefix = f"encoder.layers.{layer}."
        for norm in ("norm_feed_forward1", "norm_self_att", "norm_conv", "norm_feed_forward2", "norm_out"):
            tensors[prefix + norm + ".weight"] = 1.0 + rand(d, scale=0.1)
            tensors[prefix + norm + ".bias"] = rand(d, scale=0.1)
        for ff in ("feed_forward1", "feed_forward2"):
            linear(prefix + ff + ".linear1", shape.ff, d)
            linear(prefix + ff + ".linear2", d, shape.ff)
        for projection in ("linear_q", "linear_k", "linear_v", "linear_out"):
            linear(prefix + "self_attn." + projection, d, d)
        tensors[prefix + "self_attn.linear_pos.weight"] = rand(d, d)
        tensors[prefix + "self_attn.pos_bias_u"] = rand(shape.heads, d // shape.heads, scale=0.1)
        tensors[prefix + "self_attn.pos_bias_v"] = rand(shape.heads, d // shape.heads, scale=0.1)
        linear(prefix + "conv.pointwise_conv1", 2 * d, d, 1)
        linear(prefix + "conv.depthwise_conv", d, 1, k)
        tensors[prefix + "conv.batch_norm.weight"] = 1.0 + rand(d, scale=0.1)
        tensors[prefix + "conv.batch_norm.bias"] = rand(d, scale=0.1)
        if not shape.layer_norm:
            tensors[prefix + "conv.batch_norm.running_mean"] = rand(d, scale=0.1)
            tensors[prefix + "conv.batch_norm.running_var"] = 1.0 + rand(d, scale=0.1).abs()
            tensors[prefix + "conv.batch_norm.num_batches_tracked"] = torch.tensor(1000, dtype=torch.int64)
        linear(prefix + "conv.pointwise_conv2", d, d, 1)
    embed = rand(shape.vocab_size + 1, p, scale=1.0)
    embed[shape.vocab_size] = 0.0  # the blank's row, kept zero by padding_idx in training
    tensors["decoder.prediction.embed.weight"] = embed
    for layer in range(shape.pred_layers):
        for kind in ("ih", "hh"):
            tensors[f"decoder.prediction.dec_rnn.lstm.weight_{kind}_l{layer}"] = rand(4 * p, p)
            tensors[f"decoder.prediction.dec_rnn.lstm.bias_{kind}_l{layer}"] = rand(4 * p, scale=0.1)
    tensors["joint.enc.weight"] = rand(shape.joint, d)
    tensors["joint.enc.bias"] = rand(shape.joint, scale=0.1)
    tensors["joint.pred.weight"] = rand(shape.joint, p)
    tensors["joint.pred.bias"] = rand(shape.joint, scale=0.1)
    tensors["joint.joint_net.2.weight"] = rand(shape.vocab_size + 1, shape.joint)
    out_bias = rand(shape.vocab_size + 1, scale=0.1)
    out_bias[shape.vocab_size] += shape.blank_bias
    if shape.family == "eou" and shape.vocab_size > 1024:
        out_bias[1024] += shape.eou_bias
    tensors["joint.joint_net.2.bias"] = out_bias
    return tensors


def model_config(shape: StreamingShape) -> Dict[str, Any]:
    contexts = [[shape.left, right] for right in shape.lookaheads]
    return {
        "target": EOU_CLASS if shape.family == "eou" else RNNT_CLASS,
        "sample_rate": 16000,
        "preprocessor": common.preprocessor_config(shape.mel_bands, "NA", 0),
        "encoder": {
            "_target_": "nemo.collections.asr.modules.ConformerEncoder", "feat_in": shape.mel_bands, "feat_out": -1,
            "n_layers": shape.layers, "d_model": shape.d_model, "subsampling": "dw_striding",
            "subsampling_factor": 8, "subsampling_conv_channels": shape.channels, "causal_downsampling": True,
            "ff_expansion_factor": shape.ff // shape.d_model, "self_attention_model": "rel_pos",
            "n_heads": shape.heads, "att_context_size": contexts[0] if len(contexts) == 1 else contexts,
            "att_context_style": "chunked_limited", "xscaling": shape.xscaling, "untie_biases": True,
            "pos_emb_max_len": 5000, "conv_kernel_size": shape.kernel,
            "conv_norm_type": "layer_norm" if shape.layer_norm else "batch_norm", "conv_context_size": "causal",
            "use_bias": shape.use_bias, "dropout": 0.1,
        },
        "decoder": {"_target_": "nemo.collections.asr.modules.RNNTDecoder", "vocab_size": shape.vocab_size,
                    "blank_as_pad": True,
                    "prednet": {"pred_hidden": shape.pred, "pred_rnn_layers": shape.pred_layers, "dropout": 0.2}},
        "joint": {"_target_": "nemo.collections.asr.modules.RNNTJoint", "num_classes": shape.vocab_size,
                  "jointnet": {"joint_hidden": shape.joint, "activation": "relu", "dropout": 0.2}},
        "decoding": {"strategy": "greedy_batch", "greedy": {"max_symbols": 10}},
        "tokenizer": {"dir": None, "type": "bpe", "model_path": "nemo:" + common.TOKENIZER_MEMBER},
    }


def write_checkpoint(path: str, shape: StreamingShape, seed: int = 0, config_changes: Optional[Dict] = None,
                     weights: Optional[Dict[str, torch.Tensor]] = None) -> str:
    """`config_changes`: {"section": {key: value}} replacing single values of the config."""
    config = model_config(shape)
    for section, changes in (config_changes or {}).items():
        if isinstance(config.get(section), dict) and isinstance(changes, dict):
            config[section] = dict(config[section], **changes)
        else:
            config[section] = changes
    return common.write_archive(path, config, weights if weights is not None else state_dict(shape, seed),
                                common.sentencepiece_model(pieces(shape)))


# The sets the C++ suites load and the download test serves: each family at every chunk size
# its recognizer runs, under the publisher's checkpoint file names.
FIXTURES = {
    "eou": ("parakeet_realtime_eou_120m-v1.nemo", StreamingShape(), 31),
    "english": ("nemotron-speech-streaming-en-0.6b.nemo", StreamingShape.english(), 32),
}
