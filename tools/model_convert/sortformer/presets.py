"""The folders a Sortformer checkpoint becomes: one per streaming preset of the diarizer (the
preset's geometry fixes the model's input shapes and goes into its metadata) and, for v2.1,
the full-context model of the offline diarizer. The geometry is the diarizer's own presets',
not the values the checkpoint was trained with."""
from __future__ import annotations

from dataclasses import dataclass
from typing import Dict, List

from model_convert.contract import SORTFORMER

# Mel frames per subsampled frame, speaker slots and embedding width: the diarizer's constants.
SUBSAMPLING = 8
SPEAKERS = 4
EMBEDDING = 512
MEL_BANDS = 128
# The offline diarizer's window: 3072 mel frames, 384 output frames.
OFFLINE_MEL_FRAMES = 3072


@dataclass(frozen=True)
class Preset:
    model: str  # the folder's base name
    chunk_len: int
    left_context: int
    right_context: int
    fifo_len: int
    spkcache_len: int

    @property
    def chunk_mel_frames(self) -> int:
        return (self.chunk_len + self.left_context + self.right_context) * SUBSAMPLING

    @property
    def longest_sequence(self) -> int:
        """The most subsampled frames one step hands the layers: cache, FIFO and chunk."""
        return self.spkcache_len + self.fifo_len + self.chunk_len + self.left_context + self.right_context


_MODELS = SORTFORMER.models
PRESETS: Dict[str, List[Preset]] = {
    SORTFORMER.v2Version: [
        Preset(_MODELS.fastV2, 6, 1, 7, 40, 188),
        Preset(_MODELS.balancedV2, 6, 1, 7, 188, 188),
        Preset(_MODELS.highContextV2, 340, 1, 40, 40, 188),
    ],
    SORTFORMER.v21Version: [
        Preset(_MODELS.fastV2_1, 6, 1, 7, 40, 188),
        Preset(_MODELS.balancedV2_1, 6, 1, 7, 188, 188),
        Preset(_MODELS.highContextV2_1, 340, 1, 40, 40, 188),
        Preset(_MODELS.efficientV2_1, 25, 1, 7, 40, 188),
    ],
}
# The offline diarizer's model exists for v2.1 only.
OFFLINE_MODELS: Dict[str, str] = {SORTFORMER.v21Version: _MODELS.offlineV2_1}
