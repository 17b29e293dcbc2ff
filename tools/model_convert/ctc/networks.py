"""The two networks of a CTC keyword set, around the Parakeet front end and encoder: the mel
spectrogram of one fixed window of audio, and the encoder with its CTC head."""
from __future__ import annotations

from typing import Dict

import torch
from torch import Tensor, nn

from model_convert.ctc.head import CtcLogits


class MelSpectrogram(nn.Module):
    """"audio" [1, window] and "audio_length" [1] into "melspectrogram_features" [1, bands,
    frames] and "mel_length" [1]. TorchScript reads no module globals, so the feature names
    are spelled out here; the tests hold them to the contract."""

    def __init__(self, preprocessor: nn.Module) -> None:
        super().__init__()
        self.preprocessor = preprocessor

    def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
        audio = inputs["audio"].float().reshape(1, -1)
        out = self.preprocessor({"audio_signal": audio, "audio_length": inputs["audio_length"]})
        return {"melspectrogram_features": out["mel"], "mel_length": out["mel_length"]}


class AudioEncoder(nn.Module):
    """Mel features into raw CTC logits "ctc_head_raw_output" [1, frames, classes]."""

    def __init__(self, encoder: nn.Module, head: CtcLogits) -> None:
        super().__init__()
        self.encoder = encoder
        self.head = head

    @torch.jit.export
    def prepare_constants(self) -> None:
        self.encoder.prepare_constants()

    def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
        encoded = self.encoder({"mel": inputs["melspectrogram_features"], "mel_length": inputs["mel_length"]})
        return {"ctc_head_raw_output": self.head(encoded["encoder"])}
