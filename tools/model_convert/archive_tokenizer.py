"""The pieces of the SentencePiece model inside a NeMo archive, in id order, each checked as
a piece the recognizers may type."""
from __future__ import annotations

from typing import List

import sentencepiece

from model_convert.errors import ConversionError
from model_convert.vocabulary_text import check_pieces


def read_pieces(tokenizer_model: bytes) -> List[str]:
    processor = sentencepiece.SentencePieceProcessor()
    try:
        processor.LoadFromSerializedProto(tokenizer_model)
    except (RuntimeError, OSError) as failure:
        raise ConversionError(f"the tokenizer model inside the checkpoint cannot be read ({failure})") from None
    pieces = [processor.IdToPiece(i) for i in range(processor.GetPieceSize())]
    check_pieces(pieces, "the tokenizer model inside the checkpoint")
    return pieces
