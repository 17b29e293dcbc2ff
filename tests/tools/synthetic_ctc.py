"""Synthetic Parakeet CTC checkpoints for the converter's tests: the hybrid TDT-CTC layout (the
transducer's keys and a CTC head beside them) and the pure CTC layout (only the head after the
encoder), with random weights. The head is a 1x1 convolution [vocabulary + 1, width, 1] with
its bias, under a CTC or decoder prefix (the layout assumed in tools/model_convert/ctc)."""
from __future__ import annotations

from typing import Dict, List, Optional

import torch

import synthetic_checkpoint as synthetic

HYBRID_HEAD = "ctc_decoder.decoder_layers.0"
PURE_HEAD = "decoder.decoder_layers.0"


def shape_110m(layers: int = 2) -> synthetic.Shape:
    """The 110M model's sizes (17 layers released; tests shrink the depth)."""
    return synthetic.Shape(vocab_size=1024, mel_bands=80, layers=layers, d_model=512, heads=8, ff=2048,
                           channels=256, kernel=9)


def head(shape: synthetic.Shape, classes: Optional[int] = None, seed: int = 7) -> Dict[str, torch.Tensor]:
    generator = torch.Generator().manual_seed(seed)
    rows = shape.vocab_size + 1 if classes is None else classes
    return {"weight": torch.randn(rows, shape.d_model, 1, generator=generator) * 0.05,
            "bias": torch.randn(rows, generator=generator) * 0.1}


def hybrid_state_dict(shape: synthetic.Shape, seed: int = 0) -> Dict[str, torch.Tensor]:
    tensors = synthetic.state_dict(shape, seed)
    for name, value in head(shape).items():
        tensors[f"{HYBRID_HEAD}.{name}"] = value
    return tensors


def pure_state_dict(shape: synthetic.Shape, seed: int = 0) -> Dict[str, torch.Tensor]:
    tensors = {k: v for k, v in synthetic.state_dict(shape, seed).items()
               if k.startswith(("preprocessor.", "encoder."))}
    for name, value in head(shape).items():
        tensors[f"{PURE_HEAD}.{name}"] = value
    return tensors


def pieces(vocab_size: int) -> List[str]:
    """<unk>, the word mark, letters, then pieces made of them, so merges can be derived."""
    base = ["<unk>", "\u2581"] + [chr(c) for c in range(ord("a"), ord("z") + 1)]
    made = ["\u2581t", "he", "\u2581the", "in", "\u2581a"]
    filler = [f"\u2581x{i}" for i in range(vocab_size - len(base) - len(made))]
    return (base + made + filler)[:vocab_size]


def write(path: str, tensors: Dict[str, torch.Tensor], shape: synthetic.Shape) -> str:
    config = synthetic.model_config(shape)
    config["labels"] = pieces(shape.vocab_size)
    return synthetic.write_archive(path, config, tensors, synthetic.sentencepiece_model(pieces(shape.vocab_size)))
