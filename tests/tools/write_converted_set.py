"""Writes a synthetic v3 checkpoint and converts it into <data home>/Rivulet/Models, as the
user's convert command does, for the C++ test that loads it through the recognizer."""
import os
import sys
import tempfile

import synthetic_checkpoint as synthetic
from model_convert.cli import main

if __name__ == "__main__":
    data_home = sys.argv[1]
    with tempfile.TemporaryDirectory() as scratch:
        checkpoint = synthetic.write_checkpoint(os.path.join(scratch, "parakeet-tdt-0.6b-v3.nemo"),
                                                synthetic.Shape(layers=1), seed=4)
        sys.exit(main([checkpoint, "--models-dir", os.path.join(data_home, "Rivulet", "Models"), "--force"]))
