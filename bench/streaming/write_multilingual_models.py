"""Writes the multilingual streaming benchmark's model folder: the decode models at the real
multilingual shapes with random weights (13087 tokens and the blank, a two-layer 640-wide
prediction network, 1024-wide encoder frames projected to 640, windows of 8 frames for the
batched joint) and a light encoder that gives real-shaped outputs ("encoded" [1, 1024, 14],
"encoder_proj" [1, 14, 640]) for 1120 ms chunks. The joint leans to the blank, as it does
on audio without speech.

    write_multilingual_models.py <folder>
"""
from __future__ import annotations

import json
import os
import sys
from typing import Dict

import torch
from torch import Tensor, nn

from write_streaming_models import feature, write

SEED = 7
VOCABULARY = 13087  # without the blank
CLASSES = VOCABULARY + 1
BLANK = VOCABULARY
WIDTH, HIDDEN, PROJECTION, FRAMES, K = 1024, 640, 640, 14, 8


class Encoder(nn.Module):
    def __init__(self):
        super().__init__()
        self.frames = nn.Linear(128, WIDTH)
        self.projection = nn.Linear(WIDTH, PROJECTION)

    def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
        mel = inputs["mel"][:, :, 9:121].reshape(1, 128, 14, 8).mean(3).transpose(1, 2)
        x = torch.tanh(self.frames(mel))  # [1, 14, 1024]
        return {"encoded": x.transpose(1, 2), "encoder_proj": self.projection(x),
                "cache_channel_out": inputs["cache_channel"], "cache_time_out": inputs["cache_time"],
                "cache_len_out": inputs["cache_len"] + 14}


class Prediction(nn.Module):
    def __init__(self):
        super().__init__()
        self.embedding = nn.Embedding(CLASSES, HIDDEN)
        self.lstm = nn.LSTM(HIDDEN, HIDDEN, 2)

    def forward(self, token: Tensor, h: Tensor, c: Tensor):
        out, (h2, c2) = self.lstm(self.embedding(token.long()).transpose(0, 1), (h, c))
        return out.permute(1, 2, 0), h2, c2


class Decoder(nn.Module):
    def __init__(self, prediction: Prediction):
        super().__init__()
        self.prediction = prediction

    def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
        out, h, c = self.prediction(inputs["token"], inputs["h_in"], inputs["c_in"])
        return {"decoder_out": out, "h_out": h, "c_out": c}


class JointHead(nn.Module):
    def __init__(self):
        super().__init__()
        self.decoder_projection = nn.Linear(HIDDEN, PROJECTION)
        self.out = nn.Linear(PROJECTION, CLASSES)
        with torch.no_grad():
            self.out.bias[BLANK] += 12.0

    def forward(self, projected: Tensor, decoder: Tensor) -> Tensor:
        return self.out(torch.relu(projected + self.decoder_projection(decoder)))


class DecoderJointArgmax(nn.Module):
    def __init__(self, prediction: Prediction, head: JointHead, encoder_projection: nn.Linear):
        super().__init__()
        self.prediction = prediction
        self.head = head
        self.encoder_projection = encoder_projection

    def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
        out, h, c = self.prediction(inputs["token"], inputs["h_in"], inputs["c_in"])
        projected = self.encoder_projection(inputs["encoder"].transpose(1, 2))  # [1, 1, 640]
        logits = self.head(projected, out.transpose(1, 2))
        return {"token_id": torch.argmax(logits.reshape(-1)).int().reshape(1), "h_out": h, "c_out": c}


class BatchedJoint(nn.Module):
    def __init__(self, head: JointHead):
        super().__init__()
        self.head = head

    def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
        logits = self.head(inputs["encoder_proj"], inputs["decoder"].transpose(1, 2))  # [1, K, C]
        return {"logits": logits.unsqueeze(2)}


def main(folder: str) -> None:
    torch.manual_seed(SEED)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "metadata.json"), "w", encoding="utf-8") as out:
        json.dump({"chunk_ms": 1120, "chunk_mel_frames": 112, "vocab_size": VOCABULARY, "blank_idx": BLANK,
                   "encoder_dim": WIDTH, "decoder_hidden": HIDDEN, "decoder_layers": 2,
                   "cache_channel_shape": [1, 1, 2, 2], "cache_time_shape": [1, 1, 2, 2]}, out)
    with open(os.path.join(folder, "tokenizer.json"), "w", encoding="utf-8") as out:
        json.dump({str(i): ("\u2581" if i % 3 == 0 else "") + "p" + str(i) for i in range(VOCABULARY)}, out)
    encoder = Encoder()
    prediction = Prediction()
    head = JointHead()
    state = [feature("h_in", "float32", [2, 1, HIDDEN]), feature("c_in", "float32", [2, 1, HIDDEN])]
    state_out = [feature("h_out", "float32", [2, 1, HIDDEN]), feature("c_out", "float32", [2, 1, HIDDEN])]
    step = [feature("token", "int32", [1, 1]), feature("token_length", "int32", [1])] + state
    write(os.path.join(folder, "encoder.mlmodelc"), encoder,
          [feature("mel", "float32", [1, 128, 121]), feature("mel_length", "int32", [1]),
           feature("cache_channel", "float32", [1, 1, 2, 2]), feature("cache_time", "float32", [1, 1, 2, 2]),
           feature("cache_len", "int32", [1]), feature("prompt_id", "int32", [1])],
          [feature("encoded", "float32", [1, WIDTH, FRAMES]), feature("encoder_proj", "float32", [1, FRAMES, PROJECTION]),
           feature("cache_channel_out", "float32", [1, 1, 2, 2]), feature("cache_time_out", "float32", [1, 1, 2, 2]),
           feature("cache_len_out", "int32", [1])])
    write(os.path.join(folder, "decoder.mlmodelc"), Decoder(prediction), step,
          [feature("decoder_out", "float32", [1, HIDDEN, 1])] + state_out)
    write(os.path.join(folder, "decoder_joint_argmax.mlmodelc"),
          DecoderJointArgmax(prediction, head, encoder.projection),
          step + [feature("encoder", "float32", [1, WIDTH, 1])], [feature("token_id", "int32", [1])] + state_out)
    write(os.path.join(folder, "joint_noencproj_batched.mlmodelc"), BatchedJoint(head),
          [feature("encoder_proj", "float32", [1, K, PROJECTION]), feature("decoder", "float32", [1, HIDDEN, 1])],
          [feature("logits", "float32", [1, K, 1, CLASSES])])


if __name__ == "__main__":
    main(sys.argv[1])
