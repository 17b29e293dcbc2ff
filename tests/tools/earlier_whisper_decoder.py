"""The text decoder in the forms the converter wrote before, which sets on users' disks still
hold: one with a window state of cross-attention keys and values only, reading the caller's
float16 self-attention cache every step ("cross state"), and an older one without a state
that keeps the cross-attention of the encoder outputs it saw last (found again by equal
content) and runs one call at a time ("memo"). The tests and the benchmark write them from
the same weights as the current form."""
import dataclasses
import math
from typing import Dict, List, Tuple

import torch
from torch import Tensor, nn

from model_convert.contract import COMPILED_MODEL, CONVERTER
from model_convert.folder import Description
from model_convert.weights import Weights
from model_convert.whisper.checkpoint import WhisperCheckpoint
from model_convert.whisper.networks import CROSS_KEYS, CROSS_READY, CROSS_VALUES, Attention, DecoderBlock, TextDecoder, alignment_layers

# As many windows as the memo form kept for the base shape.
MEMO_ENTRIES = 4


class EarlierAttention(Attention):
    def attend_with_cache(self, q: Tensor, key: Tensor, value: Tensor, keys: Tensor, values: Tensor,
                          update: Tensor, bias: Tensor) -> Tensor:
        """One query [1, width] over the cached keys and values [width, L] with the token's
        own key and value [1, width] in the column the one-hot `update` [1, L] marks."""
        length = keys.size(-1)
        query = self.split(q)
        scale = 1.0 / math.sqrt(self.head_width)
        scores = torch.matmul(query, keys.reshape(self.heads, self.head_width, length)) * scale
        own = (query * self.split(key)).sum(-1, keepdim=True) * scale
        weights = torch.softmax(scores * (1.0 - update) + own * update + bias, dim=-1)
        values_split = values.reshape(self.heads, self.head_width, length).transpose(1, 2)
        cached = torch.matmul(weights * (1.0 - update), values_split)
        context = cached + (weights * update).sum(-1, keepdim=True) * self.split(value)
        return self.out(context.transpose(0, 1).reshape(1, -1))


class EarlierDecoderBlock(DecoderBlock):
    def forward(self, x: Tensor, keys: Tensor, values: Tensor, update: Tensor,  # type: ignore[override]
                padding: Tensor, audio_keys: Tensor, audio_values: Tensor, no_mask: Tensor) -> List[Tensor]:
        h = self.attn_ln(x)
        key = self.attn.key(h)
        value = self.attn.value(h)
        x = x + self.attn.attend_with_cache(self.attn.query(h), key, value, keys, values, update, padding)
        h = self.cross_attn_ln(x)
        cross = self.cross_attn.attend_split(self.cross_attn.query(h), audio_keys, audio_values, no_mask)
        x = x + cross[0]
        x = x + self.mlp(self.mlp_ln(x))
        return [x, key, value, cross[1]]


class CrossStateTextDecoder(TextDecoder):
    """Computes the window's cross-attention into the state on its first call; every step
    converts the caller's cache columns up to its own and attends them."""

    def forward(self, inputs: Dict[str, Tensor], window: Dict[str, Tensor]) -> Dict[str, Tensor]:  # type: ignore[override]
        ready = window["cross_ready"]
        if int(ready[0]) == 0:
            cross = self.cross_keys_values(inputs["encoder_output_embeds"])
            window["cross_keys"].copy_(cross[0])
            window["cross_values"].copy_(cross[1])
            ready.fill_(1)
        return self.earlier_step(inputs, window["cross_keys"], window["cross_values"])

    def cross_keys_values(self, embeds: Tensor) -> List[Tensor]:
        """Keys [layers, heads, head_width, T] and values [layers, heads, T, head_width] of
        the encoder output `embeds` [1, width, 1, T], stacked in float32."""
        audio = self.time_major(embeds)
        keys_list: List[Tensor] = []
        values_list: List[Tensor] = []
        for block in self.blocks:
            split = block.cross_attn.split_keys_values(audio)
            keys_list.append(split[0])
            values_list.append(split[1])
        return [torch.stack(keys_list), torch.stack(values_list)]

    def earlier_step(self, inputs: Dict[str, Tensor], cross_keys: Tensor, cross_values: Tensor) -> Dict[str, Tensor]:
        token = inputs["input_ids"].long().reshape(1)
        position = inputs["cache_length"].long().reshape(1)
        length = inputs["kv_cache_update_mask"].size(-1)
        used = max(1, min(length, int(position[0]) + 1))
        key_cache = inputs["key_cache"].reshape(self.layers, self.width, length)[:, :, :used].float()
        value_cache = inputs["value_cache"].reshape(self.layers, self.width, length)[:, :, :used].float()
        update = inputs["kv_cache_update_mask"].reshape(1, length)[:, :used].float()
        padding = inputs["decoder_key_padding_mask"].reshape(1, length)[:, :used].float()
        no_mask = torch.zeros(1, 1)

        x = self.token_embedding(token) + self.positional_embedding.index_select(0, position)
        new_keys: List[Tensor] = []
        new_values: List[Tensor] = []
        alignment = torch.zeros(1, cross_keys.size(-1))
        index = 0
        for block in self.blocks:
            step = block(x, key_cache[index], value_cache[index], update, padding, cross_keys[index],
                         cross_values[index], no_mask)
            x = step[0]
            new_keys.append(step[1])
            new_values.append(step[2])
            if index in self.alignment_layers:
                alignment = alignment + step[3].sum(0)
            index += 1
        return self.step_outputs(x, new_keys, new_values, alignment)


class MemoTextDecoder(CrossStateTextDecoder):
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
        return self.earlier_step(inputs, cross[0], cross[1])


def earlier_decoder(checkpoint: WhisperCheckpoint, memo: bool, precision: str = CONVERTER.float32Precision) -> nn.Module:
    """The decoder of `checkpoint` in the memo form or the cross-state form."""
    dims = checkpoint.dims
    decoder = TextDecoder(dims["n_vocab"], dims["n_text_state"], dims["n_text_head"], dims["n_text_layer"],
                          dims["n_text_ctx"], alignment_layers(dims["n_text_layer"])).eval()
    Weights(checkpoint.weights).load_into(decoder, "decoder.")
    for block in decoder.blocks:
        block.__class__ = EarlierDecoderBlock
        block.attn.__class__ = EarlierAttention
    decoder.__class__ = MemoTextDecoder if memo else CrossStateTextDecoder
    if memo:
        decoder.memo = []
        decoder.memo_entries = MEMO_ENTRIES
    if precision == CONVERTER.int8Precision:
        decoder = torch.quantization.quantize_dynamic(decoder, {nn.Linear}, dtype=torch.qint8)
    return decoder


def earlier_description(description: Description, memo: bool) -> Description:
    """The decoder's description as the earlier converter wrote it: the memo form has no
    state and tells the loader to run one call at a time; the cross-state form declares
    the cross-attention state only."""
    if memo:
        metadata = dict(description.metadata, **{COMPILED_MODEL.keepsStateKey: COMPILED_MODEL.keepsStateValue})
        return dataclasses.replace(description, states=[], metadata=metadata)
    kept = [state for state in float32_cross_state(description).states
            if state.name in (CROSS_KEYS, CROSS_VALUES, CROSS_READY)]
    return dataclasses.replace(description, states=kept)


def float32_cross_state(description: Description) -> Description:
    """The decoder's description with its cross-attention keys and values in float32, as the
    converter wrote them before they moved to float16."""
    states = [dataclasses.replace(state, type=COMPILED_MODEL.types.float32)
              if state.name in (CROSS_KEYS, CROSS_VALUES) else state for state in description.states]
    return dataclasses.replace(description, states=states)


def earlier_state_dtype(name: str) -> torch.dtype:
    """The cross-state form's state types: its keys and values in float32."""
    return torch.int32 if name == CROSS_READY else torch.float32
