"""Writes a synthetic v3 checkpoint (one encoder layer, half-precision weights to keep the
file the loopback hub serves small) to the given path, for the C++ tests that download it
as the public checkpoint."""
import argparse
import os

if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("checkpoint", help="the .nemo file to write (its folder is made when missing)")
    path = parser.parse_args().checkpoint
    # Imported after parsing, so that --help and a wrong option answer without loading torch.
    import synthetic_checkpoint as synthetic

    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    shape = synthetic.Shape(layers=1)
    weights = {k: v.half() if v.is_floating_point() else v for k, v in synthetic.state_dict(shape, seed=6).items()}
    synthetic.write_archive(path, synthetic.model_config(shape), weights,
                            synthetic.sentencepiece_model(synthetic.pieces(shape.vocab_size)))
