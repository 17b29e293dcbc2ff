"""The three Whisper stages as plain modules: the log-mel front end, the audio encoder and the
one-token text decoder whose key-value cache lives with the caller."""

import math
from typing import Callable, Dict, List

import numpy as np
import torch
from torch import Tensor, nn

from model_convert.weights import Weights

SAMPLE_RATE = 16000
N_FFT = 400
HOP = 160
WINDOW_SAMPLES = 480000
FRAMES = WINDOW_SAMPLES // HOP  # 3000
LAYER_NORM_EPS = 1e-5
# The decoding loop writes cache positions up to its 224-token context limit.
CACHE_LENGTH = 224
# The decoder's state of one window.
CROSS_KEYS = "cross_keys"
CROSS_VALUES = "cross_values"
CROSS_READY = "cross_ready"
SELF_KEYS = "self_keys"
SELF_VALUES = "self_values"
SELF_FILLED = "self_filled"
# Attention scores the encoder holds at once (a block of queries by every key, all heads):
# about a megabyte, so that they stay in the processor's cache between the two products.
ATTENTION_BLOCK_SCORES = 256 * 1024


def slaney_mel_filters(n_mels: int) -> np.ndarray:
    """Triangular filters on the Slaney mel scale with area normalisation, [n_mels, 201]."""
    log_step = math.log(6.4) / 27.0

    def to_mel(hz: np.ndarray) -> np.ndarray:
        return np.where(hz >= 1000.0, 15.0 + np.log(np.maximum(hz, 1e-10) / 1000.0) / log_step, hz / (200.0 / 3))

    def to_hz(mel: np.ndarray) -> np.ndarray:
        return np.where(mel >= 15.0, 1000.0 * np.exp(log_step * (mel - 15.0)), mel * (200.0 / 3))

    bins = np.arange(N_FFT // 2 + 1, dtype=np.float64) * SAMPLE_RATE / N_FFT
    edges = to_hz(np.linspace(0.0, float(to_mel(np.array(SAMPLE_RATE / 2.0))), n_mels + 2))
    filters = np.zeros((n_mels, bins.size))
    for i in range(n_mels):
        rising = (bins - edges[i]) / (edges[i + 1] - edges[i])
        falling = (edges[i + 2] - bins) / (edges[i + 2] - edges[i + 1])
        filters[i] = np.maximum(0.0, np.minimum(rising, falling)) * 2.0 / (edges[i + 2] - edges[i])
    return filters.astype(np.float32)


class MelSpectrogram(nn.Module):
    """One 30 s window of 16 kHz samples to normalised log-mel features [1, n_mels, 1, 3000]."""

    def __init__(self, n_mels: int) -> None:
        super().__init__()
        self.register_buffer("window", torch.hann_window(N_FFT, periodic=True))
        self.register_buffer("filters", torch.from_numpy(slaney_mel_filters(n_mels)))
        self.n_fft = N_FFT
        self.hop = HOP

    def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
        audio = inputs["audio"].float().reshape(-1)
        spectrum = torch.stft(audio, self.n_fft, hop_length=self.hop, window=self.window, center=True,
                              pad_mode="reflect", return_complex=True)
        power = spectrum[:, :-1].abs().pow(2)
        log_mel = torch.log10(torch.clamp(torch.matmul(self.filters, power), min=1e-10))
        log_mel = torch.maximum(log_mel, log_mel.max() - 8.0)
        features = (log_mel + 4.0) / 4.0
        return {"melspectrogram_features": features.reshape(1, features.size(0), 1, features.size(1)).half()}


class Attention(nn.Module):
    def __init__(self, width: int, heads: int) -> None:
        super().__init__()
        self.heads = heads
        self.head_width = width // heads
        self.block_scores = ATTENTION_BLOCK_SCORES
        self.query = nn.Linear(width, width)
        self.key = nn.Linear(width, width, bias=False)
        self.value = nn.Linear(width, width)
        self.out = nn.Linear(width, width)

    def split(self, x: Tensor) -> Tensor:
        """[T, width] to [heads, T, head_width]."""
        return x.reshape(x.size(0), self.heads, self.head_width).transpose(0, 1)

    def attend_split(self, q: Tensor, keys_t: Tensor, values: Tensor, bias: Tensor) -> List[Tensor]:
        """Queries [Tq, width] over keys already split and transposed [heads, head_width, Tk]
        and values split [heads, Tk, head_width]; bias broadcasts to [Tq, Tk]. Gives the
        projected context and the attention weights [heads, Tq, Tk]."""
        # Scaling the queries costs a fraction of scaling the scores.
        scores = torch.matmul(self.split(q) * (1.0 / math.sqrt(self.head_width)), keys_t)
        weights = torch.softmax(scores + bias, dim=-1)
        context = torch.matmul(weights, values).transpose(0, 1).reshape(q.size(0), -1)
        return [self.out(context), weights]

    def attend_scaled(self, q: Tensor, keys_t: Tensor, values: Tensor) -> List[Tensor]:
        """`attend_split` without a mask for queries the query layer already scaled
        (`scale_queries`), over keys and values held in float16 (`window_state_shapes`). The
        loader's products read them as they lie; the widening is there for other runtimes."""
        weights = torch.softmax(torch.matmul(self.split(q), keys_t.float()), dim=-1)
        context = torch.matmul(weights, values.float()).transpose(0, 1).reshape(q.size(0), -1)
        return [self.out(context), weights]

    def scale_queries(self) -> None:
        """Folds the scores' scale into the query layer: a head width of 64 makes it 1/8, so
        the queries come out the same to the last bit in float32 and int8, one product less."""
        with torch.no_grad():
            self.query.weight.mul_(1.0 / math.sqrt(self.head_width))
            self.query.bias.mul_(1.0 / math.sqrt(self.head_width))

    def attend_unmasked(self, x: Tensor) -> Tensor:
        """Self-attention of x [T, width] over itself without a mask, projected. The scores
        are taken for a block of queries at a time: a whole window's [heads, T, T] would be
        written and read back from memory several times over, a block's stays in the cache."""
        length = x.size(0)
        queries = self.split(self.query(x) * (1.0 / math.sqrt(self.head_width))).contiguous()
        keys_t = self.split(self.key(x)).transpose(1, 2).contiguous()
        values = self.split(self.value(x)).contiguous()
        block = max(1, self.block_scores // (self.heads * length))
        contexts: List[Tensor] = []
        for start in range(0, length, block):
            weights = torch.softmax(torch.matmul(queries[:, start:start + block], keys_t), dim=-1)
            contexts.append(torch.matmul(weights, values))
        context = torch.cat(contexts, dim=1)
        return self.out(context.transpose(0, 1).reshape(length, -1))

    def split_keys_values(self, source: Tensor) -> List[Tensor]:
        """The keys [heads, head_width, Tk] and values [heads, Tk, head_width] of `source`
        [Tk, width], laid out for `attend_split`."""
        return [self.split(self.key(source)).transpose(1, 2).contiguous(), self.split(self.value(source)).contiguous()]


class EncoderBlock(nn.Module):
    def __init__(self, width: int, heads: int) -> None:
        super().__init__()
        self.attn = Attention(width, heads)
        self.attn_ln = nn.LayerNorm(width, eps=LAYER_NORM_EPS)
        self.mlp = nn.Sequential(nn.Linear(width, 4 * width), nn.GELU(), nn.Linear(4 * width, width))
        self.mlp_ln = nn.LayerNorm(width, eps=LAYER_NORM_EPS)

    def forward(self, x: Tensor) -> Tensor:
        h = self.attn_ln(x)
        x = x + self.attn.attend_unmasked(h)
        return x + self.mlp(self.mlp_ln(x))


class AudioEncoder(nn.Module):
    """Log-mel features [1, n_mels, 1, 3000] to embeddings [1, width, 1, 1500]."""

    def __init__(self, n_mels: int, width: int, heads: int, layers: int, positions: int) -> None:
        super().__init__()
        self.conv1 = nn.Conv1d(n_mels, width, 3, padding=1)
        self.conv2 = nn.Conv1d(width, width, 3, stride=2, padding=1)
        self.register_buffer("positional_embedding", torch.zeros(positions, width))
        self.blocks = nn.ModuleList([EncoderBlock(width, heads) for _ in range(layers)])
        self.ln_post = nn.LayerNorm(width, eps=LAYER_NORM_EPS)
        self.n_mels = n_mels

    def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
        mel = inputs["melspectrogram_features"].float().reshape(1, self.n_mels, -1)
        x = nn.functional.gelu(self.conv1(mel))
        x = nn.functional.gelu(self.conv2(x))[0].transpose(0, 1)
        x = x + self.positional_embedding[: x.size(0)]
        for block in self.blocks:
            x = block(x)
        x = self.ln_post(x)
        return {"encoder_output_embeds": x.transpose(0, 1).reshape(1, x.size(1), 1, x.size(0)).half()}


class CachedSelfAttention(nn.Module):
    """The decoder's self-attention for one token over the window's keys and values, which
    it writes in place: the token's query, key and value come from one product."""

    def __init__(self, attention: Attention) -> None:
        super().__init__()
        width = attention.out.in_features
        self.heads = attention.heads
        self.head_width = attention.head_width
        self.qkv = nn.Linear(width, 3 * width)
        with torch.no_grad():
            self.qkv.weight.copy_(torch.cat([attention.query.weight, attention.key.weight, attention.value.weight]))
            self.qkv.bias.copy_(torch.cat([attention.query.bias, torch.zeros(width), attention.value.bias]))
        self.out = attention.out

    def forward(self, x: Tensor, keys: Tensor, values: Tensor, position: int, bias: Tensor) -> List[Tensor]:
        """x [1, width]; this layer's keys [heads, head_width, L] and values [heads, L,
        head_width], whose column `position` takes the token's own; bias [1, L] masks the
        columns after it. Gives the projected context and the token's key and value [heads,
        head_width]."""
        qkv = self.qkv(x).reshape(3, self.heads, self.head_width)
        key = qkv[1]
        value = qkv[2]
        keys.select(2, position).copy_(key)
        values.select(1, position).copy_(value)
        # Every column is attended, the later ones masked: the products then read the cache
        # where it is, in one shape for every step, instead of a copy of the columns so far.
        query = (qkv[0] * (1.0 / math.sqrt(self.head_width))).unsqueeze(1)
        weights = torch.softmax(torch.matmul(query, keys) + bias, dim=-1)
        context = torch.matmul(weights, values)
        return [self.out(context.reshape(1, -1)), key, value]


class DecoderBlock(nn.Module):
    def __init__(self, width: int, heads: int) -> None:
        super().__init__()
        # Loaded as the checkpoint names it, then fused (`fuse_for_steps`).
        self.attn = Attention(width, heads)
        self.attn_ln = nn.LayerNorm(width, eps=LAYER_NORM_EPS)
        self.cross_attn = Attention(width, heads)
        self.cross_attn_ln = nn.LayerNorm(width, eps=LAYER_NORM_EPS)
        self.mlp = nn.Sequential(nn.Linear(width, 4 * width), nn.GELU(), nn.Linear(4 * width, width))
        self.mlp_ln = nn.LayerNorm(width, eps=LAYER_NORM_EPS)

    def fuse_for_steps(self) -> None:
        self.attn = CachedSelfAttention(self.attn)
        self.cross_attn.scale_queries()

    def forward(self, x: Tensor, keys: Tensor, values: Tensor, position: int, bias: Tensor,
                audio_keys: Tensor, audio_values: Tensor) -> List[Tensor]:
        """One token x [1, width] with this layer's self-attention cache (written in place)
        and the window's cross-attention keys and values split by head."""
        own = self.attn(self.attn_ln(x), keys, values, position, bias)
        x = x + own[0]
        h = self.cross_attn_ln(x)
        cross = self.cross_attn.attend_scaled(self.cross_attn.query(h), audio_keys, audio_values)
        x = x + cross[0]
        x = x + self.mlp(self.mlp_ln(x))
        return [x, own[1], own[2], cross[1]]


class TextDecoder(nn.Module):
    """One token per call. The caches are [1, layers * width, 1, L] with layer l in rows
    l * width ... (l + 1) * width - 1; the outputs give the fed token's keys and values in
    the same row layout, one column wide.

    Every call of a window gets the same encoder output, whose cross-attention keys and
    values cost as much as the rest of a step many times over. The caller keeps a state for
    each window it decodes (`window_state_shapes`, zeroed): the first call with it computes
    them into the state, the later ones read them. The state also holds the self-attention
    keys and values in float32, each call writing its token's column in place, so a step
    neither converts nor copies the caller's cache; columns the state lacks (a state that
    joins a decode late) are taken from the caller's cache once. The model itself keeps
    nothing between calls, so calls with different states may run at once."""

    def __init__(self, vocab: int, width: int, heads: int, layers: int, text_positions: int,
                 alignment_layers: List[int]) -> None:
        super().__init__()
        self.token_embedding = nn.Embedding(vocab, width)
        self.positional_embedding = nn.Parameter(torch.zeros(text_positions, width))
        self.blocks = nn.ModuleList([DecoderBlock(width, heads) for _ in range(layers)])
        self.ln = nn.LayerNorm(width, eps=LAYER_NORM_EPS)
        # The logits read the token embeddings as a linear layer's weights (the same tensor):
        # the largest product of a step, it then runs on the linear kernels and, in an int8
        # set, from int8 weights a quarter the size.
        self.logits = nn.Linear(width, vocab, bias=False)
        self.logits.weight = self.token_embedding.weight
        self.width = width
        self.layers = layers
        self.heads = heads
        self.alignment_layers = alignment_layers

    def fuse_for_steps(self) -> None:
        """Turns the loaded layers into the ones a step runs: each self-attention's three
        products in one, the cross-attention's scale in its query layer, and the masks of
        the cache columns after each position."""
        for block in self.blocks:
            block.fuse_for_steps()
        # Row p masks the cache columns after position p.
        self.later_columns = torch.full((CACHE_LENGTH, CACHE_LENGTH), -math.inf).triu(1)

    def time_major(self, embeds: Tensor) -> Tensor:
        """The encoder output `embeds` [1, width, 1, T] as frames [T, width], laid out so once:
        each layer's key and value products would otherwise copy the transposed view for
        themselves, twelve copies of 3 MB a window for base."""
        return embeds.float().reshape(self.width, embeds.size(-1)).transpose(0, 1).contiguous()

    def write_cross_keys_values(self, embeds: Tensor, keys: Tensor, values: Tensor) -> None:
        """The cross-attention keys [layers, heads, head_width, T] and values [layers, heads,
        T, head_width] of the encoder output `embeds` [1, width, 1, T], written into `keys`
        and `values` (the window state's) a layer at a time, each layer's laid out and
        converted in one copy: not first laid out, then stacked with the others and then
        converted, three passes over all of them."""
        audio = self.time_major(embeds)
        index = 0
        for block in self.blocks:
            attention = block.cross_attn
            keys[index].copy_(attention.split(attention.key(audio)).transpose(1, 2))
            values[index].copy_(attention.split(attention.value(audio)))
            index += 1

    def project(self, x: Tensor) -> Tensor:
        """The logits [1, vocab] of the last layer's output x [1, width]."""
        return self.logits(self.ln(x))

    def forward(self, inputs: Dict[str, Tensor], window: Dict[str, Tensor]) -> Dict[str, Tensor]:
        # The state's names are CROSS_*, SELF_* (scripting takes no global strings).
        ready = window["cross_ready"]
        if int(ready[0]) == 0:
            # Written in place: the caller's tensors are the state, whatever holds them.
            self.write_cross_keys_values(inputs["encoder_output_embeds"], window["cross_keys"],
                                         window["cross_values"])
            ready.fill_(1)
        return self.step(inputs, window["cross_keys"], window["cross_values"], window["self_keys"],
                         window["self_values"], window["self_filled"])

    def take_callers_columns(self, inputs: Dict[str, Tensor], keys: Tensor, values: Tensor, first: int,
                             end: int) -> None:
        """Columns [first, end) of the caller's caches into the state's keys [layers, heads,
        head_width, L] and values [layers, heads, L, head_width]."""
        length = inputs["kv_cache_update_mask"].size(-1)
        shape = [self.layers, self.heads, self.width // self.heads, length]
        keys[:, :, :, first:end].copy_(inputs["key_cache"].reshape(shape)[:, :, :, first:end])
        values[:, :, first:end].copy_(inputs["value_cache"].reshape(shape)[:, :, :, first:end].transpose(2, 3))

    def step(self, inputs: Dict[str, Tensor], cross_keys: Tensor, cross_values: Tensor, self_keys: Tensor,
             self_values: Tensor, filled: Tensor) -> Dict[str, Tensor]:
        """One token with the window's cross-attention keys and values at hand and its
        self-attention cache, holding columns [0, filled) already."""
        token = inputs["input_ids"].long().reshape(1)
        position = inputs["cache_length"].long().reshape(1)
        at = int(position[0])
        length = self_keys.size(-1)
        if at < 0 or at >= length or inputs["kv_cache_update_mask"].size(-1) != length:
            raise ValueError("The cache position is outside the decoder's cache")
        held = int(filled[0])
        if held < at:
            self.take_callers_columns(inputs, self_keys, self_values, held, at)
        filled.fill_(at + 1)
        bias = self.later_columns[at:at + 1] + inputs["decoder_key_padding_mask"].reshape(1, length)

        x = self.token_embedding(token) + self.positional_embedding.index_select(0, position)
        new_keys: List[Tensor] = []
        new_values: List[Tensor] = []
        alignment = torch.zeros(1, cross_keys.size(-1))
        index = 0
        for block in self.blocks:
            step = block(x, self_keys[index], self_values[index], at, bias, cross_keys[index],
                         cross_values[index])
            x = step[0]
            new_keys.append(step[1].reshape(1, -1))
            new_values.append(step[2].reshape(1, -1))
            if index in self.alignment_layers:
                alignment = alignment + step[3].sum(0)
            index += 1
        return self.step_outputs(x, new_keys, new_values, alignment)

    def step_outputs(self, x: Tensor, new_keys: List[Tensor], new_values: List[Tensor],
                     alignment: Tensor) -> Dict[str, Tensor]:
        """A step's outputs in float16: the logits of the last layer's output x [1, width],
        each layer's key and value column [1, width] in the caches' row layout, and the
        alignment heads' weights `alignment` [1, T], summed over them, as their mean."""
        logits = self.project(x)
        alignment = alignment / float(max(1, len(self.alignment_layers) * self.heads))
        rows = self.layers * self.width
        return {
            "logits": logits.reshape(1, 1, -1).half(),
            "key_cache_updates": torch.cat(new_keys, dim=1).reshape(1, rows, 1, 1).half(),
            "value_cache_updates": torch.cat(new_values, dim=1).reshape(1, rows, 1, 1).half(),
            "alignment_heads_weights": alignment.half(),
        }


def load_encoder(dims: Dict[str, int], weights: Weights,
                 finish_block: Callable[[nn.Module], nn.Module] = lambda block: block) -> AudioEncoder:
    """The encoder, made and loaded a block at a time, each handed to `finish_block` (an int8
    set quantizes it there) before the next is made: the whole float32 encoder is never in
    memory beside its int8 form, 2.5 GB beside 0.6 GB for large-v3."""
    width, heads = dims["n_audio_state"], dims["n_audio_head"]
    encoder = AudioEncoder(dims["n_mels"], width, heads, 0, dims["n_audio_ctx"]).eval()
    weights.load_into(encoder, "encoder.")
    for index in range(dims["n_audio_layer"]):
        block = EncoderBlock(width, heads).eval()
        weights.load_into(block, f"encoder.blocks.{index}.")
        encoder.blocks.append(finish_block(block))
    return encoder


def alignment_layers(layers: int) -> List[int]:
    """Word timings read the cross-attention of the upper half of the decoder."""
    return list(range(layers // 2, layers))


def window_state_shapes(dims: Dict[str, int]) -> Dict[str, List[int]]:
    """The decoder's state of one window: its cross-attention keys and values and whether
    they are there yet (0 until the first call); the self-attention keys and values and how
    many leading columns of them are written. Their types: `state_dtype`."""
    layers, heads, positions = dims["n_text_layer"], dims["n_text_head"], dims["n_audio_ctx"]
    head_width = dims["n_text_state"] // heads
    return {CROSS_KEYS: [layers, heads, head_width, positions], CROSS_VALUES: [layers, heads, positions, head_width],
            CROSS_READY: [1], SELF_KEYS: [layers, heads, head_width, CACHE_LENGTH],
            SELF_VALUES: [layers, heads, CACHE_LENGTH, head_width], SELF_FILLED: [1]}


def state_dtype(name: str) -> torch.dtype:
    """The flags are int32. The cross-attention keys and values are float16: every step reads
    all of them (37 MB in float32 for the base model), more than the int8 weights of its
    layers, and the encoder output they are made from is float16 already. The self-attention
    columns, a few hundred at most, stay float32."""
    if name in (CROSS_READY, SELF_FILLED):
        return torch.int32
    return torch.float16 if name in (CROSS_KEYS, CROSS_VALUES) else torch.float32


def load_decoder(dims: Dict[str, int], weights: Weights) -> TextDecoder:
    decoder = TextDecoder(dims["n_vocab"], dims["n_text_state"], dims["n_text_head"], dims["n_text_layer"],
                          dims["n_text_ctx"], alignment_layers(dims["n_text_layer"])).eval()
    weights.load_into(decoder, "decoder.")
    decoder.fuse_for_steps()
    return decoder
