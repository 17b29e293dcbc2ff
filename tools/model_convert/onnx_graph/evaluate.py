"""A NumPy evaluation of an ONNX graph, node by node. Debian's ONNX package has no evaluator of
its own; this one is the graph's own arithmetic, against which a translation is checked."""
from __future__ import annotations

import math
from typing import Callable, Dict, List, Optional

import numpy

from model_convert.errors import UnsupportedModel
from model_convert.onnx_graph.operators import NUMPY_TYPES, attributes, check_operators, opset

# The most values a tensor may have whose size a graph computes (ConstantOfShape, Expand, Tile,
# Range, Pad): far above what the sample inputs need, far below what would exhaust memory.
MAX_MADE_VALUES = 1 << 27

_BINARY: Dict[str, Callable] = {
    "Add": numpy.add, "Sub": numpy.subtract, "Mul": numpy.multiply, "Pow": None, "Div": None,
    "Equal": numpy.equal, "Less": numpy.less, "Greater": numpy.greater, "LessOrEqual": numpy.less_equal,
    "GreaterOrEqual": numpy.greater_equal, "And": numpy.logical_and, "Or": numpy.logical_or, "Mod": None,
}

_erf = numpy.vectorize(math.erf, otypes=[numpy.float64])

_UNARY: Dict[str, Callable] = {
    "Neg": numpy.negative, "Abs": numpy.abs, "Sqrt": numpy.sqrt, "Exp": numpy.exp, "Log": numpy.log,
    "Tanh": numpy.tanh, "Sigmoid": lambda x: 1.0 / (1.0 + numpy.exp(-x)), "Relu": lambda x: numpy.maximum(x, 0),
    "Erf": lambda x: _erf(x), "Sin": numpy.sin, "Cos": numpy.cos, "Reciprocal": lambda x: 1.0 / x,
    "Floor": numpy.floor, "Ceil": numpy.ceil, "Not": numpy.logical_not, "Softplus": lambda x: numpy.logaddexp(0, x),
    "Round": numpy.round, "Sign": numpy.sign,
}


def _ints(value) -> List[int]:
    return [int(v) for v in numpy.asarray(value).reshape(-1)]


def _axes(inputs, index: int, attrs, name: str = "axes") -> Optional[List[int]]:
    if len(inputs) > index and inputs[index] is not None:
        return _ints(inputs[index])
    return list(attrs[name]) if name in attrs else None


def _conv(x, w, b, attrs):
    if x.ndim != 3:
        raise ValueError("only one-dimensional convolutions")
    stride = int(attrs.get("strides", [1])[0])
    dilation = int(attrs.get("dilations", [1])[0])
    groups = int(attrs.get("group", 1))
    pads = attrs.get("pads", [0, 0])
    x = numpy.pad(x, ((0, 0), (0, 0), (int(pads[0]), int(pads[1]))))
    kernel = w.shape[2]
    span = dilation * (kernel - 1) + 1
    frames = (x.shape[2] - span) // stride + 1
    per_in = x.shape[1] // groups
    per_out = w.shape[0] // groups
    outputs = []
    for g in range(groups):
        part = x[:, g * per_in:(g + 1) * per_in]
        columns = numpy.stack([part[:, :, i * stride:i * stride + span:dilation] for i in range(frames)], axis=2)
        outputs.append(numpy.einsum("nctk,ock->not", columns, w[g * per_out:(g + 1) * per_out]))
    y = numpy.concatenate(outputs, axis=1)
    return y + (b[None, :, None] if b is not None else 0)


def _conv_transpose(x, w, b, attrs):
    if x.ndim != 3 or int(attrs.get("group", 1)) != 1:
        raise ValueError("only one-dimensional ungrouped transposed convolutions")
    stride = int(attrs.get("strides", [1])[0])
    pads = attrs.get("pads", [0, 0])
    kernel = w.shape[2]
    length = (x.shape[2] - 1) * stride + kernel
    y = numpy.zeros((x.shape[0], w.shape[1], length), numpy.float64)
    for t in range(x.shape[2]):
        y[:, :, t * stride:t * stride + kernel] += numpy.einsum("nc,cok->nok", x[:, :, t], w)
    y = y[:, :, int(pads[0]):length - int(pads[1])]
    return (y + (b[None, :, None] if b is not None else 0)).astype(x.dtype)


def _slice(data, starts, ends, axes=None, steps=None):
    axes = list(range(len(_ints(starts)))) if axes is None else _ints(axes)
    steps = [1] * len(axes) if steps is None else _ints(steps)
    index = [slice(None)] * data.ndim
    for start, end, axis, step in zip(_ints(starts), _ints(ends), axes, steps):
        index[axis % data.ndim] = slice(*_bounds(data.shape[axis], start, end, step))
    return data[tuple(index)]


def _bounds(size: int, start: int, end: int, step: int):
    """ONNX's clamping of a slice's ends, as Python slice arguments."""
    start = start + size if start < 0 else start
    end = end + size if end < 0 else end
    if step > 0:
        return max(0, min(size, start)), max(0, min(size, end)), step
    start = max(-1, min(size - 1, start))
    end = max(-1, min(size - 1, end))
    return start, (None if end < 0 else end), step


def _softmax(x, axis: int, version: int):
    if version < 13:  # older opsets normalise over every axis from `axis` on
        shape = x.shape
        flat = x.reshape(int(numpy.prod(shape[:axis % x.ndim])), -1)
        flat = numpy.exp(flat - flat.max(axis=1, keepdims=True))
        return (flat / flat.sum(axis=1, keepdims=True)).reshape(shape)
    e = numpy.exp(x - x.max(axis=axis, keepdims=True))
    return e / e.sum(axis=axis, keepdims=True)


def _reduce(function, x, axes, keepdims):
    if axes is None or len(axes) == 0:
        axes = list(range(x.ndim))
    return function(x, axis=tuple(int(a) for a in axes), keepdims=bool(keepdims))


def _made_values(node, inputs: List) -> int:
    """How many values the node's output has, for the operators whose output size the graph's
    values give rather than its inputs' sizes; 0 for the others."""
    op = node.op_type
    if op == "ConstantOfShape":
        dims = _ints(inputs[0])
    elif op in ("Expand", "Tile"):
        wanted = _ints(inputs[1])
        have = list(inputs[0].shape)
        if op == "Tile":
            dims = [a * b for a, b in zip(have, wanted)]
        else:
            width = max(len(have), len(wanted))
            have, wanted = [1] * (width - len(have)) + have, [1] * (width - len(wanted)) + wanted
            dims = [max(a, b) for a, b in zip(have, wanted)]
    elif op == "Range":
        start, limit, delta = (float(numpy.asarray(v).reshape(())) for v in inputs)
        return max(0, math.ceil((limit - start) / delta)) if delta and math.isfinite(limit - start) else 1 << 63
    elif op == "Pad":
        pads = _ints(inputs[1]) if len(inputs) > 1 and inputs[1] is not None else list(attributes(node)["pads"])
        half = len(pads) // 2
        dims = [size + pads[i] + pads[i + half] for i, size in enumerate(inputs[0].shape[:half])]
        dims += list(inputs[0].shape[half:])
    else:
        return 0
    if any(d < 0 for d in dims):
        return 1 << 63
    return math.prod(dims)


def _run(node, inputs: List, version: int) -> List:
    op = node.op_type
    attrs = attributes(node)
    first = inputs[0] if inputs else None
    if op == "Constant":
        return [attrs["value"]]
    if op == "Identity":
        return [first]
    if op in _BINARY:
        a, b = inputs
        if op == "Div":
            if numpy.issubdtype(a.dtype, numpy.integer):
                return [numpy.trunc(a / b).astype(a.dtype)]
            return [(a / b).astype(numpy.result_type(a, b))]
        if op == "Pow":
            return [numpy.power(a, b).astype(a.dtype)]
        if op == "Mod":
            return [numpy.fmod(a, b) if attrs.get("fmod", 0) else numpy.mod(a, b)]
        return [_BINARY[op](a, b)]
    if op in _UNARY:
        result = _UNARY[op](first)
        return [result.astype(first.dtype) if first.dtype != numpy.bool_ else result]
    if op == "Cast":
        return [first.astype(NUMPY_TYPES[int(attrs["to"])])]
    if op == "Shape":
        return [numpy.array(first.shape, numpy.int64)]
    if op == "Reshape":
        shape = _ints(inputs[1])
        shape = [first.shape[i] if s == 0 and not attrs.get("allowzero", 0) else s for i, s in enumerate(shape)]
        return [first.reshape(shape)]
    if op == "Transpose":
        return [numpy.transpose(first, attrs.get("perm"))]
    if op == "Unsqueeze":
        result = first
        axes = _axes(inputs, 1, attrs)
        rank = first.ndim + len(axes)
        for axis in sorted(a % rank for a in axes):
            result = numpy.expand_dims(result, axis)
        return [result]
    if op == "Squeeze":
        axes = _axes(inputs, 1, attrs)
        return [numpy.squeeze(first, axis=tuple(a % first.ndim for a in axes)) if axes else numpy.squeeze(first)]
    if op == "Concat":
        return [numpy.concatenate(inputs, axis=int(attrs["axis"]))]
    if op == "Slice":
        return [_slice(*inputs)]
    if op == "Gather":
        indices = inputs[1]
        axis = int(attrs.get("axis", 0))
        indices = numpy.where(indices < 0, indices + first.shape[axis], indices)
        return [numpy.take(first, indices, axis=axis)]
    if op == "Expand":
        shape = _ints(inputs[1])
        return [first * numpy.ones(shape, first.dtype)]
    if op == "ConstantOfShape":
        value = attrs.get("value", numpy.zeros(1, numpy.float32))
        return [numpy.full(_ints(first), value.reshape(-1)[0], value.dtype)]
    if op == "Range":
        start, limit, delta = (numpy.asarray(v).reshape(()) for v in inputs)
        return [numpy.arange(start, limit, delta).astype(start.dtype)]
    if op == "Flatten":
        axis = int(attrs.get("axis", 1)) % max(first.ndim, 1)
        return [first.reshape(int(numpy.prod(first.shape[:axis])), -1)]
    if op == "Split":
        axis = int(attrs.get("axis", 0))
        sizes = _axes(inputs, 1, attrs, "split")
        if sizes is None:
            parts = len(node.output)
            sizes = [first.shape[axis] // parts] * parts
        return numpy.split(first, numpy.cumsum(sizes)[:-1], axis=axis)
    if op == "Tile":
        return [numpy.tile(first, _ints(inputs[1]))]
    if op == "Where":
        return [numpy.where(*inputs)]
    if op in ("Max", "Min"):
        function = numpy.maximum if op == "Max" else numpy.minimum
        result = first
        for other in inputs[1:]:
            result = function(result, other)
        return [result]
    if op == "Clip":
        low = inputs[1] if len(inputs) > 1 and inputs[1] is not None else attrs.get("min")
        high = inputs[2] if len(inputs) > 2 and inputs[2] is not None else attrs.get("max")
        result = first if low is None else numpy.maximum(first, low)
        return [(result if high is None else numpy.minimum(result, high)).astype(first.dtype)]
    if op == "LeakyRelu":
        return [numpy.where(first >= 0, first, first * attrs.get("alpha", 0.01)).astype(first.dtype)]
    if op == "MatMul":
        return [numpy.matmul(inputs[0], inputs[1])]
    if op == "Gemm":
        a = inputs[0].T if attrs.get("transA", 0) else inputs[0]
        b = inputs[1].T if attrs.get("transB", 0) else inputs[1]
        y = attrs.get("alpha", 1.0) * (a @ b)
        if len(inputs) > 2 and inputs[2] is not None:
            y = y + attrs.get("beta", 1.0) * inputs[2]
        return [y.astype(inputs[0].dtype)]
    if op == "Conv":
        return [_conv(inputs[0], inputs[1], inputs[2] if len(inputs) > 2 else None, attrs).astype(first.dtype)]
    if op == "ConvTranspose":
        return [_conv_transpose(inputs[0], inputs[1], inputs[2] if len(inputs) > 2 else None, attrs)]
    if op == "Softmax":
        return [_softmax(first, int(attrs.get("axis", -1 if version >= 13 else 1)), version).astype(first.dtype)]
    if op == "ReduceMean":
        return [_reduce(numpy.mean, first, _axes(inputs, 1, attrs), attrs.get("keepdims", 1)).astype(first.dtype)]
    if op == "ReduceSum":
        return [_reduce(numpy.sum, first, _axes(inputs, 1, attrs), attrs.get("keepdims", 1)).astype(first.dtype)]
    if op == "ReduceMax":
        return [_reduce(numpy.max, first, _axes(inputs, 1, attrs), attrs.get("keepdims", 1))]
    if op == "LayerNormalization":
        axis = int(attrs.get("axis", -1)) % first.ndim
        axes = tuple(range(axis, first.ndim))
        mean = first.mean(axis=axes, keepdims=True)
        variance = ((first - mean) ** 2).mean(axis=axes, keepdims=True)
        y = (first - mean) / numpy.sqrt(variance + attrs.get("epsilon", 1e-5)) * inputs[1]
        if len(inputs) > 2 and inputs[2] is not None:
            y = y + inputs[2]
        return [y.astype(first.dtype)]
    if op == "CumSum":
        axis = int(numpy.asarray(inputs[1]).reshape(()))
        if attrs.get("exclusive", 0) or attrs.get("reverse", 0):
            raise ValueError("CumSum is translated only without exclusive or reverse")
        return [numpy.cumsum(first, axis=axis).astype(first.dtype)]
    if op == "Pad":
        pads = _ints(inputs[1]) if len(inputs) > 1 and inputs[1] is not None else list(attrs["pads"])
        value = inputs[2] if len(inputs) > 2 and inputs[2] is not None else attrs.get("value", 0.0)
        half = len(pads) // 2
        widths = [(pads[i], pads[i + half]) for i in range(half)]
        mode = attrs.get("mode", "constant")
        if mode == "constant":
            return [numpy.pad(first, widths, constant_values=numpy.asarray(value).reshape(-1)[0] if numpy.size(value) else 0)]
        return [numpy.pad(first, widths, mode="reflect" if mode == "reflect" else "edge")]
    raise AssertionError(op)


def run(model, feeds: Dict[str, numpy.ndarray], what: str = "the graph") -> Dict[str, numpy.ndarray]:
    """The graph's outputs by name for `feeds` (its inputs by name); `what` names the graph in
    a refusal."""
    from onnx import numpy_helper

    graph = model.graph
    check_operators(graph.node, what)
    version = opset(model)
    scope: Dict[str, numpy.ndarray] = {i.name: numpy_helper.to_array(i) for i in graph.initializer}
    scope.update(feeds)
    for node in graph.node:
        inputs = [scope[name] if name else None for name in node.input]
        while inputs and inputs[-1] is None:
            inputs.pop()
        if _made_values(node, inputs) > MAX_MADE_VALUES:
            raise UnsupportedModel(f"{what} makes a tensor of more than {MAX_MADE_VALUES} values in its "
                                   f"{node.op_type} node '{node.name or node.output[0]}'")
        for name, value in zip(node.output, _run(node, inputs, version)):
            scope[name] = numpy.asarray(value)
    return {output.name: scope[output.name] for output in graph.output}
