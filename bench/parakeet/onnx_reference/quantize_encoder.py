"""Writes the int8 form of the exported float32 encoder (export_encoder.py), for timing it under
ONNX Runtime beside our int8 encoder: every product by a weight matrix (the converter's linear
layers) becomes the graph ONNX Runtime's dynamic quantization writes, which its optimizer fuses
into one int8 product: the input quantized on the fly (DynamicQuantizeLinear, unsigned 8-bit
with a zero point), an int8 product (MatMulInteger) and its scale (Cast, Mul). The weights are
quantized as the converter quantizes them (torch's dynamic quantization: one symmetric scale per
matrix, the largest magnitude over 127.5); convolutions, normalizations and biases stay float32,
as in our int8 set. Writes FOLDER_OUT/encoder.onnx (weights as external files) and copies the
window beside it.

    quantize_encoder.py FLOAT_FOLDER FOLDER_OUT
"""
import os
import shutil
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper


def quantized(weight: np.ndarray):
    """The int8 matrix and its scale: round-to-nearest of weight / scale, clamped to int8."""
    scale = max(float(np.abs(weight).max()) / 127.5, np.finfo(np.float32).tiny)
    return np.clip(np.rint(weight / scale), -128, 127).astype(np.int8), np.float32(scale)


def main(source: str, target: str) -> None:
    model = onnx.load(os.path.join(source, "encoder.onnx"))
    graph = model.graph
    weights = {tensor.name: tensor for tensor in graph.initializer}
    nodes, replaced, dropped = [], 0, set()
    for node in graph.node:
        matrix = weights.get(node.input[1]) if node.op_type == "MatMul" else None
        if matrix is None or len(matrix.dims) != 2:
            nodes.append(node)
            continue
        name = node.name or node.output[0]
        values, scale = quantized(numpy_helper.to_array(matrix))
        graph.initializer.extend([
            numpy_helper.from_array(values, f"{name}_weight_int8"),
            numpy_helper.from_array(np.array(scale, np.float32), f"{name}_weight_scale"),
            numpy_helper.from_array(np.array(0, np.int8), f"{name}_weight_zero"),
        ])
        dropped.add(matrix.name)
        x = node.input[0]
        nodes += [
            helper.make_node("DynamicQuantizeLinear", [x], [f"{name}_x", f"{name}_x_scale", f"{name}_x_zero"],
                             name=f"{name}_quantize"),
            helper.make_node("MatMulInteger", [f"{name}_x", f"{name}_weight_int8", f"{name}_x_zero",
                                               f"{name}_weight_zero"], [f"{name}_sums"], name=f"{name}_int8"),
            helper.make_node("Mul", [f"{name}_x_scale", f"{name}_weight_scale"], [f"{name}_scale"],
                             name=f"{name}_scales"),
            helper.make_node("Cast", [f"{name}_sums"], [f"{name}_float"], to=TensorProto.FLOAT,
                             name=f"{name}_cast"),
            helper.make_node("Mul", [f"{name}_float", f"{name}_scale"], [node.output[0]], name=f"{name}_scaled"),
        ]
        replaced += 1
    kept = [tensor for tensor in graph.initializer if tensor.name not in dropped]
    del graph.initializer[:]
    graph.initializer.extend(kept)
    del graph.node[:]
    graph.node.extend(nodes)
    os.makedirs(target, exist_ok=True)
    onnx.save(model, os.path.join(target, "encoder.onnx"), save_as_external_data=True,
              all_tensors_to_one_file=True, location="encoder.weights")
    for name in ("mel.bin", "mel.json"):
        shutil.copyfile(os.path.join(source, name), os.path.join(target, name))
    print(f"{replaced} products in int8")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: quantize_encoder.py FLOAT_FOLDER FOLDER_OUT")
    main(sys.argv[1], sys.argv[2])
