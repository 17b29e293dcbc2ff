"""Writes the synthetic streaming checkpoints (the end-of-utterance and English layouts, under
the publisher's file names) into a folder, and converts them into <data home>/Rivulet/Models
as the user's convert command does with no --models-dir (the English one in float32, and in
its default int8 at 1120 ms into <data home>/int8), for the C++ suites that load the folders
through the recognizers and download the checkpoints from a loopback hub."""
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
        for family, (name, shape, seed) in synthetic.FIXTURES.items():
            checkpoint = synthetic.write_checkpoint(os.path.join(args.checkpoints, name), shape, seed=seed)
            # The English set in float32: the suites compare its frames with the publisher's
            # float steps to a few millionths (the int8 default is checked by the download's).
            precision = ["--encoder", "float32"] if family == "english" else []
            if main([checkpoint, "--force", *precision]) != 0:
                sys.exit(1)
            # The default int8 form too, beside the data home's models, for the suite that
            # streams it.
            if family == "english" and main([checkpoint, "--force", "--chunk-ms", "1120", "--models-dir",
                                             os.path.join(args.data_home, "int8")]) != 0:
                sys.exit(1)
