"""The joint decision ("JointDecision"): one encoder frame and one prediction-network output
to the best token, its probability, the best duration class and the top-K token logits.

Besides `forward`, the joint has its two steps apart for a decoder that calls it on every
frame: `project` takes all of a window's frames through the encoder half of the first layer
at once (one matrix product instead of a vector product per frame) and a prediction-network
output through the other half (once per token, not once per frame); `decide` finishes the
joint from one frame's projection and one output's."""
from __future__ import annotations

from typing import Dict, List

import torch
from torch import Tensor, nn

from model_convert.contract import PARAKEET
from model_convert.weights import Weights

TOP_K = 64
# The named functions a decoder calls instead of `forward` (see the module's description);
# the methods spell these names, as TorchScript reads no module globals.
FUNCTIONS: List[str] = [PARAKEET.jointProjectFunction, PARAKEET.jointDecideFunction]


class VectorLinear(nn.Module):
    """A linear layer applied to one vector: a matrix-vector product, which skips the weight
    repacking a one-row matrix product pays on every call."""

    def __init__(self, inputs: int, outputs: int) -> None:
        super().__init__()
        self.weight = nn.Parameter(torch.empty(outputs, inputs))
        self.bias = nn.Parameter(torch.zeros(outputs))

    def forward(self, x: Tensor) -> Tensor:
        return torch.addmv(self.bias, self.weight, x)


class Int8RowsLinear(nn.Module):
    """A vector layer (`weight` outputs by inputs, then `bias`) with int8 weights: every row is
    stretched over the whole int8 range by a factor of its own, given back after the product,
    so a row of small weights keeps as many levels as the largest one (a single scale for the
    whole matrix would leave it a few). The input is quantized on the fly by its range, as in
    the int8 encoder."""

    def __init__(self, weight: Tensor, bias: Tensor) -> None:
        super().__init__()
        weight = weight.detach()
        scale = weight.abs().amax(dim=1).clamp(min=torch.finfo(torch.float32).tiny)
        rows = nn.Linear(weight.size(1), weight.size(0), bias=False)
        with torch.no_grad():
            rows.weight.copy_(weight / scale.unsqueeze(1))
        self.rows = torch.quantization.quantize_dynamic(nn.Sequential(rows), {nn.Linear}, dtype=torch.qint8)[0]
        self.register_buffer("row_scale", scale.clone())
        self.register_buffer("bias", bias.detach().clone())

    def forward(self, x: Tensor) -> Tensor:
        return torch.addcmul(self.bias, self.rows(x.unsqueeze(0)).squeeze(0), self.row_scale)


class JointDecision(nn.Module):
    def __init__(self, encoder_dim: int, pred_dim: int, hidden: int, vocab_size: int, durations: int) -> None:
        super().__init__()
        self.enc = VectorLinear(encoder_dim, hidden)
        self.pred = VectorLinear(pred_dim, hidden)
        self.out = VectorLinear(hidden, vocab_size + 1 + durations)
        self.tokens = vocab_size + 1
        self.encoder_dim = encoder_dim
        self.pred_dim = pred_dim
        self.top_k = min(TOP_K, vocab_size + 1)

    def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
        f = self.enc(inputs["encoder_step"].reshape(self.encoder_dim))
        g = self.pred(inputs["decoder_step"].reshape(self.pred_dim))
        return self.decision(f + g)

    @torch.jit.export
    def project(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
        """"encoder" [1, D, T] to "encoder_projection" [T, H] (frame by frame), "decoder"
        [1, P, 1] to "decoder_projection" [1, H]; either may be given alone."""
        projected: Dict[str, Tensor] = {}
        if "encoder" in inputs:
            frames = inputs["encoder"].reshape(self.encoder_dim, -1).t().contiguous()
            projected["encoder_projection"] = torch.nn.functional.linear(frames, self.enc.weight, self.enc.bias)
        if "decoder" in inputs:
            projected["decoder_projection"] = self.pred(inputs["decoder"].reshape(self.pred_dim)).reshape(1, -1)
        return projected

    @torch.jit.export
    def decide(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
        """`forward`'s outputs from one row of each projection ("encoder_projection" and
        "decoder_projection", [1, H])."""
        return self.decision(inputs["encoder_projection"].reshape(-1) + inputs["decoder_projection"].reshape(-1))

    def decision(self, hidden: Tensor) -> Dict[str, Tensor]:
        logits = self.out(torch.relu(hidden))
        token_logits = logits[: self.tokens]
        probability, token = torch.softmax(token_logits, dim=-1).max(dim=-1)
        duration = logits[self.tokens :].argmax(dim=-1)
        top_logits, top_ids = token_logits.topk(self.top_k, dim=-1)
        return {
            "token_id": token.int().reshape(1, 1, 1),
            "token_prob": probability.reshape(1, 1, 1),
            "duration": duration.int().reshape(1, 1, 1),
            "top_k_ids": top_ids.int().reshape(1, 1, self.top_k),
            "top_k_logits": top_logits.reshape(1, 1, self.top_k),
        }


def build_joint(encoder_dim: int, pred_dim: int, hidden: int, vocab_size: int, durations: int,
                out_index: int, weights: Weights) -> JointDecision:
    joint = JointDecision(encoder_dim, pred_dim, hidden, vocab_size, durations).eval()
    weights.load_into(joint.enc, "joint.enc.")
    weights.load_into(joint.pred, "joint.pred.")
    weights.load_into(joint.out, f"joint.joint_net.{out_index}.")
    return joint


def quantize_joint(joint: JointDecision) -> JointDecision:
    """The joint with its output layer (the vocabulary's rows, read on every call) in int8;
    the two small projections stay float. Replaces the layer of `joint` itself."""
    if isinstance(joint.out, VectorLinear):
        joint.out = Int8RowsLinear(joint.out.weight, joint.out.bias)
    return joint
