"""The tokenizer files of a model-hub folder, checked before they are copied into a set: each
is a regular file inside the folder (a link may point elsewhere in it, never out of it), reads
as what its name says (JSON, or the merges' text), and its vocabulary pieces hold no control
characters."""
from __future__ import annotations

import os
from typing import Any, Dict, Iterable, Iterator, Sequence

from model_convert.config_file import DocumentFault, parse_json
from model_convert.errors import NotACheckpoint
from model_convert.regular_file import FileTooLarge, read_regular
from model_convert.vocabulary_text import check_pieces

# Real tokenizer files are a few megabytes.
MAX_TOKENIZER_FILE = 64 << 20
MERGES = "merges.txt"


def _inside(path: str, folder: str) -> bool:
    real, root = os.path.realpath(path), os.path.realpath(folder)
    return os.path.commonpath([real, root]) == root


def _read(path: str, kind: str) -> str:
    try:
        return read_regular(path, MAX_TOKENIZER_FILE).decode("utf-8")
    except FileTooLarge:
        raise NotACheckpoint(path, "too large for a tokenizer file", kind) from None
    except UnicodeDecodeError:
        raise NotACheckpoint(path, "not UTF-8 text", kind) from None
    except OSError as failure:
        raise NotACheckpoint(path, f"cannot read it ({failure.strerror or failure})", kind) from None


def _texts(value: Any) -> Iterator[str]:
    """The strings of a token entry: itself, a dict's "content", a list's members."""
    if isinstance(value, str):
        yield value
    elif isinstance(value, dict):
        yield from _texts(value.get("content"))
    elif isinstance(value, list):
        for item in value:
            yield from _texts(item)


def _pieces(name: str, document: Any) -> Iterable[str]:
    """The vocabulary pieces a file declares; other settings are not pieces."""
    if name == "tokenizer.json":
        model = document.get("model") if isinstance(document.get("model"), dict) else {}
        vocab = model.get("vocab")
        yield from (vocab if isinstance(vocab, dict) else _texts(vocab))
        yield from _texts(model.get("merges"))
        yield from _texts(document.get("added_tokens"))
    elif name in ("vocab.json", "added_tokens.json"):
        yield from document
    elif name == "special_tokens_map.json":
        yield from _texts(list(document.values()))
    elif name == "tokenizer_config.json":
        decoder = document.get("added_tokens_decoder")
        if isinstance(decoder, dict):
            yield from _texts(list(decoder.values()))
        yield from _texts([document.get(key) for key in document if key.endswith("_token")])
        yield from _texts(document.get("additional_special_tokens"))


def _check(path: str, name: str, kind: str) -> None:
    text = _read(path, kind)
    if name == MERGES:
        check_pieces(text.splitlines(), path)
        return
    try:
        document = parse_json(text)
    except DocumentFault as failure:
        raise NotACheckpoint(path, f"it {failure}", kind) from None
    if not isinstance(document, dict):
        raise NotACheckpoint(path, "not a JSON object", kind)
    check_pieces(_pieces(name, document), path)


def tokenizer_files(folder: str, names: Sequence[str], kind: str) -> Dict[str, str]:
    """File name -> path of those of `names` the folder has, each checked."""
    found: Dict[str, str] = {}
    for name in names:
        path = os.path.join(folder, name)
        if not os.path.lexists(path):
            continue
        if not _inside(path, folder):
            raise NotACheckpoint(path, "a link to a file outside the checkpoint folder", kind)
        if not os.path.isfile(path):
            raise NotACheckpoint(path, "not a regular file", kind)
        _check(path, name, kind)
        found[name] = path
    return found
