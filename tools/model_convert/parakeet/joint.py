"""The joint decision ("JointDecision"): one encoder frame and one prediction-network output
to the best token, its probability, the best duration class and the top-K token logits."""
from __future__ import annotations

from typing import Dict

import torch
from torch import Tensor, nn

from model_convert.weights import Weights

TOP_K = 64


class JointDecision(nn.Module):
    def __init__(self, encoder_dim: int, pred_dim: int, hidden: int, vocab_size: int, durations: int) -> None:
        super().__init__()
        self.enc = nn.Linear(encoder_dim, hidden)
        self.pred = nn.Linear(pred_dim, hidden)
        self.out = nn.Linear(hidden, vocab_size + 1 + durations)
        self.tokens = vocab_size + 1
        self.encoder_dim = encoder_dim
        self.pred_dim = pred_dim
        self.top_k = min(TOP_K, vocab_size + 1)

    def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
        # One frame and one prediction step per call: matrix-vector products, which skip the
        # weight repacking a one-row matrix product pays on every call.
        f = torch.addmv(self.enc.bias, self.enc.weight, inputs["encoder_step"].reshape(self.encoder_dim))
        g = torch.addmv(self.pred.bias, self.pred.weight, inputs["decoder_step"].reshape(self.pred_dim))
        logits = torch.addmv(self.out.bias, self.out.weight, torch.relu(f + g))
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
