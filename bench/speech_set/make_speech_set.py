"""Makes the dictation speech set: every sentence of sentences.txt spoken by three piper voices
of the model hub's rhasspy/piper-voices and by espeak-ng, as 16 kHz mono 16-bit WAV files that
start 0.15 s before the speech and end 0.1 s after it, as a push-to-talk dictation does, and
the read speech of Debian's pocketsphinx-testdata as its readers recorded it.
Writes OUT/clips/<voice>-<nnn>.wav (pocketsphinx-<recording>.wav) and OUT/manifest.tsv (clip,
voice, sha256 of the samples, seconds, sentence). The voices speak without their random
variation (noise scales 0), so a run makes the same samples again; the manifest's hashes tell
when it did not. A clip already in OUT/clips is kept, so that a second run speaks nothing.

    python make_speech_set.py OUT [--voices FOLDER] [--every N] [--clips LIST]

With --every N only every Nth sentence is spoken (the first, the N+1st, ...), by every voice;
with --clips LIST only the clips LIST names (one clip name a line) are made and listed.
Run by an interpreter with piper-tts, onnxruntime, numpy and soxr (bench/speech_set/
requirements.txt); the voices are fetched into FOLDER (default OUT/voices) when missing. A
voice the hub does not serve (401, 403, 404) ends the run with status 3 and the reason on
standard error.
"""
from __future__ import annotations

import argparse
import hashlib
import io
import json
import os
import re
import subprocess
import sys
import tempfile
import urllib.error
import urllib.request
import wave
from typing import List, Tuple

import numpy as np
import soxr

HUB = os.environ.get("HF_ENDPOINT", "https://huggingface.co").rstrip("/")
VOICES = (
    ("ljspeech", "en/en_US/ljspeech/medium/en_US-ljspeech-medium"),
    ("john", "en/en_US/john/medium/en_US-john-medium"),
    ("cori", "en/en_GB/cori/high/en_GB-cori-high"),
)
RATE = 16000
LEAD_SECONDS = 0.15
TAIL_SECONDS = 0.10
# A 10 ms frame is speech when its RMS is within this many dB of the clip's loudest frame.
SPEECH_DB = 40.0
# Debian's read speech: "<s> words </s> (name)" lines beside 16 kHz mono recordings.
READ_SPEECH = "/usr/share/pocketsphinx/test/data"
READ_SPEECH_LISTS = ("librivox/transcription", "cards/cards.transcription")
NOT_SERVED = 3


def sentences() -> List[str]:
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sentences.txt")
    with open(path, encoding="utf-8") as text:
        lines = [line.strip() for line in text]
    return [line for line in lines if line]


def fetch_voice(folder: str, path: str) -> str:
    model = os.path.join(folder, os.path.basename(path) + ".onnx")
    for suffix in (".onnx", ".onnx.json"):
        target = os.path.join(folder, os.path.basename(path) + suffix)
        if os.path.isfile(target):
            continue
        partial = target + ".part"
        url = f"{HUB}/rhasspy/piper-voices/resolve/main/{path}{suffix}"
        try:
            with urllib.request.urlopen(url, timeout=300) as answer, open(partial, "wb") as out:
                while chunk := answer.read(1 << 20):
                    out.write(chunk)
        except urllib.error.HTTPError as refusal:
            if refusal.code in (401, 403, 404):
                print(f"make_speech_set: the hub does not serve {url} ({refusal.code})", file=sys.stderr)
                sys.exit(NOT_SERVED)
            raise
        os.replace(partial, target)
    return model


def to_16k(samples: np.ndarray, rate: int) -> np.ndarray:
    mono = samples.astype(np.float32) / 32768.0
    return mono if rate == RATE else soxr.resample(mono, rate, RATE)


def trimmed(samples: np.ndarray) -> np.ndarray:
    """The speech with LEAD_SECONDS before it and TAIL_SECONDS after it; silence (zeros) is
    added where the synthesizer left less."""
    frame = RATE // 100
    frames = len(samples) // frame
    if frames == 0:
        raise ValueError("no audio")
    rms = np.sqrt(np.mean(samples[: frames * frame].reshape(frames, frame) ** 2, axis=1) + 1e-12)
    loud = np.flatnonzero(20 * np.log10(rms / rms.max()) > -SPEECH_DB)
    start, end = loud[0] * frame, (loud[-1] + 1) * frame
    lead, tail = int(LEAD_SECONDS * RATE), int(TAIL_SECONDS * RATE)
    head = samples[max(0, start - lead):start]
    rest = samples[end:end + tail]
    return np.concatenate([np.zeros(lead - len(head), np.float32), head, samples[start:end], rest,
                           np.zeros(tail - len(rest), np.float32)])


def pcm16(samples: np.ndarray) -> bytes:
    return (np.clip(samples, -1.0, 1.0) * 32767.0).round().astype("<i2").tobytes()


def read_wav(data: bytes) -> Tuple[np.ndarray, int]:
    with wave.open(io.BytesIO(data)) as recording:
        if recording.getsampwidth() != 2 or recording.getnchannels() != 1:
            raise ValueError("not mono 16-bit")
        return np.frombuffer(recording.readframes(recording.getnframes()), "<i2"), recording.getframerate()


def piper_speaker(model: str):
    import onnxruntime
    from piper.config import PiperConfig, SynthesisConfig
    from piper.voice import ESPEAK_DATA_DIR, PiperVoice

    # The voice is built on a session of our own rather than by PiperVoice.load, whose session
    # costs seconds to make. Its threads sleep when idle: spinning, they cost a short set four
    # times its synthesis. The samples are the same.
    options = onnxruntime.SessionOptions()
    options.inter_op_num_threads = 1
    options.add_session_config_entry("session.intra_op.allow_spinning", "0")
    with open(model + ".json", encoding="utf-8") as text:
        config = PiperConfig.from_dict(json.load(text))
    voice = PiperVoice(config=config,
                       session=onnxruntime.InferenceSession(model, sess_options=options,
                                                            providers=["CPUExecutionProvider"]),
                       espeak_data_dir=ESPEAK_DATA_DIR, download_dir=os.getcwd())
    config = SynthesisConfig(noise_scale=0.0, noise_w_scale=0.0)

    def speak(text: str) -> Tuple[np.ndarray, int]:
        data = io.BytesIO()
        with wave.open(data, "wb") as out:
            voice.synthesize_wav(text, out, syn_config=config)
        return read_wav(data.getvalue())

    return speak


def espeak(text: str) -> Tuple[np.ndarray, int]:
    with tempfile.NamedTemporaryFile(suffix=".wav") as out:
        subprocess.run(["espeak-ng", "-v", "en-us", "-s", "160", "-w", out.name, text], check=True)
        with open(out.name, "rb") as recording:
            return read_wav(recording.read())


def read_speech() -> List[Tuple[str, str, str]]:
    """Debian's recordings as (clip, file, what the reader said), in the lists' order."""
    utterances = []
    for listing in READ_SPEECH_LISTS:
        path = os.path.join(READ_SPEECH, listing)
        with open(path, encoding="utf-8") as lines:
            for line in lines:
                match = re.search(r"<s>(.*)</s>\s*\((.+)\)", line)
                if match:
                    name = match.group(2)
                    utterances.append((f"pocketsphinx-{name}", os.path.join(os.path.dirname(path), name + ".wav"),
                                       " ".join(match.group(1).split())))
    return utterances


def listed_clips(path: str) -> set:
    """The clip names of a list, one a line; blank lines and lines from "#" on are left out."""
    with open(path, encoding="utf-8") as lines:
        return {line.split("#")[0].strip() for line in lines} - {""}


def kept_clip(path: str) -> bytes:
    """The samples of a clip an earlier run wrote, or nothing (made again) where there is none
    or it cannot be read as one."""
    if not os.path.isfile(path):
        return b""
    try:
        with open(path, "rb") as recording:
            samples, rate = read_wav(recording.read())
    except (OSError, EOFError, ValueError, wave.Error):
        return b""
    return samples.tobytes() if rate == RATE else b""


def write_clip(path: str, data: bytes) -> None:
    partial = path + ".part"
    with wave.open(partial, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(data)
    os.replace(partial, path)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("out")
    parser.add_argument("--voices")
    parser.add_argument("--every", type=int, default=1)
    parser.add_argument("--clips", dest="listed")
    arguments = parser.parse_args()
    if arguments.every < 1:
        parser.error("--every takes a whole number from 1")
    try:
        wanted = listed_clips(arguments.listed) if arguments.listed else None
    except OSError as error:
        parser.error(f"cannot read the list of clips: {error}")
    voices_folder = arguments.voices or os.path.join(arguments.out, "voices")
    clips = os.path.join(arguments.out, "clips")
    os.makedirs(voices_folder, exist_ok=True)
    os.makedirs(clips, exist_ok=True)
    # A voice is loaded only when one of its clips is missing.
    speakers = [(name, lambda path=path: piper_speaker(fetch_voice(voices_folder, path))) for name, path in VOICES]
    speakers = [(name, load) for name, load in speakers if wanted is None or any(clip.startswith(name + "-") for clip in wanted)]
    speakers.append(("espeak", lambda: espeak))
    rows = []

    def add(clip: str, voice: str, data: bytes, sentence: str) -> None:
        rows.append(f"{clip}\t{voice}\t{hashlib.sha256(data).hexdigest()}\t{len(data) / 2 / RATE:.2f}\t{sentence}")

    for voice, load in speakers:
        speak = None
        for number, sentence in enumerate(sentences(), 1):
            if (number - 1) % arguments.every:
                continue
            clip = f"{voice}-{number:03d}"
            if wanted is not None and clip not in wanted:
                continue
            path = os.path.join(clips, clip + ".wav")
            data = kept_clip(path)
            if not data:
                speak = speak or load()
                samples, rate = speak(sentence)
                data = pcm16(trimmed(to_16k(samples, rate)))
                write_clip(path, data)
            add(clip, voice, data, sentence)
    for clip, source, sentence in read_speech():
        if wanted is not None and clip not in wanted:
            continue
        with open(source, "rb") as recording:
            samples, rate = read_wav(recording.read())
        data = samples.tobytes() if rate == RATE else pcm16(to_16k(samples, rate))
        path = os.path.join(clips, clip + ".wav")
        if kept_clip(path) != data:
            write_clip(path, data)
        add(clip, "pocketsphinx", data, sentence)
    unknown = sorted((wanted or set()) - {row.split("\t")[0] for row in rows})
    if unknown:
        print(f"make_speech_set: the set has no clip {', '.join(unknown)}", file=sys.stderr)
        return 2
    manifest = os.path.join(arguments.out, "manifest.tsv")
    with open(manifest + ".part", "w", encoding="utf-8") as out:
        out.write("clip\tvoice\tsha256\tseconds\tsentence\n" + "\n".join(rows) + "\n")
    os.replace(manifest + ".part", manifest)
    print(f"{len(rows)} clips in {clips}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
