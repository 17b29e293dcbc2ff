"""Writes a synthetic Whisper checkpoint in the model-hub layout (tiny width, one layer in the
encoder, two in the decoder, transcripts that end after a few words) and converts it into
<folder>, as the user's convert command does, for the C++ tests that load it through the
Whisper stages and transcribe with it. Beside it, <folder>/earlier holds the same set with
the decoder as the converter wrote it before windows had a state of their own."""
import os
import shutil
import sys
import tempfile

import synthetic_whisper as synthetic
from earlier_whisper_decoder import memo_description, with_memo
from model_convert.cli import main
from model_convert.folder import write_model
from model_convert.whisper.checkpoint import read_whisper_checkpoint
from model_convert.whisper.convert import DECODER_STAGE, build_stages, descriptions

FOLDER = "openai_whisper-tiny"

if __name__ == "__main__":
    dims = synthetic.Dims(n_audio_state=384, n_text_state=384, n_audio_head=6, n_text_head=6,
                          n_audio_layer=1, n_text_layer=2)
    tensors = synthetic.state_dict(dims, seed=8, end_at=synthetic.TRANSCRIPT_END)
    models = sys.argv[1]
    with tempfile.TemporaryDirectory() as scratch:
        hub = synthetic.write_hub(os.path.join(scratch, "whisper-tiny"), dims, tensors)
        status = main([hub, "--models-dir", models, "--force"])
        if status != 0:
            sys.exit(status)
        earlier = os.path.join(models, "earlier", FOLDER)
        shutil.rmtree(earlier, ignore_errors=True)
        shutil.copytree(os.path.join(models, FOLDER), earlier)
        decoder = with_memo(build_stages(read_whisper_checkpoint(hub))[DECODER_STAGE])
        described = descriptions(dims.as_dict(), {"variant": "tiny", "precision": "float32"})["decoder"]
        shutil.rmtree(os.path.join(earlier, DECODER_STAGE))
        write_model(os.path.join(earlier, DECODER_STAGE), decoder, memo_description(described))
