"""Reading a Whisper checkpoint in either published form: the single ".pt" file (a dict of
`dims` and `model_state_dict`) or the model-hub folder (config.json plus safetensors or a
pickled state dict, possibly sharded). Both end up as the ".pt" key names in float32."""
from __future__ import annotations

import functools
import json
import math
import os
import re
import struct
import tarfile
import weakref
import zipfile
from dataclasses import dataclass
from typing import Any, Dict, List, Mapping, Tuple, Union

import torch

from model_convert.contract import WHISPER
from model_convert.config_file import DocumentFault, failure_cause, parse_json
from model_convert.errors import BrokenFile, NotACheckpoint, UnsupportedModel
from model_convert.lazy_tensors import Deferred, LazyTensors, floated
from model_convert.regular_file import open_regular, read_regular
from model_convert.torch_file import load_data
from model_convert.whisper.tokenizer_files import tokenizer_files

KIND = "a Whisper checkpoint (.pt file or model-hub folder with config.json)"

DIM_KEYS = ("n_mels", "n_audio_ctx", "n_audio_state", "n_audio_head", "n_audio_layer",
            "n_vocab", "n_text_ctx", "n_text_state", "n_text_head", "n_text_layer")

# Tokenizer files of a hub repository that the tokenizer loader reads or may read.
TOKENIZER_FILES = (WHISPER.tokenizer, *WHISPER.otherTokenizerFiles)

# config.json and a shard index are a few kilobytes.
MAX_CONFIG_BYTES = 16 << 20
# The reference implementation caps the header here; anything larger is not a real file.
MAX_SAFETENSORS_HEADER = 100 * 1024 * 1024
# No Whisper tensor has more dimensions than this.
MAX_RANK = 8

SAFETENSORS_TYPES = {
    "F64": torch.float64, "F32": torch.float32, "F16": torch.float16, "BF16": torch.bfloat16,
    "I64": torch.int64, "I32": torch.int32, "I16": torch.int16, "I8": torch.int8, "U8": torch.uint8,
    "BOOL": torch.bool,
}


@dataclass
class WhisperCheckpoint:
    path: str
    dims: Dict[str, int]
    weights: Mapping[str, torch.Tensor]
    tokenizer_files: Dict[str, str]  # file name -> path, hub layout only


def is_whisper_candidate(path: str) -> bool:
    """A folder, a file beside a config.json, a ".pt" or any torch.save zip; a tar is a Parakeet archive."""
    if os.path.isdir(path):
        return True
    if os.path.basename(path) == WHISPER.checkpointConfig or path.endswith((".safetensors", ".pt")):
        return True
    if path.endswith(".nemo") or not os.path.isfile(path):
        return False
    # A tar whose last member is a torch.save zip also carries a zip directory at its end.
    return zipfile.is_zipfile(path) and not tarfile.is_tarfile(path)


def read_safetensors(path: str, kind: str = KIND) -> Dict[str, torch.Tensor]:
    """Every tensor of the safetensors file at `path`, read as open_safetensors reads them."""
    return dict(open_safetensors(path, kind))


def open_safetensors(path: str, kind: str = KIND) -> LazyTensors:
    """Header length (little-endian u64), JSON header, then the raw little-endian data. The
    header is read and checked here; each tensor's bytes are read when it is taken, and not
    kept. They are read, not mapped: a file cut short meanwhile is refused, where a mapping
    would kill the process. Refusals name the file as not `kind`."""
    try:
        source = _OpenFile(path, kind)
        return _safetensors_tensors(source)
    except OSError as failure:
        raise NotACheckpoint(path, f"cannot read it ({failure.strerror or failure})", kind) from None


class _OpenFile:
    """A file open for reading at given offsets, closed when no tensor of it is left to take."""

    def __init__(self, path: str, kind: str) -> None:
        self.path, self.kind = path, kind
        self._fd = open_regular(path)
        weakref.finalize(self, os.close, self._fd)

    def size(self) -> int:
        return os.fstat(self._fd).st_size

    def read_into(self, buffer: memoryview, offset: int, what: str) -> None:
        """Fills `buffer` from `offset`; refuses when the file no longer holds those bytes."""
        done = 0
        try:
            while done < len(buffer):
                got = os.preadv(self._fd, [buffer[done:]], offset + done)
                if got == 0:
                    raise NotACheckpoint(self.path, f"{what} lies past the end of the file, which was cut short "
                                         "while it was read", self.kind)
                done += got
        except OSError as failure:
            raise NotACheckpoint(self.path, f"cannot read it ({failure.strerror or failure})", self.kind) from None

    def tensor(self, offset: int, size: int, dtype: torch.dtype, shape: List[int], name: str) -> torch.Tensor:
        raw = torch.empty(size, dtype=torch.uint8)
        self.read_into(memoryview(raw.numpy()), offset, f"tensor '{name}'")
        return raw.view(dtype).reshape(shape)


def _whole(value: Any) -> int:
    """A JSON whole number as it stands; no rounding of 2.5 or "7"."""
    if isinstance(value, bool) or not isinstance(value, int):
        raise ValueError(value)
    return value


def _safetensors_tensors(source: _OpenFile) -> LazyTensors:
    path, kind, file_size = source.path, source.kind, source.size()
    if file_size < 8:
        raise NotACheckpoint(path, "too short for a safetensors file", kind)
    head = bytearray(8)
    source.read_into(memoryview(head), 0, "the header length")
    (length,) = struct.unpack("<Q", head)
    if length > min(MAX_SAFETENSORS_HEADER, file_size - 8):
        raise NotACheckpoint(path, "safetensors header too large", kind)
    text = bytearray(length)
    source.read_into(memoryview(text), 8, "the header")
    try:
        header = json.loads(text.decode("utf-8"), object_pairs_hook=_once_each)
    except _GivenTwice as twice:
        raise NotACheckpoint(path, f"its header gives '{twice.name}' twice", kind) from None
    except (UnicodeDecodeError, json.JSONDecodeError, RecursionError):
        raise NotACheckpoint(path, "unreadable safetensors header", kind) from None
    if not isinstance(header, dict):
        raise NotACheckpoint(path, "unreadable safetensors header", kind)
    start, size_of_data = 8 + length, file_size - 8 - length
    tensors: Dict[str, Union[torch.Tensor, Deferred]] = {}
    ranges: List[Tuple[int, int, str]] = []
    for name, info in header.items():
        if name == "__metadata__":
            continue
        try:
            dtype = SAFETENSORS_TYPES[info["dtype"]]
            shape = [_whole(s) for s in info["shape"]]
            begin, end = (_whole(o) for o in info["data_offsets"])
        except (KeyError, TypeError, ValueError):
            raise NotACheckpoint(path, f"tensor '{name}' has an unreadable entry", kind) from None
        if len(shape) > MAX_RANK or any(s < 0 for s in shape):
            raise NotACheckpoint(path, f"tensor '{name}' has the shape {shape}", kind)
        # Python's integers: a product of huge dimensions must not wrap round to a small size.
        count = math.prod(shape)
        size = torch.empty(0, dtype=dtype).element_size()
        if not 0 <= begin <= end <= size_of_data or end - begin != count * size:
            raise NotACheckpoint(path, f"tensor '{name}' lies outside the file or has the wrong size", kind)
        if count == 0:
            tensors[name] = torch.empty(shape, dtype=dtype)
        else:
            tensors[name] = Deferred(shape, functools.partial(source.tensor, start + begin, end - begin, dtype,
                                                              shape, name))
            ranges.append((begin, end, name))
    _refuse_overlaps(ranges, path, kind)
    return LazyTensors(tensors)


class _GivenTwice(Exception):
    def __init__(self, name: str) -> None:
        super().__init__(name)
        self.name = name


def _once_each(pairs: List[Tuple[str, Any]]) -> Dict[str, Any]:
    """A JSON object whose every key is given once: of a name given twice, the parser would
    keep one entry without a word."""
    document: Dict[str, Any] = {}
    for key, value in pairs:
        if key in document:
            raise _GivenTwice(key)
        document[key] = value
    return document


def _refuse_overlaps(ranges: List[Tuple[int, int, str]], path: str, kind: str) -> None:
    """Each tensor's bytes are its own: two whose [begin, end) ranges share bytes would be
    read as two weights from one."""
    ranges.sort()
    for (_, end, name), (begin, _, other) in zip(ranges, ranges[1:]):
        if begin < end:
            raise NotACheckpoint(path, f"tensors '{name}' and '{other}' share bytes of the file", kind)


def _torch_load(path: str) -> Any:
    return load_data(path, path, KIND)


# The hub layout's key names mapped back to the ".pt" ones.
_HUB_RENAMES: List[Tuple[str, str]] = [
    (r"^model\.", ""),
    (r"\.layers\.", ".blocks."),
    (r"\.self_attn_layer_norm\.", ".attn_ln."),
    (r"\.encoder_attn_layer_norm\.", ".cross_attn_ln."),
    (r"\.final_layer_norm\.", ".mlp_ln."),
    (r"\.self_attn\.", ".attn."),
    (r"\.encoder_attn\.", ".cross_attn."),
    (r"\.q_proj\.", ".query."),
    (r"\.k_proj\.", ".key."),
    (r"\.v_proj\.", ".value."),
    (r"\.out_proj\.", ".out."),
    (r"\.fc1\.", ".mlp.0."),
    (r"\.fc2\.", ".mlp.2."),
    (r"^encoder\.layer_norm\.", "encoder.ln_post."),
    (r"^decoder\.layer_norm\.", "decoder.ln."),
    (r"^decoder\.embed_tokens\.", "decoder.token_embedding."),
    (r"^(encoder|decoder)\.embed_positions\.weight$", r"\1.positional_embedding"),
]


def hub_to_original_name(name: str) -> str:
    for pattern, replacement in _HUB_RENAMES:
        name = re.sub(pattern, replacement, name)
    return name


def _as_float(weights: Mapping[str, torch.Tensor]) -> LazyTensors:
    """The weights in float32, whatever floating type they are stored in (the published files
    hold float16), each converted as it is taken. Others stay as they are, for the networks'
    loading to refuse."""
    return LazyTensors(weights).mapped(floated)


def _read_original(path: str) -> WhisperCheckpoint:
    loaded = _torch_load(path)
    if not isinstance(loaded, dict) or "dims" not in loaded or "model_state_dict" not in loaded:
        raise NotACheckpoint(path, "no 'dims' and 'model_state_dict' inside", KIND)
    dims, state = loaded["dims"], loaded["model_state_dict"]
    if not isinstance(dims, dict) or not isinstance(state, dict):
        raise NotACheckpoint(path, "'dims' and 'model_state_dict' are not mappings", KIND)
    missing = [k for k in DIM_KEYS if k not in dims]
    if missing:
        raise NotACheckpoint(path, f"'dims' lacks {', '.join(missing)}", KIND)
    wrong = [k for k in DIM_KEYS if isinstance(dims[k], bool) or not isinstance(dims[k], int)]
    if wrong:
        raise NotACheckpoint(path, f"'dims' has no whole number {', '.join(wrong)}", KIND)
    weights = {k: v for k, v in state.items() if isinstance(k, str) and isinstance(v, torch.Tensor)}
    return WhisperCheckpoint(path, {k: int(dims[k]) for k in DIM_KEYS}, _as_float(weights), {})


def _dims_from_config(config: Dict[str, Any], path: str) -> Dict[str, int]:
    def value(key: str) -> int:
        if isinstance(config.get(key), bool) or not isinstance(config.get(key), int):
            raise NotACheckpoint(path, f"config.json has no whole number '{key}'", KIND)
        return int(config[key])

    model_type = config.get("model_type")
    if model_type not in (None, "whisper"):
        raise UnsupportedModel(f"config.json names model type {model_type!r}, not whisper")
    width = value("d_model")
    for ffn in ("encoder_ffn_dim", "decoder_ffn_dim"):
        if ffn in config and config[ffn] != 4 * width:
            raise UnsupportedModel(f"{ffn} {config[ffn]} is not 4 x d_model ({4 * width})")
    if config.get("activation_function", "gelu") != "gelu":
        raise UnsupportedModel(f"activation_function {config['activation_function']!r}")
    if config.get("scale_embedding", False):
        raise UnsupportedModel("scale_embedding true")
    return {
        "n_mels": value("num_mel_bins"), "n_audio_ctx": value("max_source_positions"),
        "n_audio_state": width, "n_audio_head": value("encoder_attention_heads"),
        "n_audio_layer": value("encoder_layers"), "n_vocab": value("vocab_size"),
        "n_text_ctx": value("max_target_positions"), "n_text_state": width,
        "n_text_head": value("decoder_attention_heads"), "n_text_layer": value("decoder_layers"),
    }


def _json_file(path: str) -> Dict[str, Any]:
    """The JSON object in the file `path`. A folder is taken for Whisper's when no other kind
    claims its config.json, so a file that is no JSON object is refused for what it is, not
    as a checkpoint of the wrong kind."""
    try:
        document = parse_json(read_regular(path, MAX_CONFIG_BYTES))
    except OSError as failure:
        raise BrokenFile(path, f"cannot be read ({failure_cause(failure)})") from None
    except DocumentFault as failure:
        raise BrokenFile(path, str(failure)) from None
    if not isinstance(document, dict):
        raise BrokenFile(path, "is not a JSON object")
    return document


def _hub_weight_files(folder: str) -> List[str]:
    def at(name: str) -> str:
        return os.path.join(folder, name)

    for index_name in (WHISPER.checkpointWeightsIndex, "pytorch_model.bin.index.json"):
        if os.path.lexists(at(index_name)):
            index = _json_file(at(index_name))
            try:
                shards = sorted(set(index["weight_map"].values()))
            except (KeyError, TypeError, AttributeError):
                raise NotACheckpoint(at(index_name), "unreadable shard index", KIND) from None
            for shard in shards:
                if not isinstance(shard, str) or os.path.basename(shard) != shard or shard in ("", ".", "..") \
                        or not os.path.isfile(at(shard)):
                    raise NotACheckpoint(folder, f"the shard {shard} named by {index_name} is missing", KIND)
            return [at(s) for s in shards]
    for single in (WHISPER.checkpointWeights, "pytorch_model.bin"):
        if os.path.isfile(at(single)):
            return [at(single)]
    raise NotACheckpoint(folder, "no model.safetensors or pytorch_model.bin beside config.json", KIND)


def _read_hub(folder: str) -> WhisperCheckpoint:
    config_path = os.path.join(folder, WHISPER.checkpointConfig)
    if not os.path.lexists(config_path):
        raise NotACheckpoint(folder, "no config.json", KIND)
    dims = _dims_from_config(_json_file(config_path), config_path)
    entries: Dict[str, Union[torch.Tensor, Deferred]] = {}
    for file in _hub_weight_files(folder):
        part = open_safetensors(file) if file.endswith(".safetensors") else _torch_load(file)
        if not isinstance(part, (dict, LazyTensors)):
            raise NotACheckpoint(file, "not a state dict", KIND)
        for name, tensor in LazyTensors.entries_of(part).items():
            if isinstance(name, str) and isinstance(tensor, (torch.Tensor, Deferred)):
                entries[hub_to_original_name(name)] = tensor
    weights = LazyTensors(entries)
    # The output projection is tied to the token embedding; the file may or may not repeat it.
    # A repeated one that differs would be an untied model, which the decoder cannot run.
    output = weights.pop("proj_out.weight", None)
    embedding = weights.get("decoder.token_embedding.weight")
    if output is not None and embedding is not None and not torch.equal(output.float(), embedding.float()):
        raise NotACheckpoint(folder, "its output projection is not the token embedding", KIND)
    return WhisperCheckpoint(folder, dims, _as_float(weights), tokenizer_files(folder, TOKENIZER_FILES, KIND))


def read_whisper_checkpoint(path: str) -> WhisperCheckpoint:
    if not os.path.exists(path):
        raise NotACheckpoint(path, "no such file or folder", KIND)
    if os.path.isdir(path):
        return _read_hub(path)
    if os.path.basename(path) == WHISPER.checkpointConfig or path.endswith(".safetensors"):
        return _read_hub(os.path.dirname(os.path.abspath(path)))
    return _read_original(path)

