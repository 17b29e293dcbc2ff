"""The word-level edit distance the real-speech scripts score with: substitutions, insertions
and deletions each count one, as the project's word error rate counts them."""
from __future__ import annotations

from typing import Sequence


def word_distance(reference: Sequence[str], heard: Sequence[str]) -> int:
    row = list(range(len(heard) + 1))
    for i, r in enumerate(reference, 1):
        previous, row[0] = row[0], i
        for j, h in enumerate(heard, 1):
            previous, row[j] = row[j], min(row[j] + 1, row[j - 1] + 1, previous + (r != h))
    return row[len(heard)]
