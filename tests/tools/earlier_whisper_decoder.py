"""The text decoder as the converter wrote it before windows had a state of their own: a
model that keeps the cross-attention keys and values of the encoder outputs it saw last
(found again by equal content), one call at a time. Sets written then must keep working;
the tests and the benchmark write one from the same weights."""
import dataclasses
from typing import Dict, List, Tuple

import torch
from torch import Tensor

from model_convert.contract import COMPILED_MODEL
from model_convert.folder import Description
from model_convert.whisper.networks import TextDecoder

# As many windows as the earlier converter kept for the base shape.
MEMO_ENTRIES = 4


class MemoTextDecoder(TextDecoder):
    """Finds the window's keys and values in its memo of recent encoder outputs, most
    recent first, and computes them when none is equal."""

    # (encoder output, keys, values)
    memo: List[Tuple[Tensor, Tensor, Tensor]]

    def lookup(self, embeds: Tensor) -> List[Tensor]:
        for i in range(len(self.memo)):
            entry = self.memo[i]
            seen = entry[0]
            if seen.dtype == embeds.dtype and seen.size() == embeds.size() and torch.equal(seen, embeds):
                if i > 0:
                    self.remember(entry, i)
                return [entry[1], entry[2]]
        cross = self.cross_keys_values(embeds)
        self.remember((embeds.clone(), cross[0], cross[1]), self.memo_entries - 1)
        return cross

    def remember(self, entry: Tuple[Tensor, Tensor, Tensor], drop: int) -> None:
        self.memo = [entry] + self.memo[:drop] + self.memo[drop + 1:]

    def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:  # type: ignore[override]
        cross = self.lookup(inputs["encoder_output_embeds"])
        return self.step(inputs, cross[0], cross[1])


def with_memo(decoder: TextDecoder) -> TextDecoder:
    """The converted decoder turned into the earlier form, in place."""
    decoder.__class__ = MemoTextDecoder
    decoder.memo = []
    decoder.memo_entries = MEMO_ENTRIES
    return decoder


def memo_description(description: Description) -> Description:
    """The decoder's description as the earlier converter wrote it: no state, and the
    metadata telling the loader to run one call at a time."""
    metadata = dict(description.metadata, **{COMPILED_MODEL.keepsStateKey: COMPILED_MODEL.keepsStateValue})
    return dataclasses.replace(description, states=[], metadata=metadata)
