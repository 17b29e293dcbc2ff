"""The SentencePiece model of SenseVoice as our vocab.json: piece i at index i. Our recognizer
joins the pieces as text, so a model with byte pieces (<0xNN>, which the publisher's decoder
turns into the bytes of a character) would type them as they are: such a model is refused."""
from __future__ import annotations

import os
from typing import List

import sentencepiece

from model_convert.errors import NotACheckpoint, UnsupportedModel
from model_convert.regular_file import read_regular
from model_convert.vocabulary_text import check_pieces

BPE_MODEL = "chn_jpn_yue_eng_ko_spectok.bpe.model"
# The publisher's is 368 kB.
MAX_MODEL_BYTES = 64 << 20


def read_pieces(folder: str, size: int, kind: str) -> List[str]:
    path = os.path.join(folder, BPE_MODEL)
    try:
        proto = read_regular(path, MAX_MODEL_BYTES)
        model = sentencepiece.SentencePieceProcessor()
        model.LoadFromSerializedProto(proto)
    except OSError as failure:
        raise NotACheckpoint(path, f"cannot read it ({failure.strerror or failure})", kind) from None
    except RuntimeError:
        raise NotACheckpoint(path, "it is not a SentencePiece model", kind) from None
    count = model.GetPieceSize()
    byte_pieces = [i for i in range(count) if model.IsByte(i)]
    if byte_pieces:
        raise UnsupportedModel(f"{path} has byte pieces (such as {model.IdToPiece(byte_pieces[0])!r}), which the "
                               "recognizer would type as they are")
    if count != size:
        raise UnsupportedModel(f"{path} has {count} pieces; the CTC projection scores {size}")
    pieces = [model.IdToPiece(i) for i in range(count)]
    check_pieces(pieces, path)
    return pieces
