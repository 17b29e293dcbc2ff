"""Writes a synthetic v3 checkpoint (one encoder layer, half-precision weights to keep the
file the loopback hub serves small) to the given path, for the C++ tests that download it
as the public checkpoint; with --hub-folder also the model hub's folder form of the same
weights, which the download fetches."""
import argparse
import os

if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("checkpoint", help="the .nemo file to write (its folder is made when missing)")
    parser.add_argument("--hub-folder", help="the folder of the model hub's form to write as well")
    arguments = parser.parse_args()
    path = arguments.checkpoint
    # Imported after parsing, so that --help and a wrong option answer without loading torch.
    import synthetic_checkpoint as synthetic

    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    shape = synthetic.Shape(layers=1)
    weights = {k: v.half() if v.is_floating_point() else v for k, v in synthetic.state_dict(shape, seed=6).items()}
    synthetic.write_archive(path, synthetic.model_config(shape), weights,
                            synthetic.sentencepiece_model(synthetic.pieces(shape.vocab_size)))
    if arguments.hub_folder:
        published = synthetic.without_hub_biases(synthetic.state_dict(shape, seed=6))
        synthetic.write_hub_folder(arguments.hub_folder, shape,
                                   {k: v.half() if v.is_floating_point() else v for k, v in published.items()})
