#!/usr/bin/env python3
"""Writes LuxTTS's English pronunciation resources from what Debian ships.

The lexicon's rows are espeak-ng's American English reading of every plain ASCII word of a
word list (Debian's wamerican), in IPA without tie marks: the phonemes LuxTTS was trained on
come from the same reader. Only the ordinary pronunciation is given; the context forms are
left out, and so are phrases, homographs and the word sets, which espeak-ng does not expose.
A one-letter word is read as espeak-ng reads it in running text ("a" as the article);
the letters' names are its reading of each capital letter alone.

    make_luxtts_lexicon.py --words /usr/share/dict/american-english --out build/resources

The lexicon file is one raw DEFLATE stream; both files come out the same for the same
inputs, so the build can compare them.
"""
import argparse
import ctypes
import json
import os
import re
import string
import sys
import tempfile
import zlib

LEXICON = "luxtts_en_us_lexicon.tsv.gz"
AUX = "luxtts_en_us_g2p_aux.json"
VOICE = b"en-us"
# espeak-ng's API values: synchronous output, no audio, UTF-8 text, IPA phonemes.
AUDIO_OUTPUT_SYNCHRONOUS = 2
INITIALIZE_DONT_EXIT = 0x8000
CHARS_UTF8 = 1
PHONEMES_IPA = 0x02
# What the G2P reads as one word: ASCII letters with inner apostrophes.
WORD = re.compile(r"[A-Za-z]+(?:'[A-Za-z]+)*")
# The word a one-letter word is read before.
CARRIER = "cat"


class Espeak:
    def __init__(self):
        try:
            self.lib = ctypes.CDLL("libespeak-ng.so.1")
        except OSError as error:
            sys.exit(f"espeak-ng's library is missing ({error}); install the espeak-ng package")
        self.lib.espeak_Initialize.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_char_p, ctypes.c_int]
        self.lib.espeak_SetVoiceByName.argtypes = [ctypes.c_char_p]
        self.lib.espeak_TextToPhonemes.restype = ctypes.c_char_p
        self.lib.espeak_TextToPhonemes.argtypes = [ctypes.POINTER(ctypes.c_void_p), ctypes.c_int, ctypes.c_int]
        if self.lib.espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, None, INITIALIZE_DONT_EXIT) <= 0:
            sys.exit("espeak-ng did not start (is espeak-ng-data installed?)")
        if self.lib.espeak_SetVoiceByName(VOICE) != 0:
            sys.exit(f"espeak-ng has no {VOICE.decode()} voice")

    def phonemes(self, text: str) -> str:
        """The IPA of `text`, its clauses joined by spaces."""
        buffer = ctypes.create_string_buffer(text.encode("utf-8"))
        cursor = ctypes.c_void_p(ctypes.addressof(buffer))
        clauses = []
        while cursor.value:
            clause = self.lib.espeak_TextToPhonemes(ctypes.byref(cursor), CHARS_UTF8, PHONEMES_IPA)
            if clause:
                clauses.append(clause.decode("utf-8").strip())
        return " ".join(c for c in clauses if c)


def words(path: str):
    seen = set()
    with open(path, encoding="utf-8", errors="replace") as lines:
        for line in lines:
            word = line.strip()
            if WORD.fullmatch(word) and word not in seen:
                seen.add(word)
                yield word


def reading(espeak: Espeak, word: str) -> str:
    """The word's reading in running text. Alone, espeak-ng reads a single letter as its name
    ("a" as the letter A), so a one-letter word is read before another word instead."""
    if len(word) == 1:
        return espeak.phonemes(f"{word} {CARRIER}").split(" ")[0]
    return espeak.phonemes(word)


def lexicon_text(espeak: Espeak, word_list: str) -> str:
    rows = []
    for word in sorted(words(word_list)):
        pronunciation = reading(espeak, word)
        if pronunciation and "\t" not in pronunciation and "\n" not in pronunciation:
            rows.append(f"{word}\t{pronunciation}\n")
    return "".join(rows)


def aux_json(espeak: Espeak) -> str:
    letters = {letter: espeak.phonemes(letter.upper()) for letter in string.ascii_lowercase}
    document = {"phrases": {}, "homographs": {}, "flag_sets": {}, "letters": letters}
    return json.dumps(document, ensure_ascii=False, sort_keys=True, indent=1) + "\n"


def raw_deflate(text: str) -> bytes:
    compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
    return compressor.compress(text.encode("utf-8")) + compressor.flush()


def write_atomically(path: str, data: bytes):
    folder = os.path.dirname(path) or "."
    os.makedirs(folder, exist_ok=True)
    handle, temporary = tempfile.mkstemp(dir=folder, prefix=".partial-")
    try:
        with os.fdopen(handle, "wb") as out:
            out.write(data)
        os.chmod(temporary, 0o644)
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--words", required=True, help="a word list, one word a line")
    parser.add_argument("--out", required=True, help="the folder to write both files into")
    arguments = parser.parse_args()
    if not os.path.isfile(arguments.words):
        sys.exit(f"{arguments.words}: no such word list; install the wamerican package")
    espeak = Espeak()
    write_atomically(os.path.join(arguments.out, LEXICON), raw_deflate(lexicon_text(espeak, arguments.words)))
    write_atomically(os.path.join(arguments.out, AUX), aux_json(espeak).encode("utf-8"))


if __name__ == "__main__":
    main()
