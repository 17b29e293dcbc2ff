"""A synthetic Supertonic release in the publisher's layout: the four ONNX graphs with the
published input and output names, element types and shapes, `tts.json`, the Unicode indexer and
voice-style files. The publisher does not describe the networks inside the graphs; these are
small made-up networks that respect the masks the way the engine needs (padded text positions
and latent frames do not change the others) and use the operators a real export does: tables,
convolutions, attention, shape arithmetic and a transposed convolution up to the waveform."""
from __future__ import annotations

import json
import os
from typing import Dict, List

import numpy

SAMPLE_RATE = 44100
BASE_CHUNK = 512
COMPRESS = 6
LATENT_DIM = 24
CHANNELS = LATENT_DIM * COMPRESS
EMBED = 64  # the text embedding's width; not published
VOCAB = 100
STYLE_TTL = (1, 50, 256)
STYLE_DP = (1, 8, 16)
VOICES = ("F1", "F2", "F3", "F4", "F5", "M1", "M2", "M3", "M4", "M5")
# Per character of text, roughly, in seconds.
SECONDS_PER_CHARACTER = 0.06


def _helpers():
    import onnx
    from onnx import TensorProto, helper, numpy_helper
    return onnx, TensorProto, helper, numpy_helper


def _weights(generator, shape, scale):
    return (generator.standard_normal(shape) * scale).astype(numpy.float32)


def _model(nodes, inputs, outputs, initializers: Dict[str, numpy.ndarray], name: str):
    onnx, _, helper, numpy_helper = _helpers()
    graph = helper.make_graph(nodes, name, inputs, outputs,
                              [numpy_helper.from_array(value, key) for key, value in initializers.items()])
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)], producer_name="synthetic")
    onnx.checker.check_model(model)
    return model


def _inputs(names: List[str]):
    _, TensorProto, helper, _ = _helpers()
    table = {
        "text_ids": (TensorProto.INT64, ["batch", "text"]),
        "text_mask": (TensorProto.FLOAT, ["batch", 1, "text"]),
        "style_dp": (TensorProto.FLOAT, ["batch", STYLE_DP[1], STYLE_DP[2]]),
        "style_ttl": (TensorProto.FLOAT, ["batch", STYLE_TTL[1], STYLE_TTL[2]]),
        "text_emb": (TensorProto.FLOAT, ["batch", EMBED, "text"]),
        "noisy_latent": (TensorProto.FLOAT, ["batch", CHANNELS, "latent"]),
        "latent_mask": (TensorProto.FLOAT, ["batch", 1, "latent"]),
        "current_step": (TensorProto.FLOAT, ["batch"]),
        "total_step": (TensorProto.FLOAT, ["batch"]),
        "latent": (TensorProto.FLOAT, ["batch", CHANNELS, "latent"]),
    }
    return [helper.make_tensor_value_info(n, *table[n]) for n in names]


def _output(name, shape):
    _, TensorProto, helper, _ = _helpers()
    return helper.make_tensor_value_info(name, TensorProto.FLOAT, shape)


def duration_predictor(generator):
    _, _, helper, _ = _helpers()
    n = helper.make_node
    init = {"table": _weights(generator, (VOCAB, 16), 0.5), "project": _weights(generator, (16, 1), 0.5),
            "scale": numpy.array(SECONDS_PER_CHARACTER, numpy.float32), "half": numpy.array(0.5, numpy.float32),
            "one": numpy.array(1.0, numpy.float32)}
    nodes = [
        n("Gather", ["table", "text_ids"], ["embedded"]),
        n("Transpose", ["text_mask"], ["mask_t"], perm=[0, 2, 1]),
        n("Mul", ["embedded", "mask_t"], ["masked"]),
        n("ReduceSum", ["masked", "axis1"], ["summed"], keepdims=0),
        n("ReduceSum", ["mask_t", "axis1"], ["count"], keepdims=0),
        n("Div", ["summed", "count"], ["mean"]),
        n("ReduceMean", ["style_dp"], ["style"], axes=[1], keepdims=0),
        n("Add", ["mean", "style"], ["mixed"]),
        n("MatMul", ["mixed", "project"], ["projected"]),
        n("Sigmoid", ["projected"], ["gate"]),
        n("Mul", ["gate", "half"], ["half_gate"]),
        n("Add", ["half_gate", "one"], ["factor"]),
        n("Mul", ["count", "scale"], ["base"]),
        n("Mul", ["base", "factor"], ["seconds"]),
        n("Squeeze", ["seconds", "axis1"], ["duration"]),
    ]
    init["axis1"] = numpy.array([1], numpy.int64)
    return _model(nodes, _inputs(["text_ids", "style_dp", "text_mask"]), [_output("duration", ["batch"])], init,
                  "duration_predictor")


def text_encoder(generator):
    _, _, helper, _ = _helpers()
    n = helper.make_node
    init = {"table": _weights(generator, (VOCAB, EMBED), 0.5), "style_project": _weights(generator, (256, EMBED), 0.1),
            "conv_w": _weights(generator, (EMBED, EMBED, 3), 0.1), "conv_b": _weights(generator, (EMBED,), 0.1)}
    nodes = [
        n("Gather", ["table", "text_ids"], ["embedded"]),
        n("ReduceMean", ["style_ttl"], ["style_mean"], axes=[1], keepdims=1),
        n("MatMul", ["style_mean", "style_project"], ["style"]),
        n("Add", ["embedded", "style"], ["mixed"]),
        n("Relu", ["mixed"], ["activated"]),
        n("Transpose", ["activated"], ["channels"], perm=[0, 2, 1]),
        n("Mul", ["channels", "text_mask"], ["masked"]),
        n("Conv", ["masked", "conv_w", "conv_b"], ["convolved"], kernel_shape=[3], pads=[1, 1]),
        n("Mul", ["convolved", "text_mask"], ["text_emb"]),
    ]
    return _model(nodes, _inputs(["text_ids", "style_ttl", "text_mask"]),
                  [_output("text_emb", ["batch", EMBED, "text"])], init, "text_encoder")


def vector_estimator(generator):
    _, _, helper, _ = _helpers()
    n = helper.make_node
    init = {"query": _weights(generator, (16, CHANNELS), 0.1), "key": _weights(generator, (16, EMBED), 0.1),
            "out": _weights(generator, (CHANNELS, EMBED), 0.1), "one": numpy.array(1.0, numpy.float32),
            "big": numpy.array(1e4, numpy.float32), "half": numpy.array(0.5, numpy.float32),
            "small": numpy.array(0.01, numpy.float32), "axes12": numpy.array([1, 2], numpy.int64)}
    nodes = [
        n("MatMul", ["query", "noisy_latent"], ["q"]),
        n("MatMul", ["key", "text_emb"], ["k"]),
        n("Transpose", ["q"], ["q_t"], perm=[0, 2, 1]),
        n("MatMul", ["q_t", "k"], ["scores"]),
        n("Sub", ["text_mask", "one"], ["mask_off"]),
        n("Mul", ["mask_off", "big"], ["mask_bias"]),
        n("Add", ["scores", "mask_bias"], ["masked_scores"]),
        n("Softmax", ["masked_scores"], ["attention"], axis=-1),
        n("Transpose", ["text_emb"], ["values"], perm=[0, 2, 1]),
        n("MatMul", ["attention", "values"], ["context"]),
        n("Transpose", ["context"], ["context_t"], perm=[0, 2, 1]),
        n("MatMul", ["out", "context_t"], ["velocity"]),
        n("Sub", ["velocity", "noisy_latent"], ["towards"]),
        n("Div", ["half", "total_step"], ["rate"]),
        n("Unsqueeze", ["rate", "axes12"], ["rate3"]),
        n("Mul", ["towards", "rate3"], ["step"]),
        n("Add", ["noisy_latent", "step"], ["moved"]),
        n("Div", ["current_step", "total_step"], ["progress"]),
        n("ReduceMean", ["style_ttl"], ["style"], axes=[1, 2], keepdims=0),
        n("Mul", ["progress", "style"], ["drift"]),
        n("Mul", ["drift", "small"], ["drift_small"]),
        n("Unsqueeze", ["drift_small", "axes12"], ["drift3"]),
        n("Add", ["moved", "drift3"], ["unmasked"]),
        n("Mul", ["unmasked", "latent_mask"], ["denoised_latent"]),
    ]
    return _model(nodes, _inputs(["noisy_latent", "text_emb", "style_ttl", "text_mask", "latent_mask",
                                  "current_step", "total_step"]),
                  [_output("denoised_latent", ["batch", CHANNELS, "latent"])], init, "vector_estimator")


def vocoder(generator):
    _, _, helper, _ = _helpers()
    n = helper.make_node
    upsample = BASE_CHUNK * COMPRESS // 8
    init = {"conv_w": _weights(generator, (CHANNELS, CHANNELS, 3), 0.05), "conv_b": _weights(generator, (CHANNELS,), 0.05),
            "up_w": _weights(generator, (CHANNELS, 8, upsample), 0.05), "up_b": _weights(generator, (8,), 0.01),
            "zero": numpy.array([0], numpy.int64), "minus_one": numpy.array([-1], numpy.int64)}
    nodes = [
        n("Conv", ["latent", "conv_w", "conv_b"], ["smoothed"], kernel_shape=[3], pads=[1, 1]),
        n("LeakyRelu", ["smoothed"], ["activated"], alpha=0.1),
        n("ConvTranspose", ["activated", "up_w", "up_b"], ["upsampled"], kernel_shape=[upsample],
          strides=[upsample]),
        n("Tanh", ["upsampled"], ["bounded"]),
        n("Transpose", ["bounded"], ["interleaved"], perm=[0, 2, 1]),
        n("Shape", ["latent"], ["latent_shape"]),
        n("Gather", ["latent_shape", "zero"], ["batch"]),
        n("Concat", ["batch", "minus_one"], ["wave_shape"], axis=0),
        n("Reshape", ["interleaved", "wave_shape"], ["wav_tts"]),
    ]
    return _model(nodes, _inputs(["latent"]), [_output("wav_tts", ["batch", "samples"])], init, "vocoder")


def indexer() -> List[int]:
    """Code points 0-127: letters, digits, space and common punctuation get ids, the rest -1."""
    table = [-1] * 128
    next_id = 1
    for code in range(32, 127):
        if next_id < VOCAB:
            table[code] = next_id
            next_id += 1
    return table


def voice_style(generator) -> Dict[str, object]:
    def entry(dims):
        return {"data": (generator.standard_normal(dims) * 0.3).astype(numpy.float32).tolist(), "dims": list(dims),
                "type": "float32"}
    return {"style_ttl": entry(STYLE_TTL), "style_dp": entry(STYLE_DP)}


def write_release(folder: str, seed: int = 3, voices=VOICES) -> str:
    """Writes the release as the publisher's repository lays it out; returns `folder`."""
    onnx, _, _, _ = _helpers()
    generator = numpy.random.default_rng(seed)
    os.makedirs(os.path.join(folder, "onnx"), exist_ok=True)
    os.makedirs(os.path.join(folder, "voice_styles"), exist_ok=True)
    for name, build in (("duration_predictor", duration_predictor), ("text_encoder", text_encoder),
                        ("vector_estimator", vector_estimator), ("vocoder", vocoder)):
        onnx.save(build(generator), os.path.join(folder, "onnx", name + ".onnx"))
    with open(os.path.join(folder, "onnx", "tts.json"), "w", encoding="utf-8") as out:
        json.dump({"ae": {"sample_rate": SAMPLE_RATE, "base_chunk_size": BASE_CHUNK},
                   "ttl": {"chunk_compress_factor": COMPRESS, "latent_dim": LATENT_DIM}}, out)
    with open(os.path.join(folder, "onnx", "unicode_indexer.json"), "w", encoding="utf-8") as out:
        json.dump(indexer(), out)
    for voice in voices:
        with open(os.path.join(folder, "voice_styles", voice + ".json"), "w", encoding="utf-8") as out:
            json.dump(voice_style(generator), out)
    return folder
