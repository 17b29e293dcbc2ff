"""Writes a synthetic Whisper checkpoint in the model-hub layout into the given folder, with a
tokenizer and weights that end each transcript after a few made-up words: by default tiny
width with one layer each side (half-precision weights keep the files the loopback hub
serves small), for the C++ tests that download it as the public checkpoint; with
`--large-v3-turbo`, the sizes that convert into the application's Whisper model (two encoder
layers and one decoder layer), for trying a converted set in the application."""
import argparse

if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("folder", help="the folder to write the checkpoint into")
    parser.add_argument("--large-v3-turbo", action="store_true",
                        help="the sizes that convert into the application's Whisper model")
    arguments = parser.parse_args()
    # Imported after parsing, so that --help and a wrong option answer without loading torch.
    import synthetic_whisper as synthetic

    if arguments.large_v3_turbo:
        dims = synthetic.Dims(n_mels=128, n_audio_state=1280, n_text_state=1280, n_audio_head=20, n_text_head=20,
                              n_audio_layer=2, n_text_layer=1, n_vocab=synthetic.V3_VOCAB)
    else:
        dims = synthetic.Dims(n_audio_state=384, n_text_state=384, n_audio_head=6, n_text_head=6,
                              n_audio_layer=1, n_text_layer=1)
    synthetic.write_hub(arguments.folder, dims, synthetic.state_dict(dims, seed=9, end_at=synthetic.TRANSCRIPT_END))
