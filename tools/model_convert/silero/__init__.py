"""The Silero voice-activity network: its published ONNX graph read into plain PyTorch."""
