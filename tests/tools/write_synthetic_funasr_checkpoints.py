"""Writes synthetic checkpoints of the FunASR families and of LS-EEND in their publishers'
layouts into a folder: the repository folders "fsmn-vad" (model.pt, am.mvn, config.yaml),
"paraformer-zh" (model.pt, config.yaml, am.mvn, tokens.json) and "SenseVoiceSmall" (model.pt,
config.yaml, am.mvn, the SentencePiece model), and the LS-EEND training checkpoint "dih3.ckpt".
Small networks (the widths the recognizers fix kept), random weights."""
from __future__ import annotations

import argparse
import os
import sys

FSMN_VAD = "fsmn-vad"
PARAFORMER = "paraformer-zh"
SENSEVOICE = "SenseVoiceSmall"
LSEEND = "dih3.ckpt"


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("folder", help="where the checkpoints go (made when missing)")
    args = parser.parse_args(argv)
    # Imported after parsing, so that --help and a wrong option answer without loading torch.
    import synthetic_funasr as funasr
    import synthetic_lseend as lseend

    os.makedirs(args.folder, exist_ok=True)
    funasr.write_fsmn(os.path.join(args.folder, FSMN_VAD))
    funasr.write_paraformer(os.path.join(args.folder, PARAFORMER))
    funasr.write_sensevoice(os.path.join(args.folder, SENSEVOICE))
    lseend.write_checkpoint(os.path.join(args.folder, LSEEND))
    print(args.folder)
    return 0


if __name__ == "__main__":
    sys.exit(main())
