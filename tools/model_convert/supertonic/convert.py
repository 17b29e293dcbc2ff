"""From the publisher's Supertonic release (four ONNX graphs, the configuration, the Unicode
indexer and the voice styles) to the engine's folder: each graph translated into a scripted
module that takes the engine's inputs by name (ids as int32, raised to zero where the engine
marks an unknown character with -1) and gives the engine's output names (the vocoder's
`wav_tts` becomes `wav`). Each translation is checked against the graph's own evaluation,
and the graphs are checked for what the engine relies on: padded text positions and padded
latent frames change nothing else, and the vocoder gives one frame's samples per frame."""
from __future__ import annotations

import math
import os
from typing import Dict, List, Tuple

import numpy
import torch

from model_convert.contract import COMPILED_MODEL, SUPERTONIC
from model_convert.errors import UnsupportedModel
from model_convert.folder import FLEXIBLE, Description, Feature, link_model, staged_folder, write_model, write_text
from model_convert.onnx_graph import evaluate
from model_convert.onnx_graph.translate import Stage, StageInput, translate
from model_convert.progress import Progress, silent
from model_convert.supertonic import release as release_files

# The engine sends this many text positions, the text first and zeros after it.
TEXT_POSITIONS = 128
SAMPLE_TEXT = "Hello, world. This is a test."
# A translation may differ from the graph's evaluation by this much, relative to the output's size.
TOLERANCE = 1e-3

F = SUPERTONIC.features
_f32 = COMPILED_MODEL.types.float32
_i32 = COMPILED_MODEL.types.int32


def stages() -> Dict[str, Stage]:
    text = {"text_ids": StageInput(F.textIds, non_negative=True), "text_mask": StageInput(F.textMask)}
    return {
        "duration_predictor": Stage({**text, "style_dp": StageInput(F.styleDp)}, {"duration": F.duration}),
        "text_encoder": Stage({**text, "style_ttl": StageInput(F.styleTtl)}, {"text_emb": F.textEmbedding}),
        "vector_estimator": Stage({"noisy_latent": StageInput(F.noisyLatent), "text_emb": StageInput(F.textEmbedding),
                                   "style_ttl": StageInput(F.styleTtl), "text_mask": StageInput(F.textMask),
                                   "latent_mask": StageInput(F.latentMask), "current_step": StageInput(F.currentStep),
                                   "total_step": StageInput(F.totalStep)},
                                  {"denoised_latent": F.denoisedLatent}),
        "vocoder": Stage({"latent": StageInput(F.latent)}, {"wav_tts": F.wav}),
    }


def _style(voice: Dict[str, object], key: str) -> numpy.ndarray:
    entry = voice[key]
    return numpy.asarray(entry["data"], numpy.float32).reshape(entry["dims"])


def _ids(indexer: List[int], text: str, width: int) -> Tuple[numpy.ndarray, numpy.ndarray]:
    ids = numpy.zeros((1, width), numpy.int64)
    mask = numpy.zeros((1, 1, width), numpy.float32)
    for position, character in enumerate(text):
        code = ord(character)
        ids[0, position] = indexer[code] if code < len(indexer) else -1
        mask[0, 0, position] = 1
    return ids, mask


class _Checker:
    """Runs a graph's evaluation and its translation on the same inputs and keeps the largest
    difference; refuses the conversion when the two disagree."""

    def __init__(self, release: release_files.Release, modules: Dict[str, torch.jit.ScriptModule]) -> None:
        self.release = release
        self.modules = modules
        self.worst = 0.0

    def run(self, name: str, feeds: Dict[str, numpy.ndarray]) -> numpy.ndarray:
        graph_feeds = {k: (numpy.maximum(v, 0) if k == "text_ids" else v) for k, v in feeds.items()}
        graph_path = os.path.join(self.release.folder, "onnx", name + ".onnx")
        expected = next(iter(evaluate.run(self.release.graphs[name], graph_feeds, graph_path).values()))
        stage = stages()[name]
        inputs = {stage.inputs[k].feature: torch.from_numpy(v.astype(numpy.int32) if k == "text_ids" else v)
                  for k, v in feeds.items()}
        with torch.no_grad():
            actual = next(iter(self.modules[name](inputs).values())).numpy()
        if actual.shape != expected.shape:
            raise UnsupportedModel(f"the translated {name} gives shape {list(actual.shape)}, the graph "
                                   f"{list(expected.shape)}")
        scale = max(1.0, float(numpy.abs(expected).max(initial=0.0)))
        difference = float(numpy.abs(actual - expected).max(initial=0.0)) / scale
        if not difference <= TOLERANCE:
            raise UnsupportedModel(f"the translated {name} differs from the graph by {difference:.2g}")
        self.worst = max(self.worst, difference)
        return expected


def _same(name: str, what: str, padded: numpy.ndarray, bare: numpy.ndarray) -> None:
    scale = max(1.0, float(numpy.abs(bare).max(initial=0.0)))
    if not float(numpy.abs(padded - bare).max(initial=0.0)) / scale <= TOLERANCE:
        raise UnsupportedModel(f"the {name} graph's output changes when {what}, which the engine does")


def check(release: release_files.Release, modules: Dict[str, torch.jit.ScriptModule]) -> Dict[str, str]:
    """Every translation against its graph on a sample sentence, and the graphs' behaviour under
    the engine's padding. Returns what was found, for the folder's description."""
    config = release.config
    for name in ("vector_estimator", "vocoder"):
        declared = release_files.declared_dims(release.graphs[name], "noisy_latent" if name != "vocoder" else "latent")
        if len(declared) != 3 or declared[1] not in (None, config.channels):
            raise UnsupportedModel(f"the {name} graph takes latents of {declared}, not [batch, "
                                   f"{config.channels}, frames] as tts.json gives")
    checker = _Checker(release, modules)
    voice = release.voices[sorted(release.voices)[0]]
    style_ttl, style_dp = _style(voice, "style_ttl"), _style(voice, "style_dp")
    length = len(SAMPLE_TEXT)
    bare_ids, bare_mask = _ids(release.indexer, SAMPLE_TEXT, length)
    ids, mask = _ids(release.indexer, SAMPLE_TEXT, TEXT_POSITIONS)

    duration_bare = checker.run("duration_predictor", {"text_ids": bare_ids, "style_dp": style_dp, "text_mask": bare_mask})
    duration = checker.run("duration_predictor", {"text_ids": ids, "style_dp": style_dp, "text_mask": mask})
    _same("duration_predictor", f"the text is padded to {TEXT_POSITIONS} positions", duration, duration_bare)
    seconds = float(duration.reshape(-1)[0])
    if not (math.isfinite(seconds) and seconds > 0):
        raise UnsupportedModel(f"the duration_predictor graph predicts {seconds} s for a sample sentence")

    embedding_bare = checker.run("text_encoder", {"text_ids": bare_ids, "style_ttl": style_ttl, "text_mask": bare_mask})
    embedding = checker.run("text_encoder", {"text_ids": ids, "style_ttl": style_ttl, "text_mask": mask})
    if embedding.ndim != 3 or embedding.shape[-1] != TEXT_POSITIONS:
        raise UnsupportedModel(f"the text_encoder graph gives text_emb of shape {list(embedding.shape)}, not "
                               "[batch, width, text positions]")
    _same("text_encoder", f"the text is padded to {TEXT_POSITIONS} positions", embedding[..., :length],
          embedding_bare)

    frames = min(max(1, math.ceil(int(seconds * config.sample_rate) / config.samples_per_frame)), 16)
    generator = numpy.random.default_rng(5)
    noise = generator.standard_normal((1, config.channels, frames)).astype(numpy.float32)
    step = {"text_emb": embedding, "style_ttl": style_ttl, "text_mask": mask,
            "current_step": numpy.zeros(1, numpy.float32), "total_step": numpy.full(1, 5.0, numpy.float32)}
    latent = checker.run("vector_estimator", {**step, "noisy_latent": noise,
                                              "latent_mask": numpy.ones((1, 1, frames), numpy.float32)})
    bucket = int(SUPERTONIC.buckets[0])
    padded_noise = numpy.zeros((1, config.channels, bucket), numpy.float32)
    padded_noise[..., :frames] = noise
    padded_mask = numpy.zeros((1, 1, bucket), numpy.float32)
    padded_mask[..., :frames] = 1
    padded = checker.run("vector_estimator", {**step, "noisy_latent": padded_noise, "latent_mask": padded_mask})
    _same("vector_estimator", f"the latent is padded to {bucket} frames", padded[..., :frames], latent)

    wave = checker.run("vocoder", {"latent": latent[..., :min(frames, 2)]})
    if wave.ndim != 2 or wave.shape[1] != min(frames, 2) * config.samples_per_frame:
        raise UnsupportedModel(f"the vocoder graph gives {list(wave.shape)} for {min(frames, 2)} frames, not "
                               f"{config.samples_per_frame} samples a frame as tts.json gives")
    return {"largest_difference_from_graph": f"{checker.worst:.3g}",
            "text_embedding_width": str(embedding.shape[1])}


def _descriptions(release: release_files.Release, embedding_width: int) -> Dict[str, Description]:
    voice = release.voices[sorted(release.voices)[0]]
    ttl = [1] + list(voice["style_ttl"]["dims"][1:])
    dp = [1] + list(voice["style_dp"]["dims"][1:])
    channels = release.config.channels
    text = [Feature(F.textIds, _i32, [1, FLEXIBLE]), Feature(F.textMask, _f32, [1, 1, FLEXIBLE])]
    embedding = Feature(F.textEmbedding, _f32, [1, embedding_width, FLEXIBLE])

    def estimator(frames: int) -> Description:
        return Description([Feature(F.noisyLatent, _f32, [1, channels, frames]), embedding,
                            Feature(F.styleTtl, _f32, ttl), Feature(F.latentMask, _f32, [1, 1, frames]), text[1],
                            Feature(F.currentStep, _f32, [1]), Feature(F.totalStep, _f32, [1])],
                           [Feature(F.denoisedLatent, _f32, [1, channels, frames])])

    return {
        "duration_predictor": Description([*text, Feature(F.styleDp, _f32, dp)], [Feature(F.duration, _f32, [1])]),
        "text_encoder": Description([*text, Feature(F.styleTtl, _f32, ttl)], [embedding]),
        "vector_estimator": estimator(FLEXIBLE),
        "vocoder": Description([Feature(F.latent, _f32, [1, channels, FLEXIBLE])], [Feature(F.wav, _f32, [1, FLEXIBLE])]),
        **{f"bucket{b}": estimator(int(b)) for b in SUPERTONIC.buckets},
    }


def _estimator_copies(folder: str, descriptions: Dict[str, Description], notes: Dict[str, str]) -> None:
    """The vector estimator under every name a configured variant loads: one float model, with
    a description per name. The archive is linked, not copied, where the file system can."""
    source = os.path.join(folder, SUPERTONIC.vectorEstimator, COMPILED_MODEL.archive)
    variants = os.path.join(folder, SUPERTONIC.vectorEstimatorVariants)
    names = [(f"{SUPERTONIC.vectorEstimatorPrefix}_{q}", descriptions["vector_estimator"])
             for q in SUPERTONIC.precisionSuffixes]
    names += [(f"{SUPERTONIC.vectorEstimatorPrefix}_L{b}_{q}", descriptions[f"bucket{b}"])
              for b in SUPERTONIC.buckets for q in SUPERTONIC.precisionSuffixes]
    for name, description in names:
        description.metadata = dict(notes)
        link_model(os.path.dirname(source), os.path.join(variants, name + COMPILED_MODEL.suffix), description)


def convert(checkpoint_path: str, models_dir: str, replace: bool = False, progress: Progress = silent) -> str:
    """Writes models_dir/<the Supertonic folder> from the release folder and returns it."""
    release = release_files.read(checkpoint_path)
    progress(0.1)
    modules = {name: translate(release.graphs[name], stage, name) for name, stage in stages().items()}
    progress(0.4)
    # The release converted is the English one, which takes text without language tags.
    notes = {"source": os.path.basename(os.path.abspath(checkpoint_path)), "precision": "float32",
             "text_positions_checked": str(TEXT_POSITIONS), SUPERTONIC.textFormKey: SUPERTONIC.plainTextForm}
    notes.update(check(release, modules))
    progress(0.8)
    descriptions = _descriptions(release, int(notes["text_embedding_width"]))
    files = {"duration_predictor": SUPERTONIC.durationPredictor, "text_encoder": SUPERTONIC.textEncoder,
             "vector_estimator": SUPERTONIC.vectorEstimator, "vocoder": SUPERTONIC.vocoder}
    target = os.path.join(models_dir, SUPERTONIC.folder)
    with staged_folder(target, replace) as staging:
        for name, module in modules.items():
            description = descriptions[name]
            description.metadata = dict(notes, graph=name + ".onnx")
            write_model(os.path.join(staging, files[name]), module, description)
        _estimator_copies(staging, descriptions, notes)
        write_text(os.path.join(staging, SUPERTONIC.config), release.config_text)
        write_text(os.path.join(staging, SUPERTONIC.unicodeIndexer), release.indexer_text)
        os.makedirs(os.path.join(staging, SUPERTONIC.voiceStyles), exist_ok=True)
        for voice, text in release.voice_texts.items():
            write_text(os.path.join(staging, SUPERTONIC.voiceStyles, voice + ".json"), text)
    progress(1.0)
    return target
