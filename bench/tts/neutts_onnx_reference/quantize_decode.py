"""Writes the int8 form of the exported decode step (export_decode.py) with ONNX Runtime's own
dynamic quantization: every product by a weight matrix in int8 (one scale per output column),
its input quantized on the fly to unsigned 8-bit levels over its own range; the rest stays
float32, as in our int8 step.

    quantize_decode.py FLOAT_FOLDER FOLDER_OUT
"""
import os
import sys

from onnxruntime.quantization import QuantType, quantize_dynamic


def main(source: str, target: str) -> None:
    os.makedirs(target, exist_ok=True)
    quantize_dynamic(os.path.join(source, "decode.onnx"), os.path.join(target, "decode.onnx"),
                     weight_type=QuantType.QInt8, per_channel=True, op_types_to_quantize=["MatMul"],
                     use_external_data_format=True)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: quantize_decode.py FLOAT_FOLDER FOLDER_OUT")
    main(sys.argv[1], sys.argv[2])
