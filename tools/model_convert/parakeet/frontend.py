"""Parakeet's front end is the log-mel Preprocessor every NVIDIA family shares
(nemo/frontend.py); its names stay importable from here."""
from model_convert.nemo.frontend import (  # noqa: F401  (re-exported)
    FRAMINGS, NORMALIZE_EPS, Preprocessor, build_preprocessor)

__all__ = ["FRAMINGS", "NORMALIZE_EPS", "Preprocessor", "build_preprocessor"]
