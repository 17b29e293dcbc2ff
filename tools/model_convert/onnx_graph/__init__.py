"""Published ONNX graphs read without running their code: a NumPy evaluation of a graph and its
translation into a scripted PyTorch module, for the operators listed in `operators.SUPPORTED`."""
