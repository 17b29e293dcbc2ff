"""Which characters a vocabulary piece may hold. A piece is text the application types into
another window; C0 and C1 controls (escape sequences, line breaks) and the bidirectional
embedding, override and isolate marks never belong in one. The tokenizers' own markers are
printable stand-ins ("\u2581" for a word start, "<0x0A>" for a byte, byte-level BPE's
characters from U+0100 on for the unprintable bytes), so real vocabularies pass."""
from __future__ import annotations

import re
from typing import Iterable

from model_convert.errors import UnsafeVocabulary

_FORBIDDEN = re.compile("[\u0000-\u001f\u007f-\u009f\u202a-\u202e\u2066-\u2069]")


def check_pieces(pieces: Iterable[str], where: str) -> None:
    """Raises UnsafeVocabulary naming `where` at the first piece with a forbidden character."""
    for piece in pieces:
        found = _FORBIDDEN.search(piece)
        if found:
            raise UnsafeVocabulary(where, piece, found.group())
