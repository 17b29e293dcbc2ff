"""Writes the CTC keyword benchmark's set through the model converter: a synthetic hybrid
checkpoint of the 110M shape (FastConformer, 17 layers of width 512, 1024 pieces, random
weights), converted with the converter's own code into <models dir>/parakeet-ctc-110m-coreml.

    write_bench_ctc_set.py <models dir> <int8|float32>
"""
from __future__ import annotations

import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path[:0] = [os.path.join(ROOT, "tools"), os.path.join(ROOT, "tests", "tools")]

import synthetic_checkpoint as synthetic  # noqa: E402
import synthetic_ctc  # noqa: E402
from model_convert.ctc.convert import write_set  # noqa: E402
from model_convert.nemo.archive import Checkpoint  # noqa: E402

LAYERS = 17


def main() -> int:
    models_dir, precision = sys.argv[1], sys.argv[2]
    shape = synthetic_ctc.shape_110m(layers=LAYERS)
    config = synthetic.model_config(shape)
    config["labels"] = synthetic_ctc.pieces(shape.vocab_size)
    checkpoint = Checkpoint(path="bench-110m.nemo", config=config,
                            weights=synthetic_ctc.hybrid_state_dict(shape, seed=11),
                            tokenizer_model=synthetic.sentencepiece_model(synthetic_ctc.pieces(shape.vocab_size)))
    os.makedirs(models_dir, exist_ok=True)
    print(write_set(checkpoint, models_dir, replace=True, precision=precision))
    return 0


if __name__ == "__main__":
    sys.exit(main())
