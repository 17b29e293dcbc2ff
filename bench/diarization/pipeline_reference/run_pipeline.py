"""The publisher's diarization pipeline, through its public API only, on the weights of a
pipeline folder in the published layout (written by tests/tools/synthetic_diarizer.py, the
folder our converter reads): real speech looped to the given length, diarized `rounds` times.
Prints one line per round with the seconds, the real-time factor and the peak resident memory.
Run by compare_pipeline.sh inside the virtual environment it installs the pipeline into.
   run_pipeline.py PIPELINE_FOLDER SECONDS THREADS ROUND_NUMBER WAV..."""
import os
import resource
import sys
import time
import wave

import numpy as np
import torch

here = os.path.dirname(os.path.abspath(__file__))
# The pickled checkpoints name the stand-in classes of the folder's writer.
sys.path.insert(0, os.path.join(here, "..", "..", "..", "tests", "tools"))

from pyannote.audio.core.plda import PLDA  # noqa: E402
from pyannote.audio.core.task import Problem, Resolution, Specifications  # noqa: E402
from pyannote.audio.models.embedding import WeSpeakerResNet34  # noqa: E402
from pyannote.audio.models.segmentation import PyanNet  # noqa: E402
from pyannote.audio.pipelines import SpeakerDiarization  # noqa: E402


def looped_speech(files, seconds):
    pieces = []
    for name in files:
        with wave.open(name, "rb") as f:
            pieces.append(np.frombuffer(f.readframes(f.getnframes()), dtype="<i2").astype(np.float32) / 32768)
    speech = np.concatenate(pieces)
    count = int(seconds * 16000)
    return np.resize(speech, count)  # repeats the files end to end


def state(path):
    return torch.load(path, map_location="cpu", weights_only=False)["state_dict"]


def main():
    folder, seconds, threads, round_number = sys.argv[1], float(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    torch.set_num_threads(threads)
    segmentation = PyanNet(sincnet={"stride": 10},
                           lstm={"hidden_size": 128, "num_layers": 4, "bidirectional": True, "monolithic": True},
                           linear={"hidden_size": 128, "num_layers": 2})
    segmentation.specifications = Specifications(
        problem=Problem.MONO_LABEL_CLASSIFICATION, resolution=Resolution.FRAME, duration=10.0,
        classes=["speaker#1", "speaker#2", "speaker#3"], powerset_max_classes=2, permutation_invariant=True)
    segmentation.build()
    segmentation.load_state_dict(state(os.path.join(folder, "segmentation", "pytorch_model.bin")), strict=True)
    embedding = WeSpeakerResNet34()
    embedding.load_state_dict(state(os.path.join(folder, "embedding", "pytorch_model.bin")), strict=True)
    plda = PLDA(os.path.join(folder, "plda", "xvec_transform.npz"), os.path.join(folder, "plda", "plda.npz"))
    # The settings our diarizer runs with: 2 s hop, overlap left out of the embeddings, 32 a batch.
    pipeline = SpeakerDiarization(segmentation=segmentation.eval(), embedding=embedding.eval(), plda=plda,
                                  segmentation_step=0.2, embedding_exclude_overlap=True,
                                  embedding_batch_size=32, segmentation_batch_size=32)
    pipeline.instantiate({"segmentation": {"min_duration_off": 0.0},
                          "clustering": {"threshold": 0.6, "Fa": 0.07, "Fb": 0.8}})
    audio = torch.from_numpy(looped_speech(sys.argv[5:], seconds))[None, :]
    pipeline({"waveform": audio[:, :320000], "sample_rate": 16000})  # warm
    start = time.perf_counter()
    output = pipeline({"waveform": audio, "sample_rate": 16000})
    elapsed = time.perf_counter() - start
    diarization = getattr(output, "speaker_diarization", output)
    speakers = len(diarization.labels())
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
    print(f"round {round_number} reference pipeline: {elapsed:.2f} s, real-time factor {elapsed / seconds:.4f}, "
          f"{speakers} speakers, peak RSS {peak:.0f} MB", flush=True)


if __name__ == "__main__":
    main()
