"""Supertonic: the publisher's four ONNX graphs translated into the engine's stages."""
