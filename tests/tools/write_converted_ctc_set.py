"""Writes a CTC keyword set converted from a synthetic hybrid checkpoint (two layers of the
110M shape) into <data home>/Rivulet/Models, where the C++ suite loads it."""
from __future__ import annotations

import argparse
import os
import sys
import tempfile


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("data_home", help="the data home; the set goes to DATA_HOME/Rivulet/Models")
    data_home = parser.parse_args(argv).data_home
    # Imported after parsing, so that --help and a wrong option answer without loading torch.
    import synthetic_ctc
    from model_convert.ctc.convert import convert

    shape = synthetic_ctc.shape_110m(layers=2)
    with tempfile.TemporaryDirectory() as scratch:
        path = synthetic_ctc.write(os.path.join(scratch, "hybrid.nemo"), synthetic_ctc.hybrid_state_dict(shape), shape)
        print(convert(path, os.path.join(data_home, "Rivulet", "Models"), replace=True))
    return 0


if __name__ == "__main__":
    sys.exit(main())
