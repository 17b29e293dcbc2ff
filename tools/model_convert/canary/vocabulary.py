"""Canary's "vocab.json" (token id to piece) from the SentencePiece model inside the archive
or the pieces a model folder lists, and the recognizer's prompt and end token as that
tokenizer numbers them: the ids are looked up by piece, as checkpoints order their special
tokens differently."""
from __future__ import annotations

import json
from dataclasses import dataclass
from typing import Any, Dict, List

from model_convert.archive_tokenizer import read_pieces as archive_pieces
from model_convert.contract import CANARY
from model_convert.errors import UnsupportedModel

# The recognizer's prompt for English transcription with punctuation, as pieces: the word
# mark SentencePiece puts before the first special token, then the context, task, emotion,
# source and target language and the flags.
WORD_MARK = "\u2581"
PROMPT_PIECES = (WORD_MARK, "<|startofcontext|>", "<|startoftranscript|>", "<|emo:undefined|>", "<|en|>", "<|en|>",
                 "<|pnc|>", "<|noitn|>", "<|notimestamp|>", "<|nodiarize|>")
END_PIECE = "<|endoftext|>"
UNIFIED_TOKENIZER = "CanaryBPETokenizer"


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
    return archive_pieces(tokenizer_model)


@dataclass(frozen=True)
class PromptIds:
    prompt: List[int]
    end: int


def prompt_ids(pieces: List[str], where: str) -> PromptIds:
    """The prompt's and the end token's ids in `pieces`; a piece missing, or listed twice so
    that its id is unclear, is refused."""
    ids: Dict[str, int] = {}
    for index, piece in enumerate(pieces):
        if piece in PROMPT_PIECES or piece == END_PIECE:
            if piece in ids:
                raise UnsupportedModel(f"{where} lists {piece!r} as both token {ids[piece]} and token {index}")
            ids[piece] = index
    for piece in PROMPT_PIECES + (END_PIECE,):
        if piece not in ids:
            raise UnsupportedModel(f"{where} has no piece {piece!r}, which the recognizer's prompt and end "
                                   "token need")
    return PromptIds(prompt=[ids[piece] for piece in PROMPT_PIECES], end=ids[END_PIECE])


def prompt_metadata(ids: PromptIds) -> Dict[str, str]:
    """The ids as the decoder's model.json notes carry them: the prompt space-separated."""
    return {CANARY.promptIdsKey: " ".join(str(i) for i in ids.prompt), CANARY.endIdKey: str(ids.end)}


def padded_size(pieces: List[str]) -> int:
    """The network's vocabulary: the pieces rounded up to a multiple of 8."""
    return -(-len(pieces) // 8) * 8


def vocabulary_json(pieces: List[str]) -> str:
    return json.dumps({str(i): piece for i, piece in enumerate(pieces)}, ensure_ascii=False)
