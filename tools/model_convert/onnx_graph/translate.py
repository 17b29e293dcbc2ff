"""An ONNX graph written out as a PyTorch module: one line of PyTorch per node, the graph's
weights as buffers, the whole compiled with TorchScript. The module's `forward` takes and
returns the features by the names its caller uses (`Stage`), so that a graph's inputs can be
cast and renamed on the way in and its outputs renamed on the way out."""
from __future__ import annotations

import importlib.machinery
import os
import re
import shutil
import tempfile
import types
from dataclasses import dataclass, field
from typing import Dict, List, Optional

import numpy
import torch

from model_convert.errors import UnsupportedModel
from model_convert.onnx_graph.operators import TORCH_TYPES, attributes, check_operators, opset

_BINARY = {"Add": "({a} + {b})", "Sub": "({a} - {b})", "Mul": "({a} * {b})", "Div": "_div({a}, {b})",
           "Pow": "torch.pow({a}, {b}).to({a}.dtype)", "Equal": "torch.eq({a}, {b})", "Less": "torch.lt({a}, {b})",
           "Greater": "torch.gt({a}, {b})", "LessOrEqual": "torch.le({a}, {b})",
           "GreaterOrEqual": "torch.ge({a}, {b})", "And": "torch.logical_and({a}, {b})",
           "Or": "torch.logical_or({a}, {b})"}
_UNARY = {"Neg": "torch.neg", "Abs": "torch.abs", "Sqrt": "torch.sqrt", "Exp": "torch.exp", "Log": "torch.log",
          "Tanh": "torch.tanh", "Sigmoid": "torch.sigmoid", "Relu": "torch.relu", "Erf": "torch.erf",
          "Sin": "torch.sin", "Cos": "torch.cos", "Reciprocal": "torch.reciprocal", "Floor": "torch.floor",
          "Ceil": "torch.ceil", "Not": "torch.logical_not", "Softplus": "_softplus", "Round": "torch.round",
          "Sign": "torch.sign"}

# Helpers the generated code calls; TorchScript compiles them with the module.
_HELPERS = '''
from typing import Dict, List, Optional

import torch
from torch import Tensor
from torch.nn import functional


def _ints(t: Tensor) -> List[int]:
    values: List[int] = t.reshape(-1).to(torch.int64).tolist()
    return values


def _div(a: Tensor, b: Tensor) -> Tensor:
    if a.is_floating_point():
        return a / b
    return torch.div(a, b, rounding_mode="trunc")


def _softplus(x: Tensor) -> Tensor:
    return torch.logaddexp(torch.zeros_like(x), x)


def _reshape(x: Tensor, shape: List[int], allow_zero: bool) -> Tensor:
    wanted: List[int] = []
    for i, size in enumerate(shape):
        wanted.append(x.shape[i] if size == 0 and not allow_zero else size)
    return x.reshape(wanted)


def _unsqueeze(x: Tensor, axes: List[int]) -> Tensor:
    rank = x.dim() + len(axes)
    normal: List[int] = []
    for axis in axes:
        normal.append(axis % rank)
    normal.sort()
    for axis in normal:
        x = x.unsqueeze(axis)
    return x


def _squeeze(x: Tensor, axes: List[int]) -> Tensor:
    if len(axes) == 0:
        return x.squeeze()
    normal: List[int] = []
    for axis in axes:
        normal.append(axis % x.dim())
    normal.sort(reverse=True)
    for axis in normal:
        x = x.squeeze(axis)
    return x


def _slice(x: Tensor, starts: List[int], ends: List[int], axes: List[int], steps: List[int]) -> Tensor:
    for i in range(len(starts)):
        axis = axes[i] % x.dim()
        size = x.shape[axis]
        start = starts[i] + size if starts[i] < 0 else starts[i]
        end = ends[i] + size if ends[i] < 0 else ends[i]
        step = steps[i]
        if step > 0:
            start = max(0, min(size, start))
            end = max(0, min(size, end))
        else:
            start = max(-1, min(size - 1, start))
            end = max(-1, min(size - 1, end))
        index = torch.arange(start, end, step, dtype=torch.int64, device=x.device)
        x = torch.index_select(x, axis, index)
    return x


def _gather(x: Tensor, indices: Tensor, axis: int) -> Tensor:
    axis = axis % x.dim()
    size = x.shape[axis]
    indices = torch.where(indices < 0, indices + size, indices).to(torch.int64)
    picked = torch.index_select(x, axis, indices.reshape(-1))
    shape: List[int] = x.shape[:axis] + indices.shape + x.shape[axis + 1:]
    return picked.reshape(shape)


def _expand(x: Tensor, shape: List[int]) -> Tensor:
    if x.dtype == torch.bool:
        return torch.logical_or(x, torch.zeros(shape, dtype=torch.bool))
    return x + torch.zeros(shape, dtype=x.dtype)


def _flatten(x: Tensor, axis: int) -> Tensor:
    axis = axis % max(x.dim(), 1)
    rows = 1
    for size in x.shape[:axis]:
        rows *= size
    return x.reshape(rows, -1)


def _reduce_dims(x: Tensor, axes: List[int]) -> List[int]:
    if len(axes) == 0:
        return list(range(x.dim()))
    return axes


def _softmax_flat(x: Tensor, axis: int) -> Tensor:
    axis = axis % x.dim()
    rows = 1
    for size in x.shape[:axis]:
        rows *= size
    return torch.softmax(x.reshape(rows, -1), 1).reshape(x.shape)


def _gemm(a: Tensor, b: Tensor, c: Optional[Tensor], alpha: float, beta: float, trans_a: bool,
          trans_b: bool) -> Tensor:
    if trans_a:
        a = a.t()
    if trans_b:
        b = b.t()
    y = torch.matmul(a, b) * alpha
    if c is not None:
        y = y + c * beta
    return y


def _pad(x: Tensor, pads: List[int], mode: str, value: float) -> Tensor:
    half = len(pads) // 2
    widths: List[int] = []
    for i in range(half - 1, -1, -1):
        widths.append(pads[i])
        widths.append(pads[i + half])
    while len(widths) > 2 and widths[-1] == 0 and widths[-2] == 0:
        widths = widths[:-2]
    if mode == "constant":
        return functional.pad(x, widths, "constant", value)
    return functional.pad(x, widths, mode)
'''


@dataclass
class StageInput:
    """A graph input as the caller hands it: its feature name, and whether negative values must
    be raised to zero (ids the graph indexes a table with)."""
    feature: str
    non_negative: bool = False


@dataclass
class Stage:
    inputs: Dict[str, StageInput]               # graph input name -> what the caller sends
    outputs: Dict[str, str] = field(default_factory=dict)  # graph output name -> feature name


class _Writer:
    def __init__(self, model) -> None:
        from onnx import numpy_helper

        self.version = opset(model)
        self.names: Dict[str, str] = {}
        self.buffers: Dict[str, torch.Tensor] = {}
        self.lines: List[str] = []
        for initializer in model.graph.initializer:
            self._buffer(initializer.name, numpy_helper.to_array(initializer))

    def _buffer(self, onnx_name: str, value: numpy.ndarray) -> str:
        name = f"w{len(self.buffers)}"
        array = numpy.array(value)  # writable, owned
        self.buffers[name] = torch.from_numpy(array) if array.dtype != numpy.bool_ else torch.from_numpy(array)
        self.names[onnx_name] = f"self.{name}"
        return self.names[onnx_name]

    def value(self, onnx_name: str) -> str:
        if onnx_name not in self.names:
            raise UnsupportedModel(f"the graph reads '{onnx_name}' before any node writes it")
        return self.names[onnx_name]

    def define(self, onnx_name: str) -> str:
        name = f"v{len(self.names)}"
        self.names[onnx_name] = name
        return name

    def emit(self, line: str) -> None:
        self.lines.append("        " + line)

    def node(self, node) -> None:
        op = node.op_type
        attrs = attributes(node)
        ins = [self.value(name) if name else None for name in node.input]
        while ins and ins[-1] is None:
            ins.pop()
        if op == "Constant":
            self.names[node.output[0]] = self._buffer(node.output[0], attrs["value"])
            return
        outs = [self.define(name) for name in node.output]
        out = outs[0]
        x = ins[0] if ins else None

        def ints(index: int, attribute: str) -> Optional[str]:
            if len(ins) > index and ins[index] is not None:
                return f"_ints({ins[index]})"
            return repr([int(a) for a in attrs[attribute]]) if attribute in attrs else None

        if op == "Identity":
            self.emit(f"{out} = {x}")
        elif op in _BINARY:
            self.emit(f"{out} = " + _BINARY[op].format(a=ins[0], b=ins[1]))
        elif op == "Mod":
            function = "torch.fmod" if attrs.get("fmod", 0) else "torch.remainder"
            self.emit(f"{out} = {function}({ins[0]}, {ins[1]})")
        elif op in _UNARY:
            self.emit(f"{out} = {_UNARY[op]}({x})")
        elif op == "Cast":
            self.emit(f"{out} = {x}.to({TORCH_TYPES[int(attrs['to'])]})")
        elif op == "Shape":
            self.emit(f"{out} = torch.tensor({x}.shape, dtype=torch.int64)")
        elif op == "Reshape":
            self.emit(f"{out} = _reshape({x}, _ints({ins[1]}), {bool(attrs.get('allowzero', 0))})")
        elif op == "Transpose":
            perm = attrs.get("perm")
            self.emit(f"{out} = {x}.permute({list(perm)})" if perm is not None else
                      f"{out} = {x}.permute(list(range({x}.dim() - 1, -1, -1)))")
        elif op == "Unsqueeze":
            self.emit(f"{out} = _unsqueeze({x}, {ints(1, 'axes')})")
        elif op == "Squeeze":
            self.emit(f"{out} = _squeeze({x}, {ints(1, 'axes') or '[]'})")
        elif op == "Concat":
            self.emit(f"{out} = torch.cat([{', '.join(ins)}], {int(attrs['axis'])})")
        elif op == "Slice":
            axes = f"_ints({ins[3]})" if len(ins) > 3 and ins[3] else f"list(range(len(_ints({ins[1]}))))"
            steps = f"_ints({ins[4]})" if len(ins) > 4 and ins[4] else f"[1] * len(_ints({ins[1]}))"
            self.emit(f"{out} = _slice({x}, _ints({ins[1]}), _ints({ins[2]}), {axes}, {steps})")
        elif op == "Gather":
            self.emit(f"{out} = _gather({x}, {ins[1]}, {int(attrs.get('axis', 0))})")
        elif op == "Expand":
            self.emit(f"{out} = _expand({x}, _ints({ins[1]}))")
        elif op == "ConstantOfShape":
            value = attrs.get("value", numpy.zeros(1, numpy.float32))
            dtype = {numpy.dtype("float32"): "torch.float32", numpy.dtype("int64"): "torch.int64",
                     numpy.dtype("int32"): "torch.int32", numpy.dtype("bool"): "torch.bool",
                     numpy.dtype("float64"): "torch.float64"}[value.dtype]
            self.emit(f"{out} = torch.full(_ints({x}), {value.reshape(-1)[0].item()!r}, dtype={dtype})")
        elif op == "Range":
            self.emit(f"{out} = torch.arange({ins[0]}.item(), {ins[1]}.item(), {ins[2]}.item()).to({ins[0]}.dtype)")
        elif op == "Flatten":
            self.emit(f"{out} = _flatten({x}, {int(attrs.get('axis', 1))})")
        elif op == "Split":
            axis = int(attrs.get("axis", 0))
            sizes = ints(1, "split")
            if sizes is None:
                sizes = f"[{x}.shape[{axis}] // {len(outs)}] * {len(outs)}"
            self.emit(f"parts = torch.split({x}, {sizes}, {axis})")
            for index, name in enumerate(outs):
                self.emit(f"{name} = parts[{index}]")
        elif op == "Tile":
            self.emit(f"{out} = {x}.repeat(_ints({ins[1]}))")
        elif op == "Where":
            self.emit(f"{out} = torch.where({ins[0]}, {ins[1]}, {ins[2]})")
        elif op in ("Max", "Min"):
            function = "torch.maximum" if op == "Max" else "torch.minimum"
            expression = ins[0]
            for other in ins[1:]:
                expression = f"{function}({expression}, {other})"
            self.emit(f"{out} = {expression}")
        elif op == "Clip":
            expression = x
            low = ins[1] if len(ins) > 1 and ins[1] else (repr(float(attrs["min"])) if "min" in attrs else None)
            high = ins[2] if len(ins) > 2 and ins[2] else (repr(float(attrs["max"])) if "max" in attrs else None)
            if low is not None:
                expression = (f"torch.maximum({expression}, {low})" if low.startswith(("v", "self"))
                              else f"torch.clamp({expression}, min={low})")
            if high is not None:
                expression = (f"torch.minimum({expression}, {high})" if high.startswith(("v", "self"))
                              else f"torch.clamp({expression}, max={high})")
            self.emit(f"{out} = {expression}")
        elif op == "LeakyRelu":
            self.emit(f"{out} = functional.leaky_relu({x}, {float(attrs.get('alpha', 0.01))!r})")
        elif op == "MatMul":
            self.emit(f"{out} = torch.matmul({ins[0]}, {ins[1]})")
        elif op == "Gemm":
            bias = ins[2] if len(ins) > 2 and ins[2] else "None"
            self.emit(f"{out} = _gemm({ins[0]}, {ins[1]}, {bias}, {float(attrs.get('alpha', 1.0))!r}, "
                      f"{float(attrs.get('beta', 1.0))!r}, {bool(attrs.get('transA', 0))}, "
                      f"{bool(attrs.get('transB', 0))})")
        elif op == "Conv":
            pads = [int(p) for p in attrs.get("pads", [0, 0])]
            if len(pads) != 2 or attrs.get("auto_pad", "NOTSET") not in ("NOTSET", ""):
                raise UnsupportedModel("the graph has a convolution that is not one-dimensional with explicit pads")
            bias = ins[2] if len(ins) > 2 and ins[2] else "None"
            self.emit(f"{out} = functional.conv1d(functional.pad({x}, {pads}), {ins[1]}, {bias}, "
                      f"{int(attrs.get('strides', [1])[0])}, 0, {int(attrs.get('dilations', [1])[0])}, "
                      f"{int(attrs.get('group', 1))})")
        elif op == "ConvTranspose":
            pads = [int(p) for p in attrs.get("pads", [0, 0])]
            if (len(pads) != 2 or int(attrs.get("group", 1)) != 1 or any(attrs.get("output_padding", [0]))
                    or any(int(d) != 1 for d in attrs.get("dilations", [1]))):
                raise UnsupportedModel("the graph has a transposed convolution that is not one-dimensional, "
                                       "ungrouped and undilated")
            bias = ins[2] if len(ins) > 2 and ins[2] else "None"
            self.emit(f"{out} = functional.conv_transpose1d({x}, {ins[1]}, {bias}, "
                      f"{int(attrs.get('strides', [1])[0])})")
            self.emit(f"{out} = {out}[:, :, {pads[0]}:{out}.shape[2] - {pads[1]}]")
        elif op == "Softmax":
            axis = int(attrs.get("axis", -1 if self.version >= 13 else 1))
            self.emit(f"{out} = torch.softmax({x}, {axis})" if self.version >= 13 else
                      f"{out} = _softmax_flat({x}, {axis})")
        elif op in ("ReduceMean", "ReduceSum", "ReduceMax"):
            axes = ints(1, "axes") or "[]"
            keep = bool(attrs.get("keepdims", 1))
            function = {"ReduceMean": "torch.mean", "ReduceSum": "torch.sum", "ReduceMax": "torch.amax"}[op]
            self.emit(f"{out} = {function}({x}, _reduce_dims({x}, {axes}), {keep})")
        elif op == "LayerNormalization":
            axis = int(attrs.get("axis", -1))
            bias = ins[2] if len(ins) > 2 and ins[2] else "None"
            self.emit(f"{out} = functional.layer_norm({x}, {x}.shape[{axis} % {x}.dim():], {ins[1]}, {bias}, "
                      f"{float(attrs.get('epsilon', 1e-5))!r})")
        elif op == "CumSum":
            if attrs.get("exclusive", 0) or attrs.get("reverse", 0):
                raise UnsupportedModel("the graph has a cumulative sum with exclusive or reverse set")
            self.emit(f"{out} = torch.cumsum({x}, int({ins[1]}.item()))")
        elif op == "Pad":
            pads = ints(1, "pads")
            mode = attrs.get("mode", "constant")
            value = f"float({ins[2]}.item())" if len(ins) > 2 and ins[2] else repr(float(attrs.get("value", 0.0)))
            if mode not in ("constant", "reflect", "edge"):
                raise UnsupportedModel(f"the graph pads in the mode {mode}")
            mode = {"constant": "constant", "reflect": "reflect", "edge": "replicate"}[mode]
            self.emit(f"{out} = _pad({x}, {pads}, {mode!r}, {value})")
        else:  # check_operators refused it already
            raise AssertionError(op)


def module_source(model, stage: Stage) -> (str, Dict[str, torch.Tensor]):
    """The Python source of a module computing `model`'s graph behind `stage`'s names, and the
    buffers its constructor takes."""
    graph = model.graph
    check_operators(graph.node, "the graph")
    writer = _Writer(model)
    declared = {i.name: i.type.tensor_type.elem_type for i in graph.input}
    for name, elem_type in declared.items():
        if name in writer.names:  # an initializer listed as an input keeps its value
            continue
        if name not in stage.inputs:
            raise UnsupportedModel(f"the graph has the input '{name}', which the engine does not send")
        wanted = stage.inputs[name]
        variable = writer.define(name)
        cast = TORCH_TYPES.get(elem_type)
        if cast is None:
            raise UnsupportedModel(f"the graph's input '{name}' has an element type the engine does not send")
        writer.emit(f"{variable} = inputs[{wanted.feature!r}].to({cast})")
        if wanted.non_negative:
            writer.emit(f"{variable} = torch.clamp({variable}, min=0)")
    for node in graph.node:
        writer.node(node)
    results = ", ".join(f"{stage.outputs.get(o.name, o.name)!r}: {writer.value(o.name)}" for o in graph.output)
    writer.emit(f"return {{{results}}}")
    body = "\n".join(writer.lines)
    source = (_HELPERS + "\n\nclass Graph(torch.nn.Module):\n"
              "    def __init__(self, buffers: Dict[str, Tensor]) -> None:\n"
              "        super().__init__()\n"
              "        for name, value in buffers.items():\n"
              "            self.register_buffer(name, value)\n\n"
              "    def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:\n" + body + "\n")
    return source, writer.buffers


def translate(model, stage: Stage, name: str) -> torch.jit.ScriptModule:
    """`model`'s graph as a scripted module taking and returning `stage`'s feature names."""
    source, buffers = module_source(model, stage)
    folder = tempfile.mkdtemp(prefix="onnx-graph-")
    try:
        stem = re.sub(r"\W", "_", name)
        path = os.path.join(folder, stem + ".py")
        with open(path, "w", encoding="utf-8") as out:
            out.write(source)
        # Loaded from a file rather than exec'd from a string: the scripting compiler reads
        # the methods' source back from where they were defined.
        loader = importlib.machinery.SourceFileLoader("onnx_graph_" + stem, path)
        module = types.ModuleType(loader.name)
        module.__file__ = path
        loader.exec_module(module)
        try:
            return torch.jit.script(module.Graph(buffers).eval())
        except RuntimeError as failure:
            raise UnsupportedModel(f"the {name} graph could not be compiled: {str(failure).splitlines()[0]}") from None
    finally:
        shutil.rmtree(folder, ignore_errors=True)
