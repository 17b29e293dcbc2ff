"""The operators the evaluation and the translation both handle, and the refusal of a graph
that uses any other."""
from __future__ import annotations

from typing import Dict, Iterable, List

from model_convert.errors import UnsupportedModel

ELEMENTWISE_BINARY = ("Add", "Sub", "Mul", "Div", "Pow", "Equal", "Less", "Greater", "LessOrEqual",
                      "GreaterOrEqual", "And", "Or", "Mod")
ELEMENTWISE_UNARY = ("Neg", "Abs", "Sqrt", "Exp", "Log", "Tanh", "Sigmoid", "Relu", "Erf", "Sin", "Cos",
                     "Reciprocal", "Floor", "Ceil", "Not", "Softplus", "Round", "Sign")
OTHERS = ("Identity", "Constant", "Cast", "Shape", "Reshape", "Transpose", "Unsqueeze", "Squeeze", "Concat",
          "Slice", "Gather", "Expand", "ConstantOfShape", "Range", "Flatten", "Split", "Tile", "Where", "Max",
          "Min", "Clip", "LeakyRelu", "MatMul", "Gemm", "Conv", "ConvTranspose", "Softmax", "ReduceMean",
          "ReduceSum", "ReduceMax", "LayerNormalization", "CumSum", "Pad")
SUPPORTED = frozenset(ELEMENTWISE_BINARY + ELEMENTWISE_UNARY + OTHERS)

# ONNX element types as NumPy and PyTorch name them.
NUMPY_TYPES = {1: "float32", 6: "int32", 7: "int64", 9: "bool", 10: "float16", 11: "float64"}
TORCH_TYPES = {1: "torch.float32", 6: "torch.int32", 7: "torch.int64", 9: "torch.bool", 10: "torch.float16",
               11: "torch.float64"}


def attributes(node) -> Dict[str, object]:
    import onnx
    from onnx import numpy_helper

    values: Dict[str, object] = {}
    for attribute in node.attribute:
        if attribute.type == onnx.AttributeProto.TENSOR:
            values[attribute.name] = numpy_helper.to_array(attribute.t)
        elif attribute.type == onnx.AttributeProto.GRAPH:
            values[attribute.name] = attribute.g
        else:
            value = onnx.helper.get_attribute_value(attribute)
            values[attribute.name] = value.decode() if isinstance(value, bytes) else value
    return values


def opset(model) -> int:
    for entry in model.opset_import:
        if entry.domain in ("", "ai.onnx"):
            return int(entry.version)
    return 0


def check_operators(nodes: Iterable, what: str) -> None:
    """Refuses, in one line, a graph using an operator outside SUPPORTED or another domain."""
    unknown: List[str] = sorted({n.op_type for n in nodes if n.op_type not in SUPPORTED or n.domain not in ("", "ai.onnx")})
    if unknown:
        raise UnsupportedModel(f"{what} uses the operators {', '.join(unknown)}, which the converter does not "
                               "translate")
