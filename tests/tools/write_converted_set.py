"""Writes a synthetic v3 checkpoint and converts it into <data home>/Rivulet/Models, as the
user's convert command does, for the C++ test that loads it through the recognizer."""
import argparse
import os
import sys
import tempfile

if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("data_home", help="the data home; the set goes to DATA_HOME/Rivulet/Models")
    data_home = parser.parse_args().data_home
    # Imported after parsing, so that --help and a wrong option answer without loading torch.
    import synthetic_checkpoint as synthetic
    from model_convert.cli import main

    with tempfile.TemporaryDirectory() as scratch:
        checkpoint = synthetic.write_checkpoint(os.path.join(scratch, "parakeet-tdt-0.6b-v3.nemo"),
                                                synthetic.Shape(layers=1), seed=4)
        sys.exit(main([checkpoint, "--models-dir", os.path.join(data_home, "Rivulet", "Models"), "--force"]))
