"""Reading the publisher's release folder: the four graphs with the inputs and outputs every
published example calls them with, the configuration, the Unicode indexer and the voices."""
from __future__ import annotations

import os
from dataclasses import dataclass
from typing import Dict, List, Optional

import numpy

from model_convert import onnx_file
from model_convert.config_file import read_json, read_text
from model_convert.errors import NotACheckpoint, UnsupportedModel

KIND = "a Supertonic release (a folder with onnx/ and voice_styles/)"
GRAPHS = ("duration_predictor", "text_encoder", "vector_estimator", "vocoder")
# The names the publisher's examples feed and read.
GRAPH_INPUTS = {
    "duration_predictor": {"text_ids", "style_dp", "text_mask"},
    "text_encoder": {"text_ids", "style_ttl", "text_mask"},
    "vector_estimator": {"noisy_latent", "text_emb", "style_ttl", "text_mask", "latent_mask", "current_step",
                         "total_step"},
    "vocoder": {"latent"},
}
# The style shapes the engine's voice loader accepts.
STYLE_DIMS = {"style_ttl": [1, 50, 256], "style_dp": [1, 8, 16]}
GRAPH_OUTPUTS = {"duration_predictor": "duration", "text_encoder": "text_emb",
                 "vector_estimator": "denoised_latent", "vocoder": "wav_tts"}


@dataclass
class Config:
    sample_rate: int
    base_chunk_size: int
    chunk_compress_factor: int
    latent_dim: int

    @property
    def samples_per_frame(self) -> int:
        return self.base_chunk_size * self.chunk_compress_factor

    @property
    def channels(self) -> int:
        return self.latent_dim * self.chunk_compress_factor


@dataclass
class Release:
    folder: str
    graphs: Dict[str, object]
    config: Config
    config_text: str
    indexer: List[int]
    indexer_text: str
    voices: Dict[str, Dict[str, object]]   # voice name -> its style file's parsed JSON
    voice_texts: Dict[str, str]


def _read_text(path: str, what: str, folder: str) -> str:
    # Copied into the converted set as they are: none may come from outside the release.
    if os.path.lexists(path) and not onnx_file.is_inside(path, folder):
        raise NotACheckpoint(path, f"its {what} is a link to a file outside {folder}", KIND)
    return read_text(path, KIND, f"the release has no {what}", f"its {what} cannot be read")


def _json(path: str, what: str, folder: str):
    text = _read_text(path, what, folder)
    return read_json(text, path, KIND, f"its {what}"), text


def _load_graph(path: str, folder: str):
    if not os.path.isfile(path):
        raise NotACheckpoint(path, "the release lacks this graph", KIND)
    model = onnx_file.load(path, folder, KIND)
    if not model.graph.node:
        raise NotACheckpoint(path, "the graph is empty", KIND)
    return model


def _check_interface(name: str, model) -> None:
    initializers = {i.name for i in model.graph.initializer}
    inputs = {i.name for i in model.graph.input} - initializers
    outputs = [o.name for o in model.graph.output]
    if inputs != GRAPH_INPUTS[name]:
        raise UnsupportedModel(f"the {name} graph takes {sorted(inputs)}, not {sorted(GRAPH_INPUTS[name])}")
    if outputs != [GRAPH_OUTPUTS[name]]:
        raise UnsupportedModel(f"the {name} graph gives {outputs}, not ['{GRAPH_OUTPUTS[name]}']")
    for initializer in model.graph.initializer:
        # 1 float32, 6 int32, 7 int64, 9 bool: a half-precision release would need casts we do not guess.
        if initializer.data_type not in (1, 6, 7, 9):
            raise UnsupportedModel(f"the {name} graph holds '{initializer.name}' as ONNX element type "
                                   f"{initializer.data_type}; only float32 and integer weights are translated")


def declared_dims(model, input_name: str) -> List[Optional[int]]:
    """The input's dimensions as the graph declares them; None where symbolic."""
    for value in model.graph.input:
        if value.name == input_name:
            return [d.dim_value if d.HasField("dim_value") else None for d in value.type.tensor_type.shape.dim]
    return []


def _config(document, path: str) -> Config:
    try:
        values = (document["ae"]["sample_rate"], document["ae"]["base_chunk_size"],
                  document["ttl"]["chunk_compress_factor"], document["ttl"]["latent_dim"])
    except (KeyError, TypeError):
        raise NotACheckpoint(path, "it lacks ae.sample_rate, ae.base_chunk_size, ttl.chunk_compress_factor or "
                                   "ttl.latent_dim", KIND) from None
    if not all(isinstance(v, int) and not isinstance(v, bool) and v > 0 for v in values):
        raise NotACheckpoint(path, "its sizes are not positive integers", KIND)
    return Config(*values)


def _voice(document, path: str) -> None:
    for key in ("style_ttl", "style_dp"):
        entry = document.get(key) if isinstance(document, dict) else None
        if not isinstance(entry, dict) or not {"data", "dims", "type"} <= set(entry):
            raise NotACheckpoint(path, f"its {key} lacks data, dims or type", KIND)
        dims = entry["dims"]
        if not (isinstance(dims, list) and dims and all(isinstance(d, int) and d > 0 for d in dims)):
            raise NotACheckpoint(path, f"its {key}.dims are not positive integers", KIND)
        try:
            values = numpy.asarray(entry["data"], dtype=numpy.float32)
        except (TypeError, ValueError):
            raise NotACheckpoint(path, f"its {key}.data are not numbers", KIND) from None
        if values.size != int(numpy.prod(dims)):
            raise NotACheckpoint(path, f"its {key}.data do not fill {dims}", KIND)
        if dims != STYLE_DIMS[key]:
            raise UnsupportedModel(f"the voice {os.path.basename(path)} has {key} of {dims}; the engine reads "
                                   f"{STYLE_DIMS[key]}")


def read(folder: str) -> Release:
    if not os.path.isdir(folder):
        raise NotACheckpoint(folder, "not a folder", KIND)
    graphs = {}
    for name in GRAPHS:
        graphs[name] = _load_graph(os.path.join(folder, "onnx", name + ".onnx"), folder)
        _check_interface(name, graphs[name])
    config_path = os.path.join(folder, "onnx", "tts.json")
    document, config_text = _json(config_path, "tts.json", folder)
    config = _config(document, config_path)
    indexer_path = os.path.join(folder, "onnx", "unicode_indexer.json")
    indexer, indexer_text = _json(indexer_path, "unicode_indexer.json", folder)
    if not (isinstance(indexer, list) and all(isinstance(i, int) and not isinstance(i, bool) for i in indexer)):
        raise NotACheckpoint(indexer_path, "it is not a JSON array of integers", KIND)
    voices, voice_texts = {}, {}
    styles = os.path.join(folder, "voice_styles")
    for entry in sorted(os.listdir(styles)) if os.path.isdir(styles) else []:
        if entry.endswith(".json"):
            path = os.path.join(styles, entry)
            voices[entry[:-5]], voice_texts[entry[:-5]] = _json(path, "voice style", folder)
            _voice(voices[entry[:-5]], path)
    if not voices:
        raise NotACheckpoint(folder, "it has no voice_styles/*.json", KIND)
    return Release(folder, graphs, config, config_text, indexer, indexer_text, voices, voice_texts)
