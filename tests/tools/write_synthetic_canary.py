"""Writes a synthetic Canary checkpoint of the canary-1b-v2 layout (random weights, reduced
depth and width) to a .nemo file, or with --hub-folder in the model hub's folder form into the
given folder, for the tests that convert or download one."""
from __future__ import annotations

import argparse
import os


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("path", help="the .nemo file, or with --hub-folder the folder, to write")
    parser.add_argument("--hub-folder", action="store_true", help="write the model hub's folder form")
    parser.add_argument("--seed", type=int, default=0, help="of the random weights (default: %(default)s)")
    parser.add_argument("--half", action="store_true", help="store the weights in float16, for a smaller file")
    args = parser.parse_args()
    # Imported after parsing, so that --help and a wrong option answer without loading torch.
    import synthetic_canary

    shape = synthetic_canary.Shape()
    if args.hub_folder:
        tensors = synthetic_canary.for_hub_folder(synthetic_canary.state_dict(shape, seed=args.seed))
        if args.half:
            tensors = {k: v.half() if v.is_floating_point() else v for k, v in tensors.items()}
        synthetic_canary.write_hub_folder(args.path, shape, tensors)
        return
    os.makedirs(os.path.dirname(os.path.abspath(args.path)), exist_ok=True)
    synthetic_canary.write_checkpoint(args.path, shape, seed=args.seed, half=args.half)


if __name__ == "__main__":
    main()
