"""Writes synthetic Kokoro and StyleTTS2 checkpoints in the publishers' layouts into
FOLDER/checkpoints and converts them as the user's convert command does into the folder the
engines read (the synthesis cache's Models, or --models-dir), with stand-ins of the English
front end's files beside them (Models/kokoro), which only the model hub gives. The C++
suites speak through the converted sets and download the checkpoints from a loopback hub."""
import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
# Run by hand as well as by the tests: the converter package and this folder's modules.
sys.path[:0] = [os.path.join(HERE, "..", "..", "tools"), HERE]

# Where each publisher keeps its files, as the hub (or the code host) serves them.
KOKORO_REPOSITORY = os.path.join("hexgrad", "Kokoro-82M")
KOKORO_VOICES = os.path.join("hexgrad", "kokoro", "kokoro.js", "voices")
STYLETTS2_FOLDER = os.path.join("yl4579", "StyleTTS2-LibriTTS", "Models", "LibriTTS")
KOKORO_SEED = 3


def write(folder: str, models: str) -> int:
    import synthetic_front_end
    import synthetic_tts as synthetic
    from model_convert.cli import main

    checkpoints = os.path.join(folder, "checkpoints")
    kokoro = synthetic.write_kokoro(os.path.join(checkpoints, KOKORO_REPOSITORY), seed=KOKORO_SEED)
    voices = os.path.join(checkpoints, KOKORO_VOICES)
    os.makedirs(voices, exist_ok=True)
    with open(os.path.join(voices, "af_heart.bin"), "wb") as out:
        out.write(synthetic.kokoro_voice(KOKORO_SEED)[:, 0].contiguous().numpy().astype("<f4").tobytes())
    styletts2 = synthetic.write_styletts2(os.path.join(checkpoints, STYLETTS2_FOLDER))
    for arguments in ([kokoro, "--kind", "kokoro", "--models-dir", os.path.join(models, "kokoro-82m-coreml")],
                      [styletts2, "--kind", "styletts2", "--models-dir", models]):
        status = main(arguments + ["--force"])
        if status:
            return status
    synthetic_front_end.write(os.path.join(models, "kokoro"))
    print(f"converted sets and front end in {models}")
    return 0


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("folder", help="receives checkpoints/ (the publishers' files)")
    parser.add_argument("--models-dir", help="the converted sets' folder (default: the engines' "
                                             "$XDG_CACHE_HOME/rivulet/Models)")
    arguments = parser.parse_args()
    # Imported after parsing, so that --help and a wrong option answer without torch.
    from model_convert.cli import default_synthesis_dir

    sys.exit(write(arguments.folder, arguments.models_dir or default_synthesis_dir()))
