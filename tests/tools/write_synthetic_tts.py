"""Writes synthetic Kokoro and StyleTTS2 checkpoints in the publishers' layouts and converts
them as the user's convert command does, for the C++ suites that speak through the
converted sets and that download the checkpoints from a loopback hub."""
import argparse
import os
import sys

# Where each publisher keeps its files, as the hub (or the code host) serves them.
KOKORO_REPOSITORY = os.path.join("hexgrad", "Kokoro-82M")
KOKORO_VOICES = os.path.join("hexgrad", "kokoro", "kokoro.js", "voices")
STYLETTS2_FOLDER = os.path.join("yl4579", "StyleTTS2-LibriTTS", "Models", "LibriTTS")
KOKORO_SEED = 3


def write(folder: str) -> int:
    import synthetic_tts as synthetic
    from model_convert.cli import main

    checkpoints = os.path.join(folder, "checkpoints")
    kokoro = synthetic.write_kokoro(os.path.join(checkpoints, KOKORO_REPOSITORY), seed=KOKORO_SEED)
    voices = os.path.join(checkpoints, KOKORO_VOICES)
    os.makedirs(voices, exist_ok=True)
    with open(os.path.join(voices, "af_heart.bin"), "wb") as out:
        out.write(synthetic.kokoro_voice(KOKORO_SEED)[:, 0].contiguous().numpy().astype("<f4").tobytes())
    styletts2 = synthetic.write_styletts2(os.path.join(checkpoints, STYLETTS2_FOLDER))
    models = os.path.join(folder, "Models")
    for arguments in ([kokoro, "--kind", "kokoro", "--models-dir", os.path.join(models, "kokoro-82m-coreml")],
                      [styletts2, "--kind", "styletts2", "--models-dir", models]):
        status = main(arguments + ["--force"])
        if status:
            return status
    return 0


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("folder", help="receives checkpoints/ (the publishers' files) and Models/ (the converted sets)")
    # write() imports torch only after parsing, so that --help and a wrong option answer without it.
    sys.exit(write(parser.parse_args().folder))
