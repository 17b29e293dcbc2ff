"""Writes a synthetic v3 checkpoint and converts it into <data home>/Rivulet/Models, as the
user's convert command does, for the C++ test that loads it through the recognizer; with
--float32, its float32 set beside it too."""
import argparse
import os
import sys
import tempfile

if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("data_home", help="the data home; the set goes to DATA_HOME/Rivulet/Models")
    parser.add_argument("--float32", action="store_true", help="convert the float32 set as well")
    arguments = parser.parse_args()
    # Imported after parsing, so that --help and a wrong option answer without loading torch.
    import synthetic_checkpoint as synthetic
    from model_convert.cli import main

    with tempfile.TemporaryDirectory() as scratch:
        checkpoint = synthetic.write_checkpoint(os.path.join(scratch, "parakeet-tdt-0.6b-v3.nemo"),
                                                synthetic.Shape(layers=1), seed=4)
        models = os.path.join(arguments.data_home, "Rivulet", "Models")
        for precision in ["int8"] + (["float32"] if arguments.float32 else []):
            status = main([checkpoint, "--models-dir", models, "--encoder", precision, "--force"])
            if status != 0:
                sys.exit(status)
