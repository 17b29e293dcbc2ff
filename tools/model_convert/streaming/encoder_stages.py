"""The encoder as each recognizer calls it: its feature names and its cache layout.

The forward() methods spell the feature names out, as TorchScript reads no module globals;
the descriptions come from the contract, and the tests hold the two to each other. The
lengths the recognizers pass ("audio_length", "mel_length") are part of the call but every
frame given is valid: a stream's last chunk comes at its true length, as the publisher runs
it, so the chunk's length says nothing of where it lies in the stream. A stream's first
chunk is the one the caches have seen nothing before."""
from __future__ import annotations

from typing import Dict

import torch
from torch import Tensor, nn

from model_convert.streaming.encoder import CacheAwareEncoder


class EouStreamingEncoder(nn.Module):
    """The end-of-utterance recognizer's encoder: the pre-encode frames come apart
    ("pre_cache", handed back as "new_pre_cache"); caches in the publisher's layout
    [layers, 1, ...]."""

    def __init__(self, core: CacheAwareEncoder) -> None:
        super().__init__()
        self.core = core

    def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
        audio = inputs["audio_signal"].float()
        pre_cache = inputs["pre_cache"].float()
        cache_len = inputs["cache_last_channel_len"]
        preceded = bool((cache_len > 0).all())
        mel = torch.cat([pre_cache, audio], dim=2) if preceded else audio
        encoded, channel, time, filled = self.core.step(mel, inputs["cache_last_channel"].float(),
                                                        inputs["cache_last_time"].float(), cache_len, preceded)
        # The last frames before the next chunk, zeros before a stream's start.
        following = torch.cat([pre_cache, audio], dim=2)
        return {"encoded_output": encoded,
                "new_pre_cache": following[:, :, following.size(2) - pre_cache.size(2):].contiguous(),
                "new_cache_last_channel": channel, "new_cache_last_time": time,
                "new_cache_last_channel_len": filled}


class NemotronStreamingEncoder(nn.Module):
    """The English recognizer's encoder: the pre-encode frames lead "mel"; caches batch
    first, [1, layers, ...]."""

    def __init__(self, core: CacheAwareEncoder) -> None:
        super().__init__()
        self.core = core

    def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
        cache_len = inputs["cache_len"]
        encoded, channel, time, filled = self.core.step(inputs["mel"].float(),
                                                        inputs["cache_channel"].float().transpose(0, 1),
                                                        inputs["cache_time"].float().transpose(0, 1), cache_len,
                                                        bool((cache_len > 0).all()))
        return {"encoded": encoded, "cache_channel_out": channel.transpose(0, 1).contiguous(),
                "cache_time_out": time.transpose(0, 1).contiguous(), "cache_len_out": filled}
