"""Writes a synthetic Whisper checkpoint in the model-hub layout (tiny width, one layer each
side, half-precision weights to keep the files the loopback hub serves small, a tokenizer and
transcripts that end after a few words) into the given folder, for the C++ tests that
download it as the public checkpoint and for trying a converted set in the application."""
import sys

import synthetic_whisper as synthetic

if __name__ == "__main__":
    dims = synthetic.Dims(n_audio_state=384, n_text_state=384, n_audio_head=6, n_text_head=6,
                          n_audio_layer=1, n_text_layer=1)
    synthetic.write_hub(sys.argv[1], dims, synthetic.state_dict(dims, seed=9, end_at=synthetic.TRANSCRIPT_END))
