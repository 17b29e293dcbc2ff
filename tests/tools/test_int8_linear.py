"""The converter's int8 linear layers: each output's weights keep their own levels, so rows of
very different sizes (as a trained layer's are) stay close to float; a FastConformer encoder
gets them in every linear layer and keeps them written as TorchScript and read back."""
from __future__ import annotations

import io
import unittest

import torch
from torch import Tensor, nn

from model_convert.int8_linear import quantize_linear_layers
from model_convert.nemo.config import EncoderSettings
from model_convert.nemo.fastconformer import Encoder, quantize_encoder

torch.set_num_threads(2)

# An output's error (relative RMS over the rows) with a scale of its own: a 7-bit input range
# over 64 inputs leaves two to three percent; one scale for the matrix, a hundred and more.
OUTPUT_ERROR = 0.05
# The whole encoder's output against float.
ENCODER_ERROR = 0.02


def rows_apart(layer: nn.Linear) -> None:
    """`layer`'s rows scaled from a thousandth to one, smallest first, as trained rows spread."""
    with torch.no_grad():
        layer.weight.mul_(torch.logspace(-3, 0, layer.out_features).unsqueeze(1))


def relative(approximate: Tensor, exact: Tensor, dim=None) -> Tensor:
    return (approximate - exact).norm(dim=dim) / exact.norm(dim=dim)


def per_tensor(module: nn.Module) -> nn.Module:
    return torch.quantization.quantize_dynamic(module, {nn.Linear}, dtype=torch.qint8)


class Int8LinearTest(unittest.TestCase):
    def test_each_output_keeps_its_levels(self) -> None:
        torch.manual_seed(3)
        layer = nn.Linear(64, 48)
        rows_apart(layer)
        x = torch.randn(20, 64)
        exact = layer(x).detach()
        with torch.no_grad():
            bias_free = layer(x) - layer.bias  # the bias would hide the small outputs' error
            ours = quantize_linear_layers(nn.Sequential(layer))(x) - layer.bias
            shared = per_tensor(nn.Sequential(layer))(x) - layer.bias
        self.assertLess(float(relative(ours, bias_free, dim=0).max()), OUTPUT_ERROR)
        # The fixture shows the fault: one scale for the matrix rounds the small rows away.
        self.assertGreater(float(relative(shared, bias_free, dim=0).max()), 0.5)
        self.assertFalse(torch.equal(ours + layer.bias, exact))  # the weights really are int8

    def test_named_layers_stay_float_and_the_others_get_a_scale_per_output(self) -> None:
        model = nn.Sequential(nn.Linear(8, 16), nn.ReLU(), nn.Sequential(nn.Linear(16, 4), nn.Linear(4, 4)))
        quantized = quantize_linear_layers(model, keep_float=["2.0"])
        self.assertIs(type(quantized[2][0]), nn.Linear)
        for layer in (quantized[0], quantized[2][1]):
            weight = layer._packed_params._weight_bias()[0]
            self.assertEqual(weight.qscheme(), torch.per_channel_affine)
            self.assertEqual(weight.q_per_channel_axis(), 0)
            self.assertTrue(bool((weight.q_per_channel_zero_points() == 0).all()))
        self.assertIs(type(model[0]), nn.Linear)  # a copy unless asked to replace in place

    def test_encoder_with_rows_apart_stays_close_to_float_when_read_back(self) -> None:
        settings = EncoderSettings(mel_bands=16, layers=2, d_model=64, heads=4, ff_hidden=256,
                                   subsampling_channels=8, subsampling_steps=3, freq_after_subsampling=2,
                                   conv_kernel=9, xscaling=True)
        torch.manual_seed(11)
        encoder = Encoder(settings, window_frames=32).eval()
        for module in encoder.modules():
            if isinstance(module, nn.Linear):
                rows_apart(module)
        inputs = {"mel": torch.randn(1, 16, 200), "mel_length": torch.tensor([200], dtype=torch.int32)}
        with torch.no_grad():
            exact = encoder(inputs)["encoder"]
            quantized = quantize_encoder(encoder)
            in_python = quantized(inputs)["encoder"]
            buffer = io.BytesIO()
            torch.jit.save(torch.jit.script(quantized), buffer)
            buffer.seek(0)
            read = torch.jit.load(buffer)
            read_back = read(inputs)["encoder"]
        linear = [m for m in quantized.modules() if isinstance(m, nn.Linear)]
        self.assertEqual(linear, [])  # every one in int8
        packed = [m._packed_params for _, m in read.named_modules()
                  if isinstance(getattr(m, "_packed_params", None), torch.ScriptObject)]
        self.assertEqual(len(packed), sum(1 for m in encoder.modules() if isinstance(m, nn.Linear)))
        for params in packed:
            self.assertEqual(torch.ops.quantized.linear_unpack(params)[0].qscheme(), torch.per_channel_affine)
        self.assertTrue(torch.equal(read_back, in_python))
        self.assertLess(float(relative(read_back, exact)), ENCODER_ERROR)
        self.assertGreater(float(relative(read_back, exact)), 0.0)


if __name__ == "__main__":
    unittest.main()
