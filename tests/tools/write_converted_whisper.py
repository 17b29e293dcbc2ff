"""Writes a synthetic Whisper checkpoint in the model-hub layout (tiny width, one layer in the
encoder, two in the decoder, transcripts that end after a few words) and converts it into
<folder>, as the user's convert command does, for the C++ tests that load it through the
Whisper stages and transcribe with it."""
import os
import sys
import tempfile

import synthetic_whisper as synthetic
from model_convert.cli import main

if __name__ == "__main__":
    dims = synthetic.Dims(n_audio_state=384, n_text_state=384, n_audio_head=6, n_text_head=6,
                          n_audio_layer=1, n_text_layer=2)
    tensors = synthetic.state_dict(dims, seed=8, end_at=synthetic.TRANSCRIPT_END)
    with tempfile.TemporaryDirectory() as scratch:
        hub = synthetic.write_hub(os.path.join(scratch, "whisper-tiny"), dims, tensors)
        sys.exit(main([hub, "--models-dir", sys.argv[1], "--force"]))
