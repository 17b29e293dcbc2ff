"""Exports the benchmark's float32 Parakeet encoder to ONNX, for timing it under ONNX Runtime
beside ours: the networks write_bench_models.py converts (the released 0.6B v3 shape, the
same layer-by-layer random weights), traced on one 15 s window of noise through the
converter's preprocessor. Writes FOLDER/encoder.onnx (its weights as external files beside
it, being over the 2 GB a single ONNX file holds) and that window's features as raw float32
(FOLDER/mel.bin) with their shape and length (FOLDER/mel.json).

    export_encoder.py FOLDER
"""
import json
import os
import sys

import torch

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))

import write_bench_models as bench  # noqa: E402


class EncoderOnTensors(torch.nn.Module):
    """The encoder with its named inputs and outputs as plain tensors, as tracing needs."""

    def __init__(self, encoder: torch.nn.Module, names: list) -> None:
        super().__init__()
        self.encoder, self.names = encoder, names

    def forward(self, *inputs: torch.Tensor):
        return tuple(self.encoder(dict(zip(self.names, inputs))).values())


@torch.no_grad()
def main(folder: str) -> None:
    os.makedirs(folder, exist_ok=True)
    torch.manual_seed(bench.SEED)
    networks = bench.build_networks(bench.bench_checkpoint(), bench.PARAKEET.frontEnd.zeroPadded)
    features = bench.noise_window_features(networks, seed=0)
    names = list(features)
    mel, length = (features[name] for name in names)
    mel.numpy().tofile(os.path.join(folder, "mel.bin"))
    with open(os.path.join(folder, "mel.json"), "w") as out:
        json.dump({"names": names, "shape": list(mel.shape), "length": int(length[0])}, out)
    torch.onnx.export(EncoderOnTensors(networks.encoder.eval(), names), (mel, length),
                      os.path.join(folder, "encoder.onnx"), input_names=names, opset_version=14)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: export_encoder.py FOLDER")
    torch.set_num_threads(4)
    main(sys.argv[1])
