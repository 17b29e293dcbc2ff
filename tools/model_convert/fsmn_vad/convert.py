"""From the published FSMN voice-activity folder (model.pt, am.mvn, config.yaml) to our
"fsmn-vad" folder: the preprocessor (scaled waveform to stacked, normalised filter-bank frames)
and the scorer (frames to class posteriors, column 0 silence)."""
from __future__ import annotations

import os
from typing import Dict

import torch

from model_convert.attributes import bind_attributes
from model_convert.contract import COMPILED_MODEL, FSMN_VAD
from model_convert.folder import FLEXIBLE, Description, Feature, staged_folder, write_model
from model_convert.fsmn_vad.network import FEATURES, FsmnScorer, check_config
from model_convert.funasr.files import CMVN, CONFIG, MODEL, read_cmvn, read_config, read_weights
from model_convert.regular_file import require_files
from model_convert.funasr.frontend import Preprocessor, WavFrontend, check_front_end
from model_convert.progress import Progress, silent

KIND = "an FSMN voice-activity folder (model.pt, am.mvn and config.yaml)"
NAMES = FSMN_VAD.features
STACK, SKIP = 5, 1


class Scorer(torch.nn.Module):
    def __init__(self, network: FsmnScorer) -> None:
        super().__init__()
        self.network = network
        bind_attributes(self, NAMES, feats="feats", scores="scores")

    def forward(self, inputs: Dict[str, torch.Tensor]) -> Dict[str, torch.Tensor]:
        return {self.scores: self.network(inputs[self.feats].to(torch.float32))}


def convert(folder: str, models_dir: str, replace: bool = False, progress: Progress = silent) -> str:
    """Writes models_dir/<the FSMN folder> and returns it."""
    require_files(folder, (MODEL, CMVN, CONFIG), KIND)
    config = read_config(folder, KIND)
    check_front_end(config, STACK, SKIP)
    weights = read_weights(folder, KIND, ("encoder.",))
    check_config(config, weights)
    shift, scale = read_cmvn(folder, FEATURES, KIND)
    scorer = FsmnScorer(weights)
    classes = scorer.out2.out_features
    progress(0.4)
    f32 = COMPILED_MODEL.types.float32
    metadata = {"source": os.path.basename(os.path.normpath(folder))}
    target = os.path.join(models_dir, FSMN_VAD.folder)
    with staged_folder(target, replace) as staging:
        write_model(os.path.join(staging, FSMN_VAD.preprocessor),
                    Preprocessor(WavFrontend(STACK, SKIP, shift, scale), NAMES.waveform, NAMES.features).eval(),
                    Description([Feature(NAMES.waveform, f32, [1, FLEXIBLE])],
                                [Feature(NAMES.features, f32, [1, FLEXIBLE, FEATURES])], metadata))
        progress(0.7)
        write_model(os.path.join(staging, FSMN_VAD.scorer), Scorer(scorer).eval(),
                    Description([Feature(NAMES.feats, f32, [1, FLEXIBLE, FEATURES])],
                                [Feature(NAMES.scores, f32, [1, FLEXIBLE, classes])], metadata))
    progress(1.0)
    return target
