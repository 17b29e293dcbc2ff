"""A Parakeet TDT model in the model hub's folder form (see nemo/hub_folder.py): the encoder
and front end every NVIDIA family shares, and the transducer's prediction network and joint
under NeMo's names, so that the one rebuild reads both forms."""
from __future__ import annotations

from typing import Any, Dict

import torch

from model_convert.errors import UnsupportedModel
from model_convert.nemo.archive import Checkpoint
from model_convert.nemo.hub_folder import (CONFIG, add_zero_biases, encoder_name, encoder_section, front_end,
                                           names_model_type, read_config, read_pieces, read_weights, required,
                                           whole)

KIND = "a Parakeet TDT model folder (config.json, model.safetensors, tokenizer.json)"
MODEL_TYPE = "parakeet_tdt"

_RENAMES = (
    ("decoder.embedding.", "decoder.prediction.embed."),
    ("decoder.lstm.", "decoder.prediction.dec_rnn.lstm."),
    ("decoder.decoder_projector.", "joint.pred."),
    ("encoder_projector.", "joint.enc."),
    ("joint.head.", "joint.joint_net.2."),
)


def is_hub_folder(path: str) -> bool:
    """Whether `path` is a folder whose config.json names a Parakeet TDT model."""
    return names_model_type(path, MODEL_TYPE)


def _nemo_name(name: str) -> str:
    encoder = encoder_name(name)
    if encoder is not None:
        return encoder
    for old, new in _RENAMES:
        if name.startswith(old):
            return new + name[len(old):]
    return name


def _config(config: Dict[str, Any], bands: int) -> Dict[str, Any]:
    """The .nemo YAML's sections for what config.json describes."""
    encoder = encoder_section(config, bands)
    if config.get("hidden_act", "relu") != "relu":
        raise UnsupportedModel(f"hidden_act {config.get('hidden_act')!r} (the joint's; only relu is rebuilt)")
    durations = required(config, "durations", CONFIG)
    if not isinstance(durations, list) or not durations:
        raise UnsupportedModel(f"durations {durations!r} is not a list of frame counts")
    hidden = whole("decoder_hidden_size", required(config, "decoder_hidden_size", CONFIG))
    layers = whole("num_decoder_layers", required(config, "num_decoder_layers", CONFIG))
    vocabulary = whole("vocab_size", config.get("vocab_size"))
    blank = whole("blank_token_id", config.get("blank_token_id", vocabulary - 1))
    if blank != vocabulary - 1:
        raise UnsupportedModel(f"blank_token_id {blank} is not the last of {vocabulary} ids")
    return {
        "encoder": encoder,
        "decoder": {"vocab_size": blank,
                    "prednet": {"pred_hidden": hidden, "pred_rnn_layers": layers}},
        "joint": {"num_extra_outputs": len(durations), "jointnet": {"activation": "relu", "joint_hidden": hidden}},
        "decoding": {"durations": durations},
    }


def read_hub_checkpoint(folder: str) -> Checkpoint:
    config = read_config(folder, MODEL_TYPE, KIND)
    preprocessor, front_end_tensors = front_end(folder, KIND)
    nemo = {"preprocessor": preprocessor, **_config(config, preprocessor["features"])}
    weights = read_weights(folder, KIND, _nemo_name)
    weights.update(front_end_tensors)
    add_zero_biases(weights)
    for name in ("joint.pred", "joint.enc", "joint.joint_net.2"):
        if name + ".weight" in weights and name + ".bias" not in weights:
            weights[name + ".bias"] = torch.zeros(weights[name + ".weight"].shape[0])
    # The prediction network embeds every id, the blank among them.
    vocabulary = nemo["decoder"]["vocab_size"] + 1
    embedding = "decoder.prediction.embed.weight"
    if embedding in weights and weights.shape(embedding)[:1] != [vocabulary]:
        raise UnsupportedModel(f"{CONFIG} gives vocab_size {vocabulary} but tensor '{embedding}' has shape "
                               f"{weights.shape(embedding)}")
    return Checkpoint(path=folder, config=nemo, weights=weights, tokenizer_model=None,
                      pieces=read_pieces(folder, nemo["decoder"]["vocab_size"], KIND))
