"""Writes a synthetic Whisper checkpoint in the model-hub layout (tiny width, one layer in the
encoder, two in the decoder, transcripts that end after a few words) and converts it into
<folder>, as the user's convert command does, for the C++ tests that load it through the
Whisper stages and transcribe with it. Beside it, <folder>/earlier and
<folder>/earlier-cross-state hold the same set with the decoder in the forms the converter
wrote before: without a state of its own, and with the cross-attention alone in its state."""
import argparse
import os
import shutil
import sys
import tempfile

FOLDER = "openai_whisper-tiny"

if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("folder", help="the models folder the converted sets go to")
    models = parser.parse_args().folder
    # Imported after parsing, so that --help and a wrong option answer without loading torch.
    import synthetic_whisper as synthetic
    from earlier_whisper_decoder import earlier_decoder, earlier_description
    from model_convert.cli import main
    from model_convert.folder import write_model
    from model_convert.whisper.checkpoint import read_whisper_checkpoint
    from model_convert.whisper.convert import DECODER_STAGE, descriptions

    dims = synthetic.Dims(n_audio_state=384, n_text_state=384, n_audio_head=6, n_text_head=6,
                          n_audio_layer=1, n_text_layer=2)
    tensors = synthetic.state_dict(dims, seed=8, end_at=synthetic.TRANSCRIPT_END)
    with tempfile.TemporaryDirectory() as scratch:
        hub = synthetic.write_hub(os.path.join(scratch, "whisper-tiny"), dims, tensors)
        status = main([hub, "--models-dir", models, "--force"])
        if status != 0:
            sys.exit(status)
        checkpoint = read_whisper_checkpoint(hub)
        described = descriptions(dims.as_dict(), {"variant": "tiny", "precision": "float32"})["decoder"]
        for form, memo in (("earlier", True), ("earlier-cross-state", False)):
            earlier = os.path.join(models, form, FOLDER)
            shutil.rmtree(earlier, ignore_errors=True)
            shutil.copytree(os.path.join(models, FOLDER), earlier)
            shutil.rmtree(os.path.join(earlier, DECODER_STAGE))
            write_model(os.path.join(earlier, DECODER_STAGE), earlier_decoder(checkpoint, memo),
                        earlier_description(described, memo))
