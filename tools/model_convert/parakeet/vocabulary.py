"""The vocabulary file: token id to SentencePiece piece, from the tokenizer inside the archive."""
from __future__ import annotations

import json
from typing import Dict

import sentencepiece

from model_convert.errors import ConversionError, ShapeMismatch
from model_convert.vocabulary_text import check_pieces


def vocabulary_json(tokenizer_model: bytes, vocab_size: int) -> str:
    processor = sentencepiece.SentencePieceProcessor()
    try:
        processor.LoadFromSerializedProto(tokenizer_model)
    except (RuntimeError, OSError) as failure:
        raise ConversionError(f"the tokenizer model inside the checkpoint cannot be read ({failure})") from None
    if processor.GetPieceSize() != vocab_size:
        raise ShapeMismatch("tokenizer.model (pieces)", [vocab_size], [processor.GetPieceSize()])
    pieces: Dict[str, str] = {str(i): processor.IdToPiece(i) for i in range(vocab_size)}
    check_pieces(pieces.values(), "the tokenizer model inside the checkpoint")
    return json.dumps(pieces, ensure_ascii=False)
