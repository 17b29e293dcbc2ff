"""The compiled models the two diarizers load, each a dictionary of named arrays in and out:
the offline segmentation, filter bank, embedding and PLDA projection, and the online
segmentation and embedding (filter bank inside)."""
from __future__ import annotations

from typing import Dict

import torch

from model_convert.attributes import bind_attributes
from model_convert.contract import DIARIZER
from model_convert.diarizer.embedding import ResNetEmbedding
from model_convert.diarizer.plda import PldaRho
from model_convert.diarizer.segmentation import Segmentation
from model_convert.kaldi_fbank import HAMMING, KaldiFbank

NAMES = DIARIZER.features
# The publisher feeds its filter bank 16-bit sample values; callers give samples in ±1.
SAMPLE_SCALE = 32768.0


class SegmentationStage(torch.nn.Module):
    """audio [windows, 1, 160000] into segments [windows, 589, 7]."""

    def __init__(self, network: Segmentation) -> None:
        super().__init__()
        self.network = network
        bind_attributes(self, NAMES, audio="audio", segments="segments")

    def forward(self, inputs: Dict[str, torch.Tensor]) -> Dict[str, torch.Tensor]:
        audio = inputs[self.audio].to(torch.float32)
        return {self.segments: self.network(audio.reshape(audio.size(0), 1, audio.size(-1)))}


class FbankStage(torch.nn.Module):
    """audio [1, 1, samples] (±1) into fbank_features [1, 80, frames], mel-major."""

    def __init__(self) -> None:
        super().__init__()
        self.fbank = KaldiFbank(HAMMING, scale=SAMPLE_SCALE)
        bind_attributes(self, NAMES, audio="audio", features="fbank")

    def forward(self, inputs: Dict[str, torch.Tensor]) -> Dict[str, torch.Tensor]:
        audio = inputs[self.audio].to(torch.float32)
        return {self.features: self.fbank(audio.reshape(audio.size(0), -1)).transpose(1, 2)}


class EmbeddingStage(torch.nn.Module):
    """fbank_features [rows, 80, frames] and weights [rows, 589] into embedding [rows, 256]."""

    def __init__(self, network: ResNetEmbedding) -> None:
        super().__init__()
        self.network = network
        bind_attributes(self, NAMES, features="fbank", weights="weights", embedding="embedding")

    def forward(self, inputs: Dict[str, torch.Tensor]) -> Dict[str, torch.Tensor]:
        features = inputs[self.features].to(torch.float32).transpose(1, 2)
        return {self.embedding: self.network(features, inputs[self.weights].to(torch.float32))}


class PldaRhoStage(torch.nn.Module):
    """embeddings [n, 256] into rho [n, 128]."""

    def __init__(self, projection: PldaRho) -> None:
        super().__init__()
        self.projection = projection
        bind_attributes(self, NAMES, embeddings="embeddings", rho="rho")

    def forward(self, inputs: Dict[str, torch.Tensor]) -> Dict[str, torch.Tensor]:
        return {self.rho: self.projection(inputs[self.embeddings].to(torch.float32))}


class OnlineEmbeddingStage(torch.nn.Module):
    """waveform [rows, 160000] (±1) and mask [rows, 589] into embedding [rows, 256]: the filter
    bank and the embedding in one. A row whose mask is all zero pools nothing, so its embedding
    is the last layer's bias whatever its audio; the network runs only on the other rows."""

    def __init__(self, network: ResNetEmbedding) -> None:
        super().__init__()
        self.fbank = KaldiFbank(HAMMING, scale=SAMPLE_SCALE)
        self.network = network
        bind_attributes(self, NAMES, waveform="waveform", mask="mask", embedding="embedding")

    def forward(self, inputs: Dict[str, torch.Tensor]) -> Dict[str, torch.Tensor]:
        waveform = inputs[self.waveform].to(torch.float32)
        mask = inputs[self.mask].to(torch.float32)
        rows = waveform.size(0)
        active = torch.nonzero(mask.abs().sum(dim=1) > 0).flatten()
        bias = self.network.seg_1.bias
        embedding = bias.unsqueeze(0).expand(rows, bias.size(0)).clone()
        if active.numel() > 0:
            features = self.fbank(waveform.index_select(0, active))
            embedding = embedding.index_copy(0, active, self.network(features, mask.index_select(0, active)))
        return {self.embedding: embedding}
