"""Paraformer's tokens.json (an array of pieces, id = index) as our vocab.json. The recognizer
drops ids 0 to 2 as blank and sentence marks, as the publisher's class does by default
(sentence start 1, end 2), so ids 1 and 2 must be those marks. The last id is the unknown
token, which the publisher prints as it is: vocab.json holds every id."""
from __future__ import annotations

import os
from typing import Dict

from model_convert.config_file import MAX_TEXT_BYTES, read_json
from model_convert.errors import NotACheckpoint, UnsupportedModel
from model_convert.regular_file import read_regular
from model_convert.vocabulary_text import check_pieces

TOKENS = "tokens.json"
SENTENCE_MARKS = {1: "<s>", 2: "</s>"}


def read_tokens(folder: str, size: int, kind: str) -> Dict[str, str]:
    """vocab.json's content: {"id": piece} for every id."""
    path = os.path.join(folder, TOKENS)
    try:
        text = read_regular(path, MAX_TEXT_BYTES)
    except OSError as failure:
        raise NotACheckpoint(path, f"cannot read it ({failure.strerror or failure})", kind) from None
    tokens = read_json(text, path, kind, "it")
    if not isinstance(tokens, list) or not all(isinstance(t, str) for t in tokens):
        raise NotACheckpoint(path, "it is not an array of pieces", kind)
    if len(tokens) != size:
        raise UnsupportedModel(f"{path} has {len(tokens)} pieces; the decoder scores {size}")
    for token_id, mark in SENTENCE_MARKS.items():
        if tokens[token_id] != mark:
            raise UnsupportedModel(f"{path} has {tokens[token_id]!r} at id {token_id}; the recognizer drops that id "
                                   f"as {mark!r}")
    check_pieces(tokens, path)
    return {str(i): piece for i, piece in enumerate(tokens)}
