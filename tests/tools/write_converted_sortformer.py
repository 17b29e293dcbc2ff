"""Converts synthetic checkpoints of both Sortformer streaming releases into
<data home>/Rivulet/Models, as the user's convert command does, and writes beside them
(sortformer-reference.json) what the publisher's own computations give on the same weights
for a recording of read speech: its streaming loop under several presets' geometry and its
full-context forward of the scaled waveform. The C++ suite runs the diarizers on the converted folders and compares."""
from __future__ import annotations

import argparse
import json
import os
import sys
import tempfile
import wave

RECORDING = "/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-0870.wav"
# The diarizer's presets of the v2.1 folders: core, left and right context, FIFO, cache, and
# the update period.
PRESETS = {
    "Sortformer_v2.1": (6, 1, 7, 40, 188, 31),
    "SortformerNvidiaLow_v2.1": (6, 1, 7, 188, 188, 144),
    "SortformerNvidiaHigh_v2.1": (340, 1, 40, 40, 188, 340),
    "SortformerEfficient_v2.1": (25, 1, 7, 40, 188, 31),
}


def read_recording(path: str):
    import numpy as np

    with wave.open(path) as recording:
        assert recording.getframerate() == 16000 and recording.getnchannels() == 1
        data = np.frombuffer(recording.readframes(recording.getnframes()), dtype="<i2")
    return data.astype(np.float32) / 32768.0


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("data_home", help="the data home whose Rivulet/Models folder receives the folders")
    args = parser.parse_args()
    # Imported after parsing, so that --help and a wrong option answer without loading torch.
    import sortformer_reference as reference
    import synthetic_checkpoint
    import synthetic_sortformer
    from model_convert.cli import main as convert

    models = os.path.join(args.data_home, "Rivulet", "Models")
    shape = synthetic_sortformer.Shape(layers=1, tf_layers=1)
    weights = {}
    with tempfile.TemporaryDirectory() as scratch:
        for release, seed in (("v2", 3), ("v2.1", 4)):
            weights = synthetic_sortformer.state_dict(shape, seed)
            path = synthetic_checkpoint.write_archive(
                os.path.join(scratch, f"diar_streaming_sortformer_4spk-{release}.nemo"),
                synthetic_sortformer.model_config(shape), weights, None)
            if convert([path, "--models-dir", models, "--force"]) != 0:
                return 1
    network = reference.Network(weights, shape.layers, shape.tf_layers)  # the v2.1 release's
    recording = read_recording(RECORDING)
    features = reference.features(recording)
    # The full-context forward first scales the waveform by its largest sample (signed).
    scaled = reference.features(recording / (recording.max() + 0.001))
    document = {
        "recording": RECORDING,
        "streaming": {name: reference.streaming_run(network, features, reference.Geometry(*preset)).flatten().tolist()
                      for name, preset in PRESETS.items()},
        "offline": network.full_context(scaled.t(), scaled.shape[0]).flatten().tolist(),
    }
    with open(os.path.join(args.data_home, "sortformer-reference.json"), "w", encoding="utf-8") as out:
        json.dump(document, out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
