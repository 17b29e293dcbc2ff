"""Writes a synthetic Canary checkpoint of the canary-1b-v2 layout (random weights, reduced
depth and width) to a .nemo file, for the tests that convert or download one."""
from __future__ import annotations

import argparse
import os


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("path", help="the .nemo file to write")
    parser.add_argument("--seed", type=int, default=0, help="of the random weights (default: %(default)s)")
    parser.add_argument("--half", action="store_true", help="store the weights in float16, for a smaller file")
    args = parser.parse_args()
    # Imported after parsing, so that --help and a wrong option answer without loading torch.
    import synthetic_canary

    os.makedirs(os.path.dirname(os.path.abspath(args.path)), exist_ok=True)
    synthetic_canary.write_checkpoint(args.path, synthetic_canary.Shape(), seed=args.seed, half=args.half)


if __name__ == "__main__":
    main()
