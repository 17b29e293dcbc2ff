"""Writes the streaming benchmark's model folders at the real shapes with random weights: the
English cache-aware set (FastConformer 0.6B: 24 layers of 1024, 1120 ms chunks), converted by
the model converter from a synthetic checkpoint with its encoder in int8 or float32, or the
end-of-utterance set (17 layers of 512, 160 ms windows), in the folder layouts the
recognizers load.

    write_streaming_models.py <folder> english [int8|float32]
    write_streaming_models.py <folder> eou
"""
from __future__ import annotations

import json
import math
import os
import shutil
import sys
import tempfile
from typing import Dict, List, Tuple

import torch
from torch import Tensor, nn

SEED = 11
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


class FeedForward(nn.Module):
    def __init__(self, width: int):
        super().__init__()
        self.norm = nn.LayerNorm(width)
        self.up = nn.Linear(width, 4 * width)
        self.down = nn.Linear(4 * width, width)

    def forward(self, x: Tensor) -> Tensor:
        return self.down(torch.nn.functional.silu(self.up(self.norm(x))))


class CachedLayer(nn.Module):
    """One conformer layer that attends over `left` cached frames and convolves over a cached
    kernel - 1 frames."""

    def __init__(self, width: int, heads: int, kernel: int):
        super().__init__()
        self.heads = heads
        self.ff1 = FeedForward(width)
        self.attention_norm = nn.LayerNorm(width)
        self.query = nn.Linear(width, width)
        self.key_value = nn.Linear(width, 2 * width)
        self.position = nn.Linear(width, width, bias=False)
        self.attention_out = nn.Linear(width, width)
        self.conv_norm = nn.LayerNorm(width)
        self.pointwise1 = nn.Conv1d(width, 2 * width, 1)
        self.depthwise = nn.Conv1d(width, width, kernel, groups=width)
        self.pointwise2 = nn.Conv1d(width, width, 1)
        self.ff2 = FeedForward(width)
        self.out_norm = nn.LayerNorm(width)

    def forward(self, x: Tensor, channel: Tensor, time: Tensor) -> Tuple[Tensor, Tensor, Tensor]:
        x = x + 0.5 * self.ff1(x)
        y = self.attention_norm(x)
        context = torch.cat([channel, y], dim=1)
        batch, frames, width = y.shape
        head = width // self.heads
        q = self.query(y).reshape(1, frames, self.heads, head).transpose(1, 2)
        kv = self.key_value(context).reshape(1, -1, 2, self.heads, head)
        k = kv[:, :, 0].transpose(1, 2)
        v = kv[:, :, 1].transpose(1, 2)
        p = self.position(context).reshape(1, -1, self.heads, head).transpose(1, 2)
        scores = (torch.matmul(q, k.transpose(2, 3)) + torch.matmul(q, p.transpose(2, 3))) / math.sqrt(head)
        attended = torch.matmul(torch.softmax(scores, dim=-1), v).transpose(1, 2).reshape(1, frames, width)
        x = x + self.attention_out(attended)
        z = torch.nn.functional.glu(self.pointwise1(self.conv_norm(x).transpose(1, 2)), dim=1)
        z = torch.cat([time, z], dim=2)
        new_time = z[:, :, -time.size(2):]
        z = self.pointwise2(torch.nn.functional.silu(self.depthwise(z)))
        x = x + z.transpose(1, 2)
        x = self.out_norm(x + 0.5 * self.ff2(x))
        return x, context[:, -channel.size(1):], new_time


class Subsampling(nn.Module):
    """Eight-fold depthwise-striding subsampling of the mel frames."""

    def __init__(self, mels: int, width: int, channels: int = 256):
        super().__init__()
        self.conv1 = nn.Conv2d(1, channels, 3, stride=2, padding=1)
        self.dw2 = nn.Conv2d(channels, channels, 3, stride=2, padding=1, groups=channels)
        self.pw2 = nn.Conv2d(channels, channels, 1)
        self.dw3 = nn.Conv2d(channels, channels, 3, stride=2, padding=1, groups=channels)
        self.pw3 = nn.Conv2d(channels, channels, 1)
        self.out = nn.Linear(channels * ((mels + 7) // 8), width)

    def forward(self, mel: Tensor) -> Tensor:
        x = torch.relu(self.conv1(mel.transpose(1, 2).unsqueeze(1)))
        x = torch.relu(self.pw2(self.dw2(x)))
        x = torch.relu(self.pw3(self.dw3(x)))
        return self.out(x.transpose(1, 2).flatten(2))


class Encoder(nn.Module):
    def __init__(self, names: Dict[str, str], layers: int, width: int, frames: int, mels: int = 128):
        super().__init__()
        self.names = names
        self.frames = frames
        self.subsampling = Subsampling(mels, width)
        self.layers = nn.ModuleList([CachedLayer(width, 8, 9) for _ in range(layers)])

    def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
        names = self.names
        mel = torch.cat([inputs[names["pre"]], inputs[names["mel"]]], dim=2)
        x = self.subsampling(mel)[:, -self.frames:]
        channel = inputs[names["channel"]]
        time = inputs[names["time"]]
        channels: List[Tensor] = []
        times: List[Tensor] = []
        for index, layer in enumerate(self.layers):
            x, c, t = layer(x, channel[index], time[index])
            channels.append(c)
            times.append(t)
        return {names["encoded"]: x.transpose(1, 2), names["channel_out"]: torch.stack(channels, dim=0),
                names["time_out"]: torch.stack(times, dim=0), names["len_out"]: inputs[names["len"]] + self.frames,
                names["pre_out"]: mel[:, :, -inputs[names["pre"]].size(2):]}


class Decoder(nn.Module):
    def __init__(self, names: Dict[str, str], vocabulary: int, hidden: int, layers: int):
        super().__init__()
        self.names = names
        self.embedding = nn.Embedding(vocabulary, hidden)
        self.lstm = nn.LSTM(hidden, hidden, layers)

    def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
        names = self.names
        embedded = self.embedding(inputs[names["token"]].long()).transpose(0, 1)
        out, (h, c) = self.lstm(embedded, (inputs["h_in"], inputs["c_in"]))
        return {names["out"]: out.permute(1, 2, 0), "h_out": h, "c_out": c}


class Joint(nn.Module):
    def __init__(self, names: Dict[str, str], encoder: int, hidden: int, classes: int, blank: int):
        super().__init__()
        self.names = names
        self.encoder_projection = nn.Linear(encoder, hidden)
        self.decoder_projection = nn.Linear(hidden, hidden)
        self.out = nn.Linear(hidden, classes)
        with torch.no_grad():  # mostly blank, as speech is between words
            self.out.bias[blank] += 4.0

    def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
        e = self.encoder_projection(inputs[self.names["encoder"]].transpose(1, 2))
        d = self.decoder_projection(inputs[self.names["decoder"]].transpose(1, 2))
        logits = self.out(torch.relu(e + d))
        return {"token_id": torch.argmax(logits.reshape(-1)).int().reshape(1)}


def feature(name: str, kind: str, shape: List[int]) -> Dict[str, object]:
    return {"name": name, "type": kind, "shape": shape}


def write(folder: str, module: nn.Module, inputs: list, outputs: list) -> None:
    for parameter in module.parameters():
        parameter.requires_grad_(False)
    os.makedirs(folder, exist_ok=True)
    torch.jit.script(module.eval()).save(os.path.join(folder, "model.pt"))
    with open(os.path.join(folder, "model.json"), "w", encoding="utf-8") as out:
        json.dump({"inputs": inputs, "outputs": outputs}, out, indent=2)


def vocabulary(size: int) -> Dict[str, str]:
    return {str(i): ("\u2581" if i % 3 == 0 else "") + "p" + str(i) for i in range(size)}


def write_english(folder: str, precision: str) -> None:
    """A synthetic checkpoint of the released layout (random weights) converted by the model
    converter at 1120 ms, so that the benchmark runs the graphs users run, in `precision`."""
    sys.path[:0] = [os.path.join(ROOT, "tools"), os.path.join(ROOT, "tests", "tools")]
    import synthetic_streaming as synthetic  # noqa: E402
    from model_convert.streaming.convert import convert  # noqa: E402

    shape = synthetic.StreamingShape.english(layers=24, d_model=1024, heads=8, ff=4096, channels=256, kernel=9,
                                             pred=640, pred_layers=2, joint=640, lookaheads=[13])
    # The scratch folder sits beside the set, on its file system, so that the set is moved, not
    # copied; a models folder given afresh does not exist yet.
    parent = os.path.dirname(os.path.abspath(folder))
    os.makedirs(parent, exist_ok=True)
    with tempfile.TemporaryDirectory(dir=parent) as scratch:
        checkpoint = synthetic.write_checkpoint(os.path.join(scratch, "english.nemo"), shape, seed=SEED)
        family = convert(checkpoint, os.path.join(scratch, "models"), chunk_ms=1120, precision=precision)
        shutil.rmtree(folder, ignore_errors=True)
        shutil.move(os.path.join(family, "1120ms"), folder)


def write_eou(folder: str) -> None:
    layers, width, frames = 17, 512, 2
    with open(os.path.join(folder, "vocab.json"), "w", encoding="utf-8") as out:
        json.dump(vocabulary(1024), out)
    names = {"mel": "audio_signal", "pre": "pre_cache", "channel": "cache_last_channel", "time": "cache_last_time",
             "len": "cache_last_channel_len", "encoded": "encoded_output", "channel_out": "new_cache_last_channel",
             "time_out": "new_cache_last_time", "len_out": "new_cache_last_channel_len", "pre_out": "new_pre_cache"}
    write(os.path.join(folder, "streaming_encoder.mlmodelc"), Encoder(names, layers, width, frames),
          [feature("audio_signal", "float32", [1, 128, -1]), feature("audio_length", "int32", [1]),
           feature("pre_cache", "float32", [1, 128, 9]),
           feature("cache_last_channel", "float32", [layers, 1, 70, width]),
           feature("cache_last_time", "float32", [layers, 1, width, 8]),
           feature("cache_last_channel_len", "int32", [1])],
          [feature("encoded_output", "float32", [1, width, frames]), feature("new_pre_cache", "float32", [1, 128, 9]),
           feature("new_cache_last_channel", "float32", [layers, 1, 70, width]),
           feature("new_cache_last_time", "float32", [layers, 1, width, 8]),
           feature("new_cache_last_channel_len", "int32", [1])])
    write(os.path.join(folder, "decoder.mlmodelc"), Decoder({"token": "targets", "out": "decoder"}, 1027, 640, 1),
          [feature("targets", "int32", [1, 1]), feature("target_length", "int32", [1]),
           feature("h_in", "float32", [1, 1, 640]), feature("c_in", "float32", [1, 1, 640])],
          [feature("decoder", "float32", [1, 640, 1]), feature("h_out", "float32", [1, 1, 640]),
           feature("c_out", "float32", [1, 1, 640])])
    write(os.path.join(folder, "joint_decision.mlmodelc"),
          Joint({"encoder": "encoder_step", "decoder": "decoder_step"}, width, 640, 1027, 1026),
          [feature("encoder_step", "float32", [1, width, 1]), feature("decoder_step", "float32", [1, 640, 1])],
          [feature("token_id", "int32", [1])])


def main() -> int:
    folder, kind = sys.argv[1], sys.argv[2]
    torch.manual_seed(SEED)
    if kind == "english":
        write_english(folder, sys.argv[3] if len(sys.argv) > 3 else "int8")
        return 0
    os.makedirs(folder, exist_ok=True)
    with torch.no_grad():
        write_eou(folder)
    return 0


if __name__ == "__main__":
    sys.exit(main())
