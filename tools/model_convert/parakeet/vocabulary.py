"""The vocabulary file: token id to SentencePiece piece, from the tokenizer inside the archive
or the pieces a model folder lists."""
from __future__ import annotations

import json
from typing import Dict, List, Optional

import sentencepiece

from model_convert.errors import ConversionError, ShapeMismatch
from model_convert.vocabulary_text import check_pieces


def vocabulary_json(tokenizer_model: Optional[bytes], vocab_size: int, listed: Optional[List[str]] = None) -> str:
    if listed is not None:
        if len(listed) != vocab_size:
            raise ShapeMismatch("tokenizer (pieces)", [vocab_size], [len(listed)])
        pieces = {str(i): piece for i, piece in enumerate(listed)}
        check_pieces(pieces.values(), "the tokenizer of the model folder")
        return json.dumps(pieces, ensure_ascii=False)
    processor = sentencepiece.SentencePieceProcessor()
    try:
        processor.LoadFromSerializedProto(tokenizer_model)
    except (RuntimeError, OSError) as failure:
        raise ConversionError(f"the tokenizer model inside the checkpoint cannot be read ({failure})") from None
    if processor.GetPieceSize() != vocab_size:
        raise ShapeMismatch("tokenizer.model (pieces)", [vocab_size], [processor.GetPieceSize()])
    pieces = {str(i): processor.IdToPiece(i) for i in range(vocab_size)}
    check_pieces(pieces.values(), "the tokenizer model inside the checkpoint")
    return json.dumps(pieces, ensure_ascii=False)
