"""Reading the published ONNX file: the 16 kHz branch of its top-level sample-rate switch and
the weights it holds as constants."""
from __future__ import annotations

import os
from typing import Dict

import numpy

from model_convert import onnx_file
from model_convert.errors import NotACheckpoint, ShapeMismatch, UnsupportedModel

SAMPLE_RATE = 16000
_KIND = "a Silero voice-activity model (.onnx)"

# Weight names as the graph's constants end, with the shapes the network is built for.
WEIGHT_SHAPES = {
    "stft.forward_basis_buffer": (258, 1, 256),
    "encoder.0.reparam_conv.weight": (128, 129, 3),
    "encoder.0.reparam_conv.bias": (128,),
    "encoder.1.reparam_conv.weight": (64, 128, 3),
    "encoder.1.reparam_conv.bias": (64,),
    "encoder.2.reparam_conv.weight": (64, 64, 3),
    "encoder.2.reparam_conv.bias": (64,),
    "encoder.3.reparam_conv.weight": (128, 64, 3),
    "encoder.3.reparam_conv.bias": (128,),
    "decoder.rnn.weight_ih": (512, 128),
    "decoder.rnn.weight_hh": (512, 128),
    "decoder.rnn.bias_ih": (512,),
    "decoder.rnn.bias_hh": (512,),
    "decoder.decoder.2.weight": (1, 128, 1),
    "decoder.decoder.2.bias": (1,),
}


def load_model(path: str):
    """The parsed ONNX model; a file that is not one is refused with its name. Tensors it
    keeps in other files are read from its own folder only."""
    model = onnx_file.load(path, os.path.dirname(os.path.realpath(path)), _KIND)
    if not model.graph.node:
        raise NotACheckpoint(path, "the graph is empty", _KIND)
    return model


def sixteen_khz_branch(model):
    """The subgraph the top-level `If` runs when the sample rate equals 16000."""
    from onnx import numpy_helper

    constants = {}
    for node in model.graph.node:
        if node.op_type == "Constant":
            constants[node.output[0]] = numpy_helper.to_array(node.attribute[0].t)
    for node in model.graph.node:
        if node.op_type != "If":
            continue
        condition = next((n for n in model.graph.node if node.input[0] in n.output), None)
        if condition is None or condition.op_type != "Equal":
            continue
        rate = [constants[name] for name in condition.input if name in constants]
        if len(rate) != 1 or int(rate[0]) != SAMPLE_RATE:
            continue
        return next(a.g for a in node.attribute if a.name == "then_branch")
    raise UnsupportedModel("the graph has no 16 kHz branch")


def read_weights(model) -> Dict[str, numpy.ndarray]:
    """The network's weights by name, checked against the shapes the network is built for."""
    from onnx import numpy_helper

    found: Dict[str, numpy.ndarray] = {}
    for node in sixteen_khz_branch(model).node:
        if node.op_type != "Constant":
            continue
        for name in WEIGHT_SHAPES:
            if node.output[0].endswith("__" + name):
                found[name] = numpy_helper.to_array(node.attribute[0].t).astype(numpy.float32)
    for name, shape in WEIGHT_SHAPES.items():
        if name not in found:
            raise UnsupportedModel(f"the 16 kHz branch has no weight '{name}'")
        if tuple(found[name].shape) != shape:
            raise ShapeMismatch(name, shape, found[name].shape)
    return found
