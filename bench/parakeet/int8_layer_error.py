"""Where the int8 Parakeet encoder departs from the float one on real speech.

Rebuilds the float encoder from a checkpoint (a .nemo file or a model-hub folder), runs it on
recordings, and prints for each kind of linear layer the relative RMS error of its output when
its product is done in int8 (on the float layer's own input: the error that layer adds), then
the error of each conformer layer's output and of the encoder's output with every linear layer
in int8 (the error as it builds up). Each way of quantizing (--scheme) is computed exactly in
float: weights and inputs rounded to their levels, the product of the levels then scaled.

    python3 bench/parakeet/int8_layer_error.py /work/scratch/pv3 a.wav b.wav ... \
        [--scheme tensor7 --scheme channel7 ...]

Needs the converter's Python packages (tools/) and Debian's python3-torch."""
from __future__ import annotations

import argparse
import collections
import gc
import os
import sys
import wave
from typing import Callable, Dict, List

import numpy
import torch
from torch import Tensor, nn

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))

from model_convert.nemo.archive import read_archive_or_hub_folder  # noqa: E402
from model_convert.errors import PARAKEET_KIND  # noqa: E402
from model_convert.contract import PARAKEET  # noqa: E402
from model_convert.parakeet.config import read_settings  # noqa: E402
from model_convert.parakeet.encoder import build_encoder  # noqa: E402
from model_convert.parakeet.frontend import build_preprocessor  # noqa: E402
from model_convert.weights import Weights  # noqa: E402
from model_convert.parakeet.hub_folder import is_hub_folder, read_hub_checkpoint  # noqa: E402


def weight_levels(weight: Tensor, per_channel: bool, largest: int) -> Tensor:
    """`weight` rounded to symmetric levels -largest-1..largest, by one range or by each output's."""
    peak = weight.abs().amax(dim=1, keepdim=True) if per_channel else weight.abs().max()
    scale = (peak / (largest + 0.5)).clamp(min=1e-30)
    return torch.clamp(torch.round(weight / scale), -largest - 1, largest) * scale


def input_levels(x: Tensor, per_row: bool, largest: int) -> Tensor:
    """`x` rounded to unsigned levels 0..largest with a zero point, by one range or each row's."""
    flat = x.reshape(-1, x.size(-1))
    low = (flat.amin(dim=1, keepdim=True) if per_row else flat.min()).clamp(max=0.0)
    high = (flat.amax(dim=1, keepdim=True) if per_row else flat.max()).clamp(min=0.0)
    scale = ((high - low) / largest).clamp(min=6.1e-5)
    zero = torch.clamp(torch.round(-low / scale), 0, largest)
    return ((torch.clamp(torch.round(flat / scale) + zero, 0, largest) - zero) * scale).reshape(x.shape)


def symmetric_row_levels(x: Tensor, largest: int) -> Tensor:
    """`x` rounded to symmetric levels within ±largest by each row's largest magnitude."""
    flat = x.reshape(-1, x.size(-1))
    scale = flat.abs().amax(dim=1, keepdim=True) / largest
    levels = torch.where(scale > 0, torch.round(flat / scale.clamp(min=1e-30)), torch.zeros_like(flat))
    return (levels * scale).reshape(x.shape)


def wide_row_level(inputs: int) -> int:
    """The runtime's largest 16-bit level for rows of `inputs` values: sums with int8 weights fit 32 bits."""
    return max(1, min(32767, (2 ** 31 - 1) // (128 * inputs)))


# name: (weights by output, weight levels, inputs by row, input levels, layers kept float)
SCHEMES = {
    "tensor7": (False, 127, False, 127, ()),
    "channel7": (True, 127, False, 127, ()),
    "channel8": (True, 127, False, 255, ()),
    "w7ch_a8": (True, 63, False, 255, ()),
    "token7": (True, 127, True, 127, ()),
    "token8": (True, 127, True, 255, ()),
    # Each row to symmetric 16-bit levels, as the runtime's product of many rows does.
    "row16": (True, 127, True, 0, ()),
    # The last conformer layer, whose output the decoder reads, in float.
    "ch7_last": (True, 127, False, 127, ("layers.23.",)),
    # The feed-forward modules' second layers, whose inputs spread the widest, in float.
    "ch7_ff2": (True, 127, False, 127, ("linear2",)),
    "ch7_last_ff2": (True, 127, False, 127, ("layers.23.", "linear2")),
}


def fake_int8_linear(layer: nn.Linear, x: Tensor, scheme: str, name: str = "") -> Tensor:
    # The weights are rounded on each call: holding them rounded would double the model's memory.
    by_output, weight_top, by_row, input_top, kept = SCHEMES[scheme]
    if any(part in name for part in kept):
        return nn.functional.linear(x, layer.weight, layer.bias)
    rounded = (symmetric_row_levels(x, wide_row_level(x.size(-1))) if input_top == 0
               else input_levels(x, by_row, input_top))
    return nn.functional.linear(rounded, weight_levels(layer.weight, by_output, weight_top), layer.bias)


def read_wav(path: str) -> Tensor:
    with wave.open(path, "rb") as file:
        if file.getframerate() != 16000 or file.getnchannels() != 1 or file.getsampwidth() != 2:
            raise SystemExit(f"{path}: 16 kHz mono 16-bit PCM expected")
        samples = numpy.frombuffer(file.readframes(file.getnframes()), dtype="<i2")
    return torch.from_numpy(samples.astype(numpy.float32) / 32768.0)


def relative_rms(approximate: Tensor, exact: Tensor) -> float:
    return float((approximate - exact).pow(2).sum().sqrt() / exact.pow(2).sum().sqrt().clamp(min=1e-30))


def kind_of(name: str) -> str:
    """A linear layer's name without its conformer layer's number: "feed_forward1.linear2"."""
    parts = name.split(".")
    return ".".join(parts[2:]) if parts[0] == "layers" else name


def linear_layers(encoder: nn.Module) -> Dict[str, nn.Linear]:
    return {name: module for name, module in encoder.named_modules() if isinstance(module, nn.Linear)}


def run(encoder: nn.Module, mel: Tensor, length: Tensor, product: Callable[[str, nn.Linear, Tensor], Tensor],
        taps: Dict[str, List[Tensor]]) -> Tensor:
    """The encoder's output with each linear layer's product given by `product`; each
    conformer layer's output appended to taps[name]."""
    originals = {}
    for name, layer in linear_layers(encoder).items():
        originals[name] = layer.forward
        layer.forward = (lambda x, name=name, layer=layer: product(name, layer, x))
    handles = [layer.register_forward_hook(lambda m, i, o, name=f"layers.{index}": taps[name].append(o.detach()))
               for index, layer in enumerate(encoder.layers)]
    try:
        with torch.no_grad():
            x, valid = encoder.pre_encode(mel, length)
            taps["pre_encode"].append(x.detach())
            return encoder.run_layers(x, valid)
    finally:
        for handle in handles:
            handle.remove()
        for name, layer in linear_layers(encoder).items():
            layer.forward = originals[name]


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("checkpoint")
    parser.add_argument("wavs", nargs="+")
    parser.add_argument("--scheme", action="append", choices=sorted(SCHEMES))
    parser.add_argument("--seconds", type=float, default=15.0, help="longest audio per recording")
    arguments = parser.parse_args()
    schemes = arguments.scheme or sorted(SCHEMES)
    torch.set_num_threads(4)

    checkpoint = read_archive_or_hub_folder(arguments.checkpoint, "/tmp", PARAKEET_KIND, is_hub_folder,
                                            read_hub_checkpoint)
    weights = Weights(checkpoint.weights)
    settings = read_settings(checkpoint.config, weights)
    preprocessor = build_preprocessor(settings.front_end, weights, PARAKEET.frontEnd.zeroPadded)
    encoder = build_encoder(settings.encoder, weights)
    del checkpoint, weights  # the checkpoint's tensors would hold the weights a second time
    gc.collect()

    local: Dict[str, Dict[str, List[float]]] = {s: collections.defaultdict(list) for s in schemes}
    built: Dict[str, Dict[str, List[float]]] = {s: collections.defaultdict(list) for s in schemes}
    ranges: Dict[str, List[float]] = collections.defaultdict(list)
    for path in arguments.wavs:
        audio = read_wav(path)[: int(arguments.seconds * 16000)].unsqueeze(0)
        with torch.no_grad():
            features = preprocessor({"audio_signal": audio, "audio_length": torch.tensor([audio.size(1)])})
        mel, length = features["mel"], features["mel_length"].long().reshape(-1)
        float_taps: Dict[str, List[Tensor]] = collections.defaultdict(list)
        inputs: Dict[str, Tensor] = {}

        def float_product(name: str, layer: nn.Linear, x: Tensor) -> Tensor:
            inputs[name] = x.detach()
            return nn.functional.linear(x, layer.weight, layer.bias)

        exact = run(encoder, mel, length, float_product, float_taps)
        for name, x in inputs.items():
            flat = x.reshape(-1, x.size(-1))
            # How far the largest input lies above a typical one: what a single range spends levels on.
            ranges[kind_of(name)].append(float(flat.abs().max() / flat.abs().mean().clamp(min=1e-30)))
        for scheme in schemes:
            for name, layer in linear_layers(encoder).items():
                if name not in inputs:
                    continue
                y = nn.functional.linear(inputs[name], layer.weight, layer.bias)
                local[scheme][kind_of(name)].append(
                    relative_rms(fake_int8_linear(layer, inputs[name], scheme, name), y))
            taps: Dict[str, List[Tensor]] = collections.defaultdict(list)
            approximate = run(encoder, mel, length, lambda n, layer, x: fake_int8_linear(layer, x, scheme, n), taps)
            for tap, outputs in taps.items():
                built[scheme][tap].append(relative_rms(outputs[0], float_taps[tap][0]))
            built[scheme]["output"].append(relative_rms(approximate, exact))
        print(f"{os.path.basename(path)}: {mel.size(2)} frames", file=sys.stderr)

    def mean(values: List[float]) -> str:
        return f"{100 * sum(values) / len(values):6.2f}"

    print("Error a layer adds (relative RMS of its output, %, mean over layers and recordings):")
    print(f"{'layer':28} {'max/mean':>8} " + " ".join(f"{s:>10}" for s in schemes))
    for kind in local[schemes[0]]:
        print(f"{kind:28} {sum(ranges[kind]) / len(ranges[kind]):8.1f} "
              + " ".join(f"{mean(local[s][kind]):>10}" for s in schemes))
    print("\nError built up (relative RMS of the output, %, mean over recordings):")
    print(f"{'output of':28} " + " ".join(f"{s:>10}" for s in schemes))
    for tap in built[schemes[0]]:
        print(f"{tap:28} " + " ".join(f"{mean(built[s][tap]):>10}" for s in schemes))


if __name__ == "__main__":
    main()
