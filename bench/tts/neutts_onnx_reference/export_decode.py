"""Exports the token-loop benchmark's decode step (bench_neutts_token_loop --write-model) to
ONNX, for timing it under ONNX Runtime beside ours: the same network on the same weights (read
from the written model's archive), one step of one token with the past keys and values as
inputs and the present ones (the past and this position's, concatenated) as outputs, the
way a causal language model is exported for ONNX Runtime. Writes FOLDER/decode.onnx (weights
as external files beside it).

    export_decode.py MODEL_FOLDER FOLDER
"""
import os
import sys

import torch

LAYERS, KV_HEADS, HEADS, HEAD_DIM, SETS = 28, 4, 8, 128, 4


class DecodeStep(torch.nn.Module):
    """Every weight one initializer, laid as its product reads it (inputs × outputs), the four
    layer sets shared by the 28 layers and the embedding read from the logits' matrix: the
    export holds the weights once, as ours does."""

    def __init__(self, written: torch.jit.ScriptModule) -> None:
        super().__init__()
        self.register_buffer("head_t", written.head.detach().t().contiguous())
        self.register_buffer("norm", written.norm.detach().clone())
        for s in range(SETS):
            for name in ("in_norm", "bq", "bk", "bv", "post_norm"):
                self.register_buffer(f"{name}{s}", getattr(written, name)[s].detach().clone())
            for name in ("wq", "wk", "wv", "wo", "gate", "up", "down"):
                self.register_buffer(f"{name}{s}", getattr(written, name)[s].detach().t().contiguous())
        half = HEAD_DIM // 2
        self.register_buffer("inv", 1.0 / (1e6 ** (torch.arange(0, half, dtype=torch.float64) * 2.0 / HEAD_DIM)))

    def w(self, name: str, s: int) -> torch.Tensor:
        return getattr(self, f"{name}{s}")

    @staticmethod
    def rms(x, weight):
        return x * torch.rsqrt(x.pow(2).mean(-1, keepdim=True) + 1e-6) * weight

    @staticmethod
    def rotate(x, cos, sin):
        half = HEAD_DIM // 2
        return x * cos + torch.cat([-x[..., half:], x[..., :half]], dim=-1) * sin

    def forward(self, token, position, past_keys, past_values):
        angles = position.to(torch.float64)[:, None] * self.inv[None, :]
        angles = torch.cat([angles, angles], dim=-1)
        cos, sin = torch.cos(angles).float(), torch.sin(angles).float()
        x = self.head_t[:, token.reshape(1)].t()
        keys_out, values_out = [], []
        for i in range(LAYERS):
            s = i % SETS
            h = self.rms(x, self.w("in_norm", s))
            q = (h @ self.w("wq", s) + self.w("bq", s)).reshape(1, HEADS, HEAD_DIM).transpose(0, 1)
            k = (h @ self.w("wk", s) + self.w("bk", s)).reshape(1, KV_HEADS, HEAD_DIM).transpose(0, 1)
            v = (h @ self.w("wv", s) + self.w("bv", s)).reshape(1, KV_HEADS, HEAD_DIM).transpose(0, 1)
            q, k = self.rotate(q, cos, sin), self.rotate(k, cos, sin)
            keys = torch.cat([past_keys[i], k], dim=1)
            values = torch.cat([past_values[i], v], dim=1)
            keys_out.append(keys)
            values_out.append(values)
            # Each key-value head for its query heads; expand keeps the past's length open.
            kk = keys.unsqueeze(1).expand(-1, HEADS // KV_HEADS, -1, -1).reshape(HEADS, -1, HEAD_DIM)
            vv = values.unsqueeze(1).expand(-1, HEADS // KV_HEADS, -1, -1).reshape(HEADS, -1, HEAD_DIM)
            scores = torch.matmul(q, kk.transpose(1, 2)) / (HEAD_DIM ** 0.5)
            attended = torch.matmul(torch.softmax(scores, dim=-1), vv)
            x = x + attended.transpose(0, 1).reshape(1, -1) @ self.w("wo", s)
            h = self.rms(x, self.w("post_norm", s))
            gate = h @ self.w("gate", s)
            x = x + (gate * torch.sigmoid(gate) * (h @ self.w("up", s))) @ self.w("down", s)
        logits = self.rms(x, self.norm) @ self.head_t
        return logits, torch.stack(keys_out), torch.stack(values_out)


@torch.no_grad()
def main(model_folder: str, folder: str) -> None:
    os.makedirs(folder, exist_ok=True)
    step = DecodeStep(torch.jit.load(os.path.join(model_folder, "model.pt"))).eval()
    past = torch.zeros(LAYERS, KV_HEADS, 16, HEAD_DIM)
    torch.onnx.export(step, (torch.tensor([[1]]), torch.tensor([16]), past, past.clone()),
                      os.path.join(folder, "decode.onnx"),
                      input_names=["token", "position", "past_keys", "past_values"],
                      output_names=["logits", "keys", "values"],
                      dynamic_axes={"past_keys": {2: "past"}, "past_values": {2: "past"},
                                    "keys": {2: "present"}, "values": {2: "present"}},
                      opset_version=17)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: export_decode.py MODEL_FOLDER FOLDER")
    torch.set_num_threads(4)
    main(sys.argv[1], sys.argv[2])
