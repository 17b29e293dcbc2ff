"""The model's dimensions and front-end constants, read from the checkpoint's YAML and
cross-checked against its tensor shapes; anything this converter does not rebuild is refused.
The front end's and the encoder's settings are the ones every NVIDIA family shares
(nemo/config.py); their names stay importable from here."""
from __future__ import annotations

from dataclasses import dataclass, field
from typing import Any, Dict, List

from model_convert.errors import UnsupportedModel
from model_convert.nemo import config as shared
from model_convert.nemo.config import (  # noqa: F401  (re-exported)
    MAX_DURATIONS, MAX_LAYERS, MAX_VOCABULARY, MAX_WIDTH, EncoderSettings, FrontEndSettings, read_encoder,
    read_front_end)
from model_convert.weights import Weights

# The readers' earlier names.
_front_end = read_front_end
_encoder = read_encoder
_section, _optional_section, _expect = shared.section, shared.optional_section, shared.expect
_whole, _number, _dimension, _matches = shared.whole, shared.number, shared.dimension, shared.matches
_subsampled = shared.subsampled


@dataclass
class ModelSettings:
    front_end: FrontEndSettings
    encoder: EncoderSettings
    vocab_size: int  # without the blank, which is the next id
    pred_hidden: int
    pred_layers: int
    joint_hidden: int
    durations: List[int]
    joint_out_index: int
    extras: Dict[str, Any] = field(default_factory=dict)


def _durations(config: Dict[str, Any]) -> List[int]:
    candidates = [
        _optional_section(config, "decoding").get("durations"),
        _optional_section(config, "model_defaults").get("tdt_durations"),
        _optional_section(_optional_section(config, "loss"), "tdt_kwargs").get("durations"),
    ]
    for value in candidates:
        if value:
            if not isinstance(value, list) or len(value) > MAX_DURATIONS:
                raise UnsupportedModel(f"TDT durations {value!r}")
            return [_whole("a TDT duration", v, 0, MAX_DURATIONS) for v in value]
    raise UnsupportedModel("no TDT durations in the config (decoding.durations); not a TDT model?")


def read_settings(config: Dict[str, Any], weights: Weights) -> ModelSettings:
    front_end = _front_end(config, weights)
    encoder = _encoder(config, weights, front_end.mel_bands)
    decoder = _section(config, "decoder")
    joint = _section(config, "joint")
    prednet = _optional_section(decoder, "prednet")
    jointnet = _optional_section(joint, "jointnet")
    _expect("joint.jointnet.activation", jointnet.get("activation", "relu"), ["relu"])
    embed_key = "decoder.prediction.embed.weight"
    vocab_size = shared.vocabulary_size(config, decoder, weights, embed_key)
    durations = _durations(config)
    extra = joint.get("num_extra_outputs", len(durations))
    if extra != len(durations):
        raise UnsupportedModel(f"joint.num_extra_outputs {extra!r} but {len(durations)} durations")
    index = shared.joint_output_index(weights)
    pred_hidden = _whole("decoder.prednet.pred_hidden", prednet.get("pred_hidden", _dimension(weights, embed_key, 1)),
                         1, MAX_WIDTH)
    pred_layers = _whole("decoder.prednet.pred_rnn_layers", prednet.get("pred_rnn_layers", 2), 1, MAX_LAYERS)
    joint_hidden = _whole("joint.jointnet.joint_hidden", jointnet.get("joint_hidden", 640), 1, MAX_WIDTH)
    shared.check_prediction_layers(weights, pred_layers)
    _matches("decoder.vocab_size", vocab_size + 1, weights, embed_key, 0)
    _matches("decoder.prednet.pred_hidden", pred_hidden, weights, embed_key, 1)
    _matches("joint.jointnet.joint_hidden", joint_hidden, weights, "joint.enc.weight", 0)
    _matches("the joint's outputs", vocab_size + 1 + len(durations), weights, f"joint.joint_net.{index}.weight", 0)
    return ModelSettings(front_end=front_end, encoder=encoder, vocab_size=vocab_size, pred_hidden=pred_hidden,
                         pred_layers=pred_layers, joint_hidden=joint_hidden, durations=durations,
                         joint_out_index=index)
