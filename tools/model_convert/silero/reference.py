"""A NumPy evaluation of the published ONNX graph, node by node, for the operators it uses.
Debian's ONNX package has no evaluator of its own; this one lets the converter check the
PyTorch rebuild against the graph itself rather than against a second reading of it."""
from __future__ import annotations

from typing import Callable, Dict, List

import numpy

from model_convert.errors import UnsupportedModel


def _attributes(node) -> Dict[str, object]:
    import onnx
    from onnx import numpy_helper

    values: Dict[str, object] = {}
    for attribute in node.attribute:
        if attribute.type == onnx.AttributeProto.GRAPH:
            values[attribute.name] = attribute.g
        elif attribute.type == onnx.AttributeProto.TENSOR:
            values[attribute.name] = numpy_helper.to_array(attribute.t)
        else:
            values[attribute.name] = onnx.helper.get_attribute_value(attribute)
    return values


def _slice(data, starts, ends, axes=None, steps=None):
    axes = range(len(starts)) if axes is None else axes
    steps = [1] * len(starts) if steps is None else steps
    index = [slice(None)] * data.ndim
    for start, end, axis, step in zip(starts, ends, axes, steps):
        size = data.shape[axis]
        start, end = int(start), int(end)
        if step < 0:  # numpy's slice wants None, not a huge negative, to run to the front
            index[axis] = slice(min(start, size - 1) if start >= -size else None,
                                None if end < -size else end, int(step))
        else:
            index[axis] = slice(max(min(start, size), -size), max(min(end, size), -size), int(step))
    return data[tuple(index)]


def _conv(x, w, b=None, strides=(1,), pads=(0, 0), **_):
    stride = int(strides[0])
    x = numpy.pad(x, ((0, 0), (0, 0), (int(pads[0]), int(pads[1]))))
    kernel = w.shape[2]
    frames = (x.shape[2] - kernel) // stride + 1
    columns = numpy.stack([x[:, :, i * stride:i * stride + kernel] for i in range(frames)], axis=2)
    y = numpy.einsum("nctk,ock->not", columns, w)
    return y + (b[None, :, None] if b is not None else 0)


def _pad(x, pads, mode=b"constant", **_):
    half = len(pads) // 2
    widths = [(int(pads[i]), int(pads[i + half])) for i in range(half)]
    return numpy.pad(x, widths, mode="reflect" if mode == b"reflect" else "constant")


def _lstm(x, w, r, b=None, _lengths=None, h=None, c=None, hidden_size=None, **_):
    """One forward direction, gates in the graph's i, o, f, c order."""
    size = int(hidden_size)
    h = h[0] if h is not None else numpy.zeros((x.shape[1], size), numpy.float32)
    c = c[0] if c is not None else numpy.zeros((x.shape[1], size), numpy.float32)
    bias = b[0][:4 * size] + b[0][4 * size:] if b is not None else 0
    sigmoid = lambda v: 1.0 / (1.0 + numpy.exp(-v))
    outputs = []
    for step in x:
        gates = step @ w[0].T + h @ r[0].T + bias
        i, o, f, g = numpy.split(gates, 4, axis=1)
        c = sigmoid(f) * c + sigmoid(i) * numpy.tanh(g)
        h = sigmoid(o) * numpy.tanh(c)
        outputs.append(h)
    return numpy.stack(outputs)[:, None], h[None], c[None]


def _squeeze(x, axes=None):
    return numpy.squeeze(x, axis=tuple(int(a) for a in axes)) if axes is not None else numpy.squeeze(x)


def _unsqueeze(x, axes):
    for axis in sorted(int(a) for a in axes):
        x = numpy.expand_dims(x, axis)
    return x


_CASTS = {1: numpy.float32, 6: numpy.int32, 7: numpy.int64, 9: numpy.bool_, 11: numpy.float64}

_OPERATORS: Dict[str, Callable[..., object]] = {
    "Identity": lambda x: x,
    "Equal": lambda a, b: numpy.equal(a, b),
    "Not": numpy.logical_not,
    "Add": lambda a, b: a + b,
    "Pow": lambda a, b: numpy.power(a, b).astype(a.dtype),
    "Sqrt": numpy.sqrt,
    "Relu": lambda x: numpy.maximum(x, 0),
    "Sigmoid": lambda x: (1.0 / (1.0 + numpy.exp(-x))).astype(x.dtype),
    "Shape": lambda x: numpy.array(x.shape, numpy.int64),
    "Size": lambda x: numpy.array(x.size, numpy.int64),
    "Concat": lambda *xs, axis: numpy.concatenate([numpy.atleast_1d(x) for x in xs], axis=axis),
    "Reshape": lambda x, shape, allowzero=0: x.reshape([int(s) for s in shape]),
    "Transpose": lambda x, perm: numpy.transpose(x, perm),
    "Gather": lambda x, indices, axis=0: numpy.take(x, indices, axis=axis),
    "Slice": _slice,
    "Squeeze": _squeeze,
    "Unsqueeze": _unsqueeze,
    "Cast": lambda x, to: x.astype(_CASTS[to]),
    "ConstantOfShape": lambda shape, value: numpy.full([int(s) for s in shape], value[0], value.dtype),
    "ReduceMean": lambda x, axes, keepdims=1: numpy.mean(x, axis=tuple(axes), keepdims=bool(keepdims)),
    "Conv": _conv,
    "Pad": _pad,
    "LSTM": _lstm,
}


def run_graph(graph, values: Dict[str, numpy.ndarray]) -> List[numpy.ndarray]:
    """Evaluates `graph` over `values` (which outer names its subgraphs may read)."""
    scope = dict(values)
    for node in graph.node:
        attributes = _attributes(node)
        if node.op_type == "Constant":
            results = [attributes["value"]]
        elif node.op_type == "If":
            branch = attributes["then_branch"] if bool(scope[node.input[0]]) else attributes["else_branch"]
            results = run_graph(branch, scope)
        elif node.op_type in _OPERATORS:
            arguments = [scope[name] if name else None for name in node.input]
            while arguments and arguments[-1] is None:
                arguments.pop()
            results = _OPERATORS[node.op_type](*arguments, **{k: v for k, v in attributes.items()
                                                               if k not in ("dilations", "group", "kernel_shape")})
            results = list(results) if isinstance(results, tuple) else [results]
        else:
            raise UnsupportedModel(f"the graph uses the operator {node.op_type}")
        for name, result in zip(node.output, results):
            scope[name] = numpy.asarray(result)
    return [scope[output.name] for output in graph.output]


def run_window(model, window: numpy.ndarray, state: numpy.ndarray):
    """One call of the published graph at 16 kHz: (probability, new state [2, 1, 128])."""
    probability, new_state = run_graph(model.graph, {
        "input": window.reshape(1, -1).astype(numpy.float32),
        "state": state.astype(numpy.float32),
        "sr": numpy.array(16000, numpy.int64)})
    return float(probability.reshape(-1)[0]), new_state
