"""Writes a synthetic Sortformer checkpoint of the streaming releases' layout (random weights,
reduced depth and width) to a .nemo file, for the tests that convert or download one. Name
the file after the release it stands for (…-v2.nemo, …-v2.1.nemo): the converter reads the
release from the name."""
from __future__ import annotations

import argparse
import os


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("path", help="the .nemo file to write")
    parser.add_argument("--layers", type=int, default=1, help="conformer layers (default: %(default)s)")
    parser.add_argument("--transformer-layers", type=int, default=1,
                        help="Transformer layers (default: %(default)s)")
    parser.add_argument("--seed", type=int, default=0, help="of the random weights (default: %(default)s)")
    parser.add_argument("--half", action="store_true", help="store the weights in float16, for a smaller file")
    args = parser.parse_args()
    # Imported after parsing, so that --help and a wrong option answer without loading torch.
    import synthetic_sortformer

    os.makedirs(os.path.dirname(os.path.abspath(args.path)), exist_ok=True)
    shape = synthetic_sortformer.Shape(layers=args.layers, tf_layers=args.transformer_layers)
    synthetic_sortformer.write_checkpoint(args.path, shape, seed=args.seed, half=args.half)


if __name__ == "__main__":
    main()
