"""Writes the synthetic streaming checkpoints (the end-of-utterance and English layouts, under
the publisher's file names) into a folder, and converts them into <data home>/Rivulet/Models
as the user's convert command does with no --models-dir, for the C++ suites that load the
folders through the recognizers and download the checkpoints from a loopback hub."""
import argparse
import os
import sys
from unittest import mock

if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--checkpoints", required=True, help="the folder the checkpoints are written to")
    parser.add_argument("--data-home", required=True, help="the XDG data home the sets are converted into")
    args = parser.parse_args()
    # Imported after parsing, so that --help and a wrong option answer without loading torch.
    import synthetic_streaming as synthetic
    from model_convert.cli import main

    os.makedirs(args.checkpoints, exist_ok=True)
    with mock.patch.dict(os.environ, {"XDG_DATA_HOME": args.data_home}):
        for name, shape, seed in synthetic.FIXTURES.values():
            checkpoint = synthetic.write_checkpoint(os.path.join(args.checkpoints, name), shape, seed=seed)
            if main([checkpoint, "--force"]) != 0:
                sys.exit(1)
