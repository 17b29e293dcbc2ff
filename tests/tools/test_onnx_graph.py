"""The ONNX translation against the NumPy evaluation, operator by operator: a table of small
graphs, each run through both on the same random inputs, including the forms older opsets
write (axes as attributes, the flattening softmax) and the edges of slicing and gathering.
Also what neither handles is refused in one line."""
from __future__ import annotations

import unittest

import numpy
import torch

from model_convert.errors import UnsupportedModel
from model_convert.onnx_graph import evaluate
from model_convert.onnx_graph.translate import Stage, StageInput, translate

onnx = __import__("onnx")
from onnx import TensorProto, helper, numpy_helper  # noqa: E402


def graph(nodes, inputs, initializers=None, opset=13, outputs=("y",)):
    """A model with float inputs of the given shapes (name -> shape) and float outputs."""
    values = [helper.make_tensor_value_info(name, TensorProto.FLOAT, shape) for name, shape in inputs.items()]
    results = [helper.make_tensor_value_info(name, TensorProto.FLOAT, None) for name in outputs]
    tensors = [numpy_helper.from_array(numpy.asarray(v), k) for k, v in (initializers or {}).items()]
    return helper.make_model(helper.make_graph(nodes, "g", values, results, tensors),
                             opset_imports=[helper.make_opsetid("", opset)])


def i64(*values):
    return numpy.array(values, numpy.int64)


n = helper.make_node
R = numpy.random.default_rng(0)
W = R.standard_normal((4, 6, 3)).astype(numpy.float32)

CASES = {
    "arithmetic": graph([n("Mul", ["x", "x"], ["a"]), n("Sub", ["a", "x"], ["b"]), n("Div", ["b", "two"], ["c"]),
                         n("Pow", ["c", "two"], ["d"]), n("Sqrt", ["d"], ["e"]), n("Erf", ["e"], ["f"]),
                         n("Softplus", ["f"], ["y"])],
                        {"x": [2, 5]}, {"two": numpy.float32(2)}),
    "comparisons and where": graph([n("Less", ["x", "zero"], ["neg"]), n("Not", ["neg"], ["pos"]),
                                    n("Neg", ["x"], ["m"]), n("Where", ["pos", "x", "m"], ["a"]),
                                    n("Max", ["a", "x"], ["b"]), n("Clip", ["b", "zero", "one"], ["y"])],
                                   {"x": [3, 4]}, {"zero": numpy.float32(0), "one": numpy.float32(1)}),
    "clip with attributes (opset 6)": graph([n("Clip", ["x"], ["y"], min=-0.5, max=0.5)], {"x": [3, 4]}, opset=6),
    "reshape, transpose and shapes": graph(
        [n("Shape", ["x"], ["s"]), n("Gather", ["s", "minus1"], ["last"]), n("Concat", ["last", "minus1i"], ["shape"], axis=0),
         n("Transpose", ["x"], ["t"], perm=[0, 2, 1]), n("Reshape", ["t", "shape"], ["y"])],
        {"x": [2, 3, 4]}, {"minus1": i64(-1), "minus1i": i64(-1)}),
    "reshape keeps a zero's dimension": graph([n("Reshape", ["x", "shape"], ["y"])], {"x": [2, 3, 4]},
                                              {"shape": i64(0, -1)}),
    "slices with negative steps and ends": graph(
        [n("Slice", ["x", "starts", "ends", "axes", "steps"], ["a"]), n("Slice", ["a", "s2", "e2"], ["y"])],
        {"x": [5, 6]}, {"starts": i64(-1, 1), "ends": i64(-100, 100), "axes": i64(0, 1), "steps": i64(-2, 2),
                        "s2": i64(1), "e2": i64(-1)}),
    "gather with negative and matrix indices": graph(
        [n("Gather", ["x", "rows"], ["y"], axis=1)], {"x": [3, 5]}, {"rows": numpy.array([[0, -1], [2, 3]], numpy.int64)}),
    "unsqueeze and squeeze from inputs": graph(
        [n("Unsqueeze", ["x", "axes"], ["a"]), n("ReduceSum", ["a", "sum_axes"], ["b"], keepdims=1),
         n("Squeeze", ["b", "axes"], ["y"])], {"x": [3, 4]}, {"axes": i64(0, -1), "sum_axes": i64(2)}),
    "unsqueeze and reductions with attributes (opset 11)": graph(
        [n("Unsqueeze", ["x"], ["a"], axes=[1]), n("ReduceMean", ["a"], ["b"], axes=[2], keepdims=0),
         n("ReduceMax", ["b"], ["c"], axes=[1], keepdims=1), n("Squeeze", ["c"], ["y"], axes=[1])],
        {"x": [3, 4]}, opset=11),
    "softmax of the last axis and the flattening form": graph(
        [n("Softmax", ["x"], ["a"], axis=-1), n("Softmax", ["x"], ["b"], axis=1), n("Add", ["a", "b"], ["y"])],
        {"x": [2, 3, 4]}, opset=11),
    "split, concat, tile and expand": graph(
        [n("Split", ["x", "sizes"], ["a", "b"], axis=1), n("Concat", ["b", "a"], ["c"], axis=1),
         n("Tile", ["c", "reps"], ["d"]), n("Expand", ["bias", "dshape"], ["e"]), n("Add", ["d", "e"], ["y"])],
        {"x": [2, 5]}, {"sizes": i64(2, 3), "reps": i64(1, 2), "bias": numpy.ones((1, 10), numpy.float32),
                        "dshape": i64(2, 10)}),
    "constant of shape, range and cumulative sum": graph(
        [n("ConstantOfShape", ["shape"], ["ones"], value=numpy_helper.from_array(numpy.array([1.5], numpy.float32))),
         n("Range", ["start", "limit", "delta"], ["r"]), n("Cast", ["r"], ["rf"], to=1), n("Add", ["ones", "rf"], ["a"]),
         n("CumSum", ["a", "axis"], ["b"]), n("Add", ["b", "x"], ["y"])],
        {"x": [4]}, {"shape": i64(4), "start": numpy.int64(0), "limit": numpy.int64(8), "delta": numpy.int64(2),
                     "axis": numpy.int64(0)}),
    "matrix products": graph(
        [n("MatMul", ["x", "w"], ["a"]), n("Gemm", ["a", "w2", "b"], ["c"], transB=1, alpha=0.5, beta=2.0),
         n("Tanh", ["c"], ["y"])],
        {"x": [3, 4]}, {"w": R.standard_normal((4, 5)).astype(numpy.float32),
                        "w2": R.standard_normal((6, 5)).astype(numpy.float32),
                        "b": R.standard_normal(6).astype(numpy.float32)}),
    "grouped, dilated and strided convolutions": graph(
        [n("Conv", ["x", "w", "b"], ["a"], kernel_shape=[3], pads=[2, 1], dilations=[2], group=2),
         n("Conv", ["a", "w2"], ["y"], kernel_shape=[3], strides=[2], pads=[1, 1])],
        {"x": [1, 6, 11]}, {"w": R.standard_normal((4, 3, 3)).astype(numpy.float32),
                            "b": R.standard_normal(4).astype(numpy.float32), "w2": W[:, :4]}),
    "transposed convolution with padding": graph(
        [n("ConvTranspose", ["x", "w", "b"], ["y"], kernel_shape=[4], strides=[2], pads=[1, 1])],
        {"x": [1, 3, 7]}, {"w": R.standard_normal((3, 2, 4)).astype(numpy.float32),
                           "b": R.standard_normal(2).astype(numpy.float32)}),
    "padding modes and layer normalization": graph(
        [n("Pad", ["x", "pads"], ["a"], mode="reflect"), n("Pad", ["a", "pads"], ["b"], mode="edge"),
         n("Pad", ["b", "pads", "value"], ["c"]),
         n("LayerNormalization", ["c", "scale", "shift"], ["d"], axis=-1, epsilon=1e-5),
         n("LeakyRelu", ["d"], ["y"], alpha=0.2)],
        {"x": [1, 2, 6]}, {"pads": i64(0, 0, 2, 0, 0, 1), "value": numpy.float32(0.5),
                           "scale": R.standard_normal(15).astype(numpy.float32),
                           "shift": R.standard_normal(15).astype(numpy.float32)}, opset=17),
    "integer division truncates": graph(
        [n("Cast", ["x"], ["i"], to=7), n("Div", ["i", "three"], ["q"]), n("Mod", ["i", "three"], ["r"], fmod=1),
         n("Add", ["q", "r"], ["s"]), n("Cast", ["s"], ["y"], to=1)],
        {"x": [6]}, {"three": numpy.int64(3)}),
}


def feeds(model):
    values = {}
    for value in model.graph.input:
        shape = [d.dim_value for d in value.type.tensor_type.shape.dim]
        values[value.name] = (R.standard_normal(shape) * 3).astype(numpy.float32)
    return values


class TranslationTest(unittest.TestCase):
    def test_every_case_matches_the_evaluation(self):
        for name, model in CASES.items():
            with self.subTest(name):
                inputs = feeds(model)
                expected = evaluate.run(model, inputs)["y"]
                module = translate(model, Stage({k: StageInput(k) for k in inputs}, {"y": "out"}), "case")
                with torch.no_grad():
                    actual = module({k: torch.from_numpy(v) for k, v in inputs.items()})["out"].numpy()
                self.assertEqual(actual.shape, expected.shape)
                numpy.testing.assert_allclose(actual, expected, rtol=1e-4, atol=1e-5)

    def test_inputs_are_cast_and_raised_to_zero_where_the_stage_says(self):
        model = graph([n("Gather", ["table", "ids"], ["y"])], {}, {"table": numpy.arange(12, dtype=numpy.float32).reshape(4, 3)})
        model.graph.input.append(helper.make_tensor_value_info("ids", TensorProto.INT64, [1, 3]))
        module = translate(model, Stage({"ids": StageInput("text_ids", non_negative=True)}), "ids")
        out = module({"text_ids": torch.tensor([[2, -1, 3]], dtype=torch.int32)})["y"]
        self.assertEqual(out[0, 1].tolist(), [0.0, 1.0, 2.0])  # -1 reads row 0, not the last row
        self.assertEqual(out[0, 2].tolist(), [9.0, 10.0, 11.0])

    def test_unknown_operators_and_inputs_are_refused_in_one_line(self):
        refused = {
            "an operator outside the table": graph([n("Einsum", ["x", "x"], ["y"], equation="ij,ij->ij")], {"x": [2, 2]}),
            "a two-dimensional convolution": graph([n("Conv", ["x", "w"], ["y"], kernel_shape=[1, 1], pads=[0, 0, 0, 0])],
                                                   {"x": [1, 1, 2, 2]}, {"w": numpy.ones((1, 1, 1, 1), numpy.float32)}),
        }
        for name, model in refused.items():
            with self.subTest(name), self.assertRaises(UnsupportedModel) as caught:
                translate(model, Stage({"x": StageInput("x")}), "case")
            self.assertNotIn("\n", str(caught.exception))
        with self.assertRaisesRegex(UnsupportedModel, "input 'x', which the engine does not send"):
            translate(CASES["arithmetic"], Stage({}), "case")


if __name__ == "__main__":
    unittest.main()
