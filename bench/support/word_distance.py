"""The word-level edit distance the real-speech scripts score with: substitutions, insertions
and deletions each count one, as the project's word error rate counts them; and the words a
transcript is scored by (lower case, no punctuation, numbers in words)."""
from __future__ import annotations

import re
from typing import List, Sequence

SMALL = ("zero one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen sixteen "
         "seventeen eighteen nineteen").split()
TENS = "_ _ twenty thirty forty fifty sixty seventy eighty ninety".split()


def number_words(value: int) -> List[str]:
    if value >= 1000:
        return number_words(value // 1000) + ["thousand"] + (number_words(value % 1000) if value % 1000 else [])
    if value >= 100:
        return [SMALL[value // 100], "hundred"] + (number_words(value % 100) if value % 100 else [])
    if value < 20:
        return [SMALL[value]]
    return [TENS[value // 10]] + ([SMALL[value % 10]] if value % 10 else [])


def scored_words(text: str) -> List[str]:
    words: List[str] = []
    for word in re.split(r"[^\w']+", text.lower().replace("_", " ")):
        word = word.strip("'")
        if not word:
            continue
        if word.isdigit() and len(word) < 7:
            words += number_words(int(word))
        else:
            words.append("mister" if word == "mr" else word)
    return words


def word_distance(reference: Sequence[str], heard: Sequence[str]) -> int:
    row = list(range(len(heard) + 1))
    for i, r in enumerate(reference, 1):
        previous, row[0] = row[0], i
        for j, h in enumerate(heard, 1):
            previous, row[j] = row[j], min(row[j] + 1, row[j - 1] + 1, previous + (r != h))
    return row[len(heard)]
