"""From the publisher's NeuTTS files to the engine's folder. Two kinds, one per repository the
publisher ships them in: the backbone (`neutts`: the prefill and decode models and the
tokenizer) and the codec (`neucodec`: the decoder). Each writes only its own entries of the
folder, each entry in place of an older one at once, so the two may be converted in either
order and again."""
from __future__ import annotations

import os
from typing import Dict

import torch

from model_convert.contract import COMPILED_MODEL, NEUTTS
from model_convert.errors import UnsupportedModel, OutputError
from model_convert.folder import FLEXIBLE, Description, Feature, disk_error, staged_folder, write_model
from model_convert.neutts import backbone, checkpoint, codec
from model_convert.progress import Progress, silent

F = NEUTTS.features
_f32, _f16, _i32 = COMPILED_MODEL.types.float32, COMPILED_MODEL.types.float16, COMPILED_MODEL.types.int32
# The decode step after a prefill must give the logits a longer prefill gives to within this,
# relative to their size: the decode reads a half-precision cache.
CACHE_TOLERANCE = 2e-2
ROTARY_TOLERANCE = 1e-4


def check_cache(prefill: backbone.Prefill, decode: backbone.Decode, g: backbone.Geometry) -> float:
    """Prefills 10 tokens, then decodes the 10th again on the first 9 positions of the prefill's
    cache: the decode must read the cache where the prefill wrote it, and give the logits the
    prefill gave after the 10th."""
    generator = torch.Generator().manual_seed(3)
    tokens = torch.randint(0, g.vocab, (10,), generator=generator, dtype=torch.int32)
    window = torch.zeros(1, backbone.WINDOW, dtype=torch.int32)
    window[0, :10] = tokens
    with torch.no_grad():
        full = prefill({F.inputIds: window, F.inputLength: torch.tensor([10], dtype=torch.int32)})
        keys = full[F.keyCache].reshape(g.layers, g.kv_heads, backbone.CONTEXT, g.head_dim).clone()
        values = full[F.valueCache].reshape(g.layers, g.kv_heads, backbone.CONTEXT, g.head_dim).clone()
        keys[:, :, 9:] = 0
        values[:, :, 9:] = 0
        state = {}
        for layer in range(g.layers):
            state[F.keyStatePrefix + str(layer)] = keys[layer].reshape(-1).to(torch.float16)
            state[F.valueStatePrefix + str(layer)] = values[layer].reshape(-1).to(torch.float16)
        stepped = decode({F.inputIds: tokens[9].reshape(1, 1), F.position: torch.tensor([9], dtype=torch.int32)},
                         state)[F.logits]
    expected = full[F.logitsLast]
    difference = float((stepped - expected).abs().max()) / max(1.0, float(expected.abs().max()))
    if not difference <= CACHE_TOLERANCE:
        raise UnsupportedModel(f"the decode step differs from the prefill by {difference:.2g}")
    return difference


def _place(target: str, write, replace: bool) -> None:
    with staged_folder(target, replace) as staging:
        write(staging)


def convert_backbone(checkpoint_path: str, models_dir: str, replace: bool = False,
                     progress: Progress = silent) -> str:
    """Writes the prefill and decode models and tokenizer.json into models_dir/<NeuTTS folder>."""
    read = checkpoint.read_backbone(checkpoint_path)
    g = read.geometry
    prefill = backbone.build(backbone.Prefill, g, read.weights)
    decode = backbone.build(backbone.Decode, g, read.weights)
    progress(0.3)
    difference = check_cache(prefill, decode, g)
    progress(0.5)
    notes: Dict[str, str] = {"layers": str(g.layers), "kv_heads": str(g.kv_heads), "head_dim": str(g.head_dim),
                             "emotion_tokens": " ".join(read.emotions) or "none",
                             "decode_difference_from_prefill": f"{difference:.3g}"}
    if read.chat_prompt:
        notes[NEUTTS.promptFormKey] = NEUTTS.chatPromptForm
    cache = g.layers * g.layer_cache_values
    prefill_description = Description(
        [Feature(F.inputIds, _i32, [1, backbone.WINDOW]), Feature(F.inputLength, _i32, [1])],
        [Feature(F.logitsLast, _f32, [1, g.vocab]), Feature(F.keyCache, _f32, [cache]),
         Feature(F.valueCache, _f32, [cache])], dict(notes))
    states = []
    for layer in range(g.layers):
        states += [Feature(F.keyStatePrefix + str(layer), _f16, [g.layer_cache_values]),
                   Feature(F.valueStatePrefix + str(layer), _f16, [g.layer_cache_values])]
    decode_description = Description([Feature(F.inputIds, _i32, [1, 1]), Feature(F.position, _i32, [1])],
                                     [Feature(F.logits, _f32, [1, g.vocab])], dict(notes), states)
    folder = os.path.join(models_dir, NEUTTS.folder)
    _place(os.path.join(folder, NEUTTS.prefill),
           lambda staging: write_model(staging, prefill, prefill_description), replace)
    progress(0.75)
    _place(os.path.join(folder, NEUTTS.decode),
           lambda staging: write_model(staging, decode, decode_description), replace)
    tokenizer = os.path.join(folder, NEUTTS.tokenizer)
    if os.path.exists(tokenizer) and not replace:
        raise OutputError(f"{tokenizer} already exists; remove it or convert with --force")
    try:
        partial = tokenizer + ".partial"
        with open(partial, "w", encoding="utf-8") as out:
            out.write(read.tokenizer_text)
        os.replace(partial, tokenizer)
    except OSError as failure:
        raise disk_error(failure, tokenizer) from None
    progress(1.0)
    return folder


def rotary_effect(g: codec.CodecGeometry, weights) -> (codec.CodecDecoder, float):
    """The decoder without the attention's rotation, and how much leaving it out changes the
    audio of a few codes; refused when it changes it at all."""
    with_rotation = codec.build(g, weights, rotary=True)
    without = codec.build(g, weights, rotary=False)
    codes = torch.randint(0, checkpoint.CODEBOOK, (1, 12), generator=torch.Generator().manual_seed(4),
                          dtype=torch.int32)
    with torch.no_grad():
        expected = with_rotation({F.codes: codes})[F.audio]
        actual = without({F.codes: codes})[F.audio]
    if list(expected.shape) != [1, 12 * codec.HOP]:
        raise UnsupportedModel(f"the codec gives {list(expected.shape)} samples for 12 codes, not "
                               f"{12 * codec.HOP}")
    difference = float((expected - actual).abs().max()) / max(1.0, float(expected.abs().max()))
    if not difference <= ROTARY_TOLERANCE:
        raise UnsupportedModel(f"leaving out the codec's rotation changes its audio by {difference:.2g}")
    return without, difference


def convert_codec(checkpoint_path: str, models_dir: str, replace: bool = False, progress: Progress = silent) -> str:
    """Writes the codec decoder into models_dir/<NeuTTS folder>."""
    g, weights = checkpoint.read_codec(checkpoint_path)
    progress(0.2)
    model, difference = rotary_effect(g, weights)
    progress(0.6)
    description = Description([Feature(F.codes, _i32, [1, FLEXIBLE])], [Feature(F.audio, _f32, [1, FLEXIBLE])],
                              {"hop": str(codec.HOP), "transformer_blocks": str(g.blocks),
                               "rotation_left_out_difference": f"{difference:.3g}"})
    folder = os.path.join(models_dir, NEUTTS.folder)
    _place(os.path.join(folder, NEUTTS.codec), lambda staging: write_model(staging, model, description), replace)
    progress(1.0)
    return folder
