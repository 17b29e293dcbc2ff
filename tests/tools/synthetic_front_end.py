"""Stand-ins of the English front end's files that Kokoro and StyleTTS2 read from the
"kokoro" folder beside their sets, which only the model hub gives: the grapheme-to-phoneme
pair (g2p_vocab.json, G2PEncoder.mlmodelc, G2PDecoder.mlmodelc) and the pronunciation
lexicon (us_lexicon_cache.json). The pair spells a word letter by letter; every letter is a
symbol of both engines' tables."""
from __future__ import annotations

import json
import os
import string
from typing import Dict

import torch

from model_convert.contract import COMPILED_MODEL
from model_convert.folder import FLEXIBLE, Description, Feature, write_model, write_text

BOS, EOS, UNK = 1, 2, 3
FIRST_LETTER = 4
LETTERS = string.ascii_lowercase
CLASSES = FIRST_LETTER + len(LETTERS)


class CopyingEncoder(torch.nn.Module):
    """Hands the input ids on as the hidden states."""

    def forward(self, inputs: Dict[str, torch.Tensor]) -> Dict[str, torch.Tensor]:
        return {"encoder_hidden_states": inputs["input_ids"].float().unsqueeze(2)}


class CopyingDecoder(torch.nn.Module):
    """Position j predicts encoder input j + 1, so the word's ids come back in order and the
    end id stops decoding."""

    def __init__(self) -> None:
        super().__init__()
        self.classes = CLASSES

    def forward(self, inputs: Dict[str, torch.Tensor]) -> Dict[str, torch.Tensor]:
        source = inputs["encoder_hidden_states"][0, :, 0].long()
        positions = torch.clamp(inputs["position_ids"][0].long() - 1, 0, source.size(0) - 1)
        targets = torch.index_select(source, 0, positions)
        logits = (targets.unsqueeze(1) == torch.arange(self.classes).unsqueeze(0)).float()
        return {"logits": logits.unsqueeze(0) + inputs["causal_mask"][:, :, :1] * 0.0}


def write(folder: str) -> None:
    """Writes the four files into `folder` (the models root's "kokoro")."""
    f32, i32 = COMPILED_MODEL.types.float32, COMPILED_MODEL.types.int32
    t = FLEXIBLE
    os.makedirs(folder, exist_ok=True)
    ids = {letter: FIRST_LETTER + index for index, letter in enumerate(LETTERS)}
    write_text(os.path.join(folder, "g2p_vocab.json"), json.dumps({
        "grapheme_to_id": ids, "id_to_phoneme": {str(i): letter for letter, i in ids.items()},
        "bos_token_id": BOS, "eos_token_id": EOS, "unk_token_id": UNK}))
    hidden = Feature("encoder_hidden_states", f32, [1, t, 1])
    write_model(os.path.join(folder, "G2PEncoder.mlmodelc"), CopyingEncoder(),
                Description([Feature("input_ids", i32, [1, t])], [hidden]))
    write_model(os.path.join(folder, "G2PDecoder.mlmodelc"), CopyingDecoder(),
                Description([Feature("decoder_input_ids", i32, [1, t]), hidden, Feature("position_ids", i32, [1, t]),
                             Feature("causal_mask", f32, [1, t, t])],
                            [Feature("logits", f32, [1, t, CLASSES])]))
    write_text(os.path.join(folder, "us_lexicon_cache.json"), json.dumps({
        "lower": {"hello": ["h", "ə", "l", "o"], "world": ["w", "ɜ", "ɹ", "l", "d"]}, "caseSensitive": {}},
        ensure_ascii=False))
