"""Writes synthetic speaker-model checkpoints in their publishers' layouts into a folder: the
speaker-diarization pipeline folder "speaker-diarization-community-1" (segmentation/,
embedding/, plda/) and the CAM++ checkpoint "campplus_cn_common.bin". Small networks by
default; --published-sizes writes the published ones."""
from __future__ import annotations

import argparse
import os
import sys

PIPELINE = "speaker-diarization-community-1"
CAMPPLUS = "campplus_cn_common.bin"


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("folder", help="where the checkpoints go (made when missing)")
    parser.add_argument("--published-sizes", action="store_true",
                        help="the published layer counts and widths instead of small ones")
    args = parser.parse_args(argv)
    # Imported after parsing, so that --help and a wrong option answer without loading torch.
    import synthetic_campplus as campplus
    import synthetic_diarizer as diarizer

    os.makedirs(args.folder, exist_ok=True)
    diarizer.write_pipeline(os.path.join(args.folder, PIPELINE),
                            shape=diarizer.Shape() if args.published_sizes else diarizer.SMALL)
    campplus.write_checkpoint(os.path.join(args.folder, CAMPPLUS),
                              campplus.PUBLISHED if args.published_sizes else campplus.SMALL)
    print(args.folder)
    return 0


if __name__ == "__main__":
    sys.exit(main())
