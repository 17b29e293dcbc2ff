"""The engine's two LuxTTS stages around the publisher's networks: the text encoder (the
token table and the text Zipformer, at the engine's 256 token slots) and the flow-matching
decoder (at the engine's 1024 frame slots, padded frames masked)."""
from __future__ import annotations

import re
from typing import Dict, List

import torch
from torch import Tensor, nn

from model_convert.attributes import bind_attributes
from model_convert.contract import LUXTTS
from model_convert.luxtts.zipformer import HeadShape, StackShape, Zipformer

F = LUXTTS.features


class TextEncoder(nn.Module):
    """tokens int32 [1, 256] and padding_mask [1, 256] (1 at unused slots) into token_embeds
    [1, 256, 100]. Unused slots read the pad token, as the publisher puts it after the text."""

    def __init__(self, vocab: int, embed_dim: int, stack: StackShape, heads: HeadShape, pad_id: int) -> None:
        super().__init__()
        self.embed = nn.Embedding(vocab, embed_dim)
        self.text_encoder = Zipformer(embed_dim, 100, [stack], heads, 0)
        self.pad_id = pad_id
        self.vocab = vocab
        bind_attributes(self, F, tokens_name="tokens", mask_name="tokenMask", output_name="tokenEmbeddings")

    def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
        mask = inputs[self.mask_name].to(torch.float32) > 0.5
        ids = inputs[self.tokens_name].to(torch.int64).clamp(0, self.vocab - 1)
        ids = torch.where(mask, torch.full_like(ids, self.pad_id), ids)
        return {self.output_name: self.text_encoder(self.embed(ids), mask, None)}


class FmDecoder(nn.Module):
    """The velocity v [1, 1024, 100] at flow time t [1] of x, given the text and speech
    conditions [1, 1024, 100], the guidance scale [1] and padding_mask [1, 1024] (1 at unused
    frames)."""

    def __init__(self, stacks: List[StackShape], heads: HeadShape, time_dim: int) -> None:
        super().__init__()
        self.fm_decoder = Zipformer(300, 100, stacks, heads, time_dim)
        self.names = [F.time, F.x, F.textCondition, F.speechCondition, F.guidanceScale, F.frameMask, F.velocity]

    def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
        t = inputs[self.names[0]].to(torch.float32).reshape(-1)
        x = torch.cat([inputs[self.names[1]], inputs[self.names[2]], inputs[self.names[3]]], dim=-1).to(torch.float32)
        guidance = inputs[self.names[4]].to(torch.float32).reshape(-1)
        mask = inputs[self.names[5]].to(torch.float32) > 0.5
        time = self.fm_decoder.embed_time(t, guidance)
        return {self.names[6]: self.fm_decoder(x, mask, time)}


def _key(name: str) -> str:
    """Our parameter's name as the publisher's state dict has it."""
    name = re.sub(r"\.downsample_bias$", ".downsample.bias", name)
    name = re.sub(r"\.time_emb\.(weight|bias)$", r".time_emb.1.\1", name)
    return name.replace("time_embed_in.", "time_embed.0.").replace("time_embed_out.", "time_embed.2.")


def load(module: nn.Module, weights, prefix: str, timed: bool) -> None:
    """Every parameter of `module` from `prefix` + the publisher's name, shapes checked; the
    time embeddings only where the network has a time."""
    with torch.no_grad():
        for name, parameter in module.named_parameters():
            if not timed and re.search(r"(^|\.)(time_emb|time_embed_in|time_embed_out|guidance_scale_embed)\.", name):
                continue
            parameter.copy_(weights.get(prefix + _key(name), list(parameter.shape)).to(parameter.dtype))

