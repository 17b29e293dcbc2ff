"""Canary's "vocab.json" (token id to piece) from the SentencePiece model inside the archive
or the pieces a model folder lists, after checking that the tokenizer is the one the recognizer's prompt was written for: a single
model whose first pieces are Canary-2's special tokens at the ids the recognizer uses."""
from __future__ import annotations

import json
from typing import Any, Dict, List

import sentencepiece

from model_convert.errors import ConversionError, UnsupportedModel
from model_convert.vocabulary_text import check_pieces

# The ids the recognizer writes and stops at (its prompt for English transcription with
# punctuation, and the end token), with the pieces they must be.
SPECIAL_PIECES = {
    3: "<|endoftext|>", 4: "<|startoftranscript|>", 5: "<|pnc|>", 7: "<|startofcontext|>", 9: "<|noitn|>",
    11: "<|notimestamp|>", 13: "<|nodiarize|>", 16: "<|emo:undefined|>", 64: "<|en|>",
}
UNIFIED_TOKENIZER = "CanaryBPETokenizer"
# The prompt's first id: the piece SentencePiece puts before the first special token.
PROMPT_LEAD = 16053


def read_pieces(config: Dict[str, Any], tokenizer_model: bytes) -> List[str]:
    tokenizer = config.get("tokenizer") if isinstance(config.get("tokenizer"), dict) else {}
    kind = tokenizer.get("type", "bpe")
    if kind != "bpe":
        raise UnsupportedModel(f"tokenizer.type is {kind!r}; the recognizer's prompt ids are those of one "
                               "SentencePiece model holding the special tokens (type 'bpe')")
    custom = tokenizer.get("custom_tokenizer")
    custom_class = custom.get("_target_", "") if isinstance(custom, dict) else custom
    if custom_class and str(custom_class).rsplit(".", 1)[-1] != UNIFIED_TOKENIZER:
        raise UnsupportedModel(f"tokenizer.custom_tokenizer is {custom_class!r}; the recognizer reads the pieces "
                               f"of one SentencePiece model ({UNIFIED_TOKENIZER})")
    processor = sentencepiece.SentencePieceProcessor()
    try:
        processor.LoadFromSerializedProto(tokenizer_model)
    except (RuntimeError, OSError) as failure:
        raise ConversionError(f"the tokenizer model inside the checkpoint cannot be read ({failure})") from None
    pieces = [processor.IdToPiece(i) for i in range(processor.GetPieceSize())]
    check_special_pieces(pieces, "the tokenizer model inside the checkpoint")
    return pieces


def check_special_pieces(pieces: List[str], where: str) -> None:
    """The recognizer's prompt ids hold Canary-2's special tokens, and no piece is unsafe."""
    for index, expected in SPECIAL_PIECES.items():
        found = pieces[index] if index < len(pieces) else None
        if found != expected:
            raise UnsupportedModel(f"token {index} is {found!r}, not {expected!r}: the recognizer's prompt and "
                                   "end token are Canary-2's ids")
    if PROMPT_LEAD >= len(pieces):
        raise UnsupportedModel(f"the tokenizer has {len(pieces)} pieces; the recognizer's prompt starts with "
                               f"token {PROMPT_LEAD}")
    check_pieces(pieces, where)


def padded_size(pieces: List[str]) -> int:
    """The network's vocabulary: the pieces rounded up to a multiple of 8."""
    return -(-len(pieces) // 8) * 8


def vocabulary_json(pieces: List[str]) -> str:
    return json.dumps({str(i): piece for i, piece in enumerate(pieces)}, ensure_ascii=False)
