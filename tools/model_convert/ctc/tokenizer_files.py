"""The two tokenizer files of a CTC keyword set, from the SentencePiece model inside the
checkpoint: "vocab.json" (token id to piece) and "tokenizer.json" (a byte-pair tokenizer of
the same pieces, whose merges are derived from the pieces themselves; see README.md)."""
from __future__ import annotations

import json
from typing import Dict, List, Tuple

UNKNOWN = "<unk>"


def vocabulary_json(pieces: List[str]) -> str:
    return json.dumps({str(i): piece for i, piece in enumerate(pieces)}, ensure_ascii=False)


def merges(pieces: List[str]) -> List[Tuple[str, str]]:
    """Every way a piece splits into two pieces of the vocabulary, ranked by the merged piece's
    id (a byte-pair vocabulary lists a merge's result after its parts, in merge order), then
    by the left and right pieces' ids."""
    ids: Dict[str, int] = {}
    for index, piece in enumerate(pieces):
        ids.setdefault(piece, index)
    ranked = []
    for index, piece in enumerate(pieces):
        if piece.startswith("<") and piece.endswith(">"):
            continue  # control and byte pieces are never merged
        for split in range(1, len(piece)):
            left, right = piece[:split], piece[split:]
            if left in ids and right in ids:
                ranked.append((index, ids[left], ids[right], left, right))
    ranked.sort()
    return [(left, right) for _, _, _, left, right in ranked]


def tokenizer_json(pieces: List[str]) -> str:
    vocab: Dict[str, int] = {}
    for index, piece in enumerate(pieces):
        vocab.setdefault(piece, index)
    added = [{"id": vocab[UNKNOWN], "content": UNKNOWN, "special": True}] if UNKNOWN in vocab else []
    document = {
        "version": "1.0",
        "added_tokens": added,
        "model": {"type": "BPE", "unk_token": UNKNOWN, "vocab": vocab,
                  "merges": [f"{left} {right}" for left, right in merges(pieces)]},
    }
    return json.dumps(document, ensure_ascii=False)
