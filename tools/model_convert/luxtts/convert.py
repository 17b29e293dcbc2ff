"""From the publisher's LuxTTS snapshot (model.pt, config.json, tokens.txt) to the engine's
folder: the text encoder and the flow-matching decoder under both variants' names (one float
model each, the second name linked), with tokens.txt and config.json as they are. The vocoder
is not converted: its configuration and layout are not known well enough to rebuild; a
vocoder already in the folder is kept when the folder is replaced."""
from __future__ import annotations

import os
import shutil
from typing import Dict

import torch

from model_convert.contract import COMPILED_MODEL, LUXTTS
from model_convert.errors import UnsupportedModel
from model_convert.folder import Description, Feature, disk_error, link_model, staged_folder, write_model, write_text
from model_convert.luxtts import checkpoint, stages
from model_convert.progress import Progress, silent

F = LUXTTS.features
TOKEN_SLOTS = 256
FRAME_SLOTS = 1024
FEATURES = 100
VOCODER_FOLDER = "vocoder"
# Padded and bare inputs must give the rows the engine reads to within this, relative.
PADDING_TOLERANCE = 1e-4
_f32, _i32 = COMPILED_MODEL.types.float32, COMPILED_MODEL.types.int32


def build(snapshot: checkpoint.Snapshot):
    text = stages.TextEncoder(snapshot.vocab, snapshot.embed_dim, snapshot.text_stack, snapshot.heads,
                              snapshot.pad_id).eval()
    with torch.no_grad():
        text.embed.weight.copy_(snapshot.weights.get("embed.weight", [snapshot.vocab, snapshot.embed_dim]))
    stages.load(text.text_encoder, snapshot.weights, "text_encoder.", timed=False)
    decoder = stages.FmDecoder(snapshot.decoder_stacks, snapshot.heads, snapshot.time_dim).eval()
    stages.load(decoder.fm_decoder, snapshot.weights, "fm_decoder.", timed=True)
    return text, decoder


def padding_effect(text: stages.TextEncoder, decoder: stages.FmDecoder) -> Dict[str, str]:
    """How much the engine's padding (256 token slots, 1024 frame slots) changes the rows it
    reads, against the same input unpadded; refused above PADDING_TOLERANCE."""
    generator = torch.Generator().manual_seed(8)
    tokens, frames = 37, 301
    ids = torch.randint(0, text.vocab, (1, TOKEN_SLOTS), generator=generator, dtype=torch.int32)
    mask = torch.ones(1, TOKEN_SLOTS)
    mask[0, :tokens] = 0
    condition = torch.randn(1, FRAME_SLOTS, 3 * FEATURES, generator=generator)
    frame_mask = torch.ones(1, FRAME_SLOTS)
    frame_mask[0, :frames] = 0

    def run_decoder(length: int, masked: torch.Tensor) -> torch.Tensor:
        inputs = {F.time: torch.tensor([0.25]), F.guidanceScale: torch.tensor([3.0]), F.frameMask: masked[:, :length],
                  F.x: condition[:, :length, :FEATURES], F.textCondition: condition[:, :length, FEATURES:2 * FEATURES],
                  F.speechCondition: condition[:, :length, 2 * FEATURES:]}
        return decoder(inputs)[F.velocity][:, :frames]

    with torch.no_grad():
        padded = text({F.tokens: ids, F.tokenMask: mask})[F.tokenEmbeddings][:, :tokens + 1]
        bare = text({F.tokens: ids[:, :tokens + 1], F.tokenMask: mask[:, :tokens + 1]})[F.tokenEmbeddings]
        velocity = run_decoder(FRAME_SLOTS, frame_mask)
        bare_velocity = run_decoder(frames, frame_mask)
    differences = {}
    for name, value, expected in (("text encoder", padded, bare), ("decoder", velocity, bare_velocity)):
        if not bool(torch.isfinite(value).all()):
            raise UnsupportedModel(f"the {name} gives values that are not finite")
        differences[name] = float((value - expected).abs().max()) / max(1.0, float(expected.abs().max()))
        if not differences[name] <= PADDING_TOLERANCE:
            raise UnsupportedModel(f"the {name}'s output changes by {differences[name]:.2g} when its input is "
                                   "padded, as the engine pads it")
    return {"text_padding_difference": f"{differences['text encoder']:.3g}",
            "frame_padding_difference": f"{differences['decoder']:.3g}"}


def descriptions(notes: Dict[str, str]) -> Dict[str, Description]:
    frames = [1, FRAME_SLOTS, FEATURES]
    return {
        LUXTTS.textEncoder: Description(
            [Feature(F.tokens, _i32, [1, TOKEN_SLOTS]), Feature(F.tokenMask, _f32, [1, TOKEN_SLOTS])],
            [Feature(F.tokenEmbeddings, _f32, [1, TOKEN_SLOTS, FEATURES])], dict(notes)),
        LUXTTS.fmDecoder: Description(
            [Feature(F.time, _f32, [1]), Feature(F.x, _f32, frames), Feature(F.textCondition, _f32, frames),
             Feature(F.speechCondition, _f32, frames), Feature(F.guidanceScale, _f32, [1]),
             Feature(F.frameMask, _f32, [1, FRAME_SLOTS])],
            [Feature(F.velocity, _f32, frames)], dict(notes)),
    }


def convert(checkpoint_path: str, models_dir: str, replace: bool = False, progress: Progress = silent) -> str:
    """Writes models_dir/<the LuxTTS folder> from the snapshot folder and returns it."""
    snapshot = checkpoint.read(checkpoint_path)
    text, decoder = build(snapshot)
    progress(0.3)
    notes = {"source": "model.pt", "pad_id": str(snapshot.pad_id)}
    notes.update(padding_effect(text, decoder))
    progress(0.6)
    described = descriptions(notes)
    target = os.path.join(models_dir, LUXTTS.folder)
    first, *others = LUXTTS.variants
    with staged_folder(target, replace) as staging:
        write_model(os.path.join(staging, first, LUXTTS.textEncoder), text, described[LUXTTS.textEncoder])
        write_model(os.path.join(staging, first, LUXTTS.fmDecoder), decoder, described[LUXTTS.fmDecoder])
        for variant in others:
            for name in (LUXTTS.textEncoder, LUXTTS.fmDecoder):
                link_model(os.path.join(staging, first, name), os.path.join(staging, variant, name), described[name])
        write_text(os.path.join(staging, LUXTTS.tokens), snapshot.tokens_text)
        write_text(os.path.join(staging, LUXTTS.config), snapshot.config_text)
        kept = os.path.join(target, VOCODER_FOLDER)
        if os.path.isdir(kept):
            try:
                shutil.copytree(kept, os.path.join(staging, VOCODER_FOLDER))
            except OSError as failure:
                raise disk_error(failure, kept) from None
    progress(1.0)
    return target
