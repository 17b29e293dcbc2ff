"""Parakeet's encoder is the FastConformer every NVIDIA family shares (nemo/fastconformer.py);
its names stay importable from here."""
from model_convert.nemo.fastconformer import (  # noqa: F401  (re-exported)
    BATCH_NORM_EPS, LAYER_NORM_EPS, LONGEST_WINDOW_MEL_FRAMES, ConformerLayer, ConvModule, Encoder, FeedForward,
    RelPositionAttention, Subsampling, _keep_valid, _strided, build_encoder, longest_window_frames,
    project_positions_per_call, quantize_encoder, relative_positions)

__all__ = ["BATCH_NORM_EPS", "LAYER_NORM_EPS", "LONGEST_WINDOW_MEL_FRAMES", "ConformerLayer", "ConvModule", "Encoder",
           "FeedForward", "RelPositionAttention", "Subsampling", "_keep_valid", "_strided", "build_encoder",
           "longest_window_frames", "project_positions_per_call", "quantize_encoder", "relative_positions"]
