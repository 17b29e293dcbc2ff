"""The joint network of a plain RNN transducer: one encoder frame and one prediction-network
output to the token logits, blank last. The end-of-utterance recognizer takes the best
token's id, the English one the logits."""
from __future__ import annotations

from typing import Dict

import torch
from torch import Tensor, nn

from model_convert.weights import Weights


class JointNetwork(nn.Module):
    def __init__(self, encoder_dim: int, pred_dim: int, hidden: int, classes: int) -> None:
        super().__init__()
        self.encoder_dim = encoder_dim
        self.pred_dim = pred_dim
        self.enc = nn.Linear(encoder_dim, hidden)
        self.pred = nn.Linear(pred_dim, hidden)
        self.out = nn.Linear(hidden, classes)

    def logits(self, encoder_step: Tensor, decoder_step: Tensor) -> Tensor:
        f = self.enc(encoder_step.float().reshape(1, self.encoder_dim))
        g = self.pred(decoder_step.float().reshape(1, self.pred_dim))
        return self.out(torch.relu(f + g)).reshape(-1)


class EouJointDecision(nn.Module):
    def __init__(self, network: JointNetwork) -> None:
        super().__init__()
        self.network = network

    def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
        logits = self.network.logits(inputs["encoder_step"], inputs["decoder_step"])
        return {"token_id": logits.argmax().int().reshape(1)}


class NemotronJoint(nn.Module):
    def __init__(self, network: JointNetwork) -> None:
        super().__init__()
        self.network = network

    def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
        return {"logits": self.network.logits(inputs["encoder"], inputs["decoder"]).reshape(1, 1, 1, -1)}


def build_joint(encoder_dim: int, pred_dim: int, hidden: int, classes: int, out_index: int,
                weights: Weights) -> JointNetwork:
    network = JointNetwork(encoder_dim, pred_dim, hidden, classes).eval()
    weights.load_into(network.enc, "joint.enc.")
    weights.load_into(network.pred, "joint.pred.")
    weights.load_into(network.out, f"joint.joint_net.{out_index}.")
    return network
