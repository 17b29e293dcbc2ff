"""From the published Silero voice-activity ONNX file to our model folder: one compiled model
that takes a 256 ms chunk with its 64 samples of context and the LSTM state, and returns the
chunk's speech probability with the next state."""
from __future__ import annotations

import os

import numpy
import torch

from model_convert.contract import COMPILED_MODEL, SILERO_VAD
from model_convert.errors import UnsupportedModel
from model_convert.folder import Description, Feature, staged_folder, write_model
from model_convert.progress import Progress, silent
from model_convert.silero import graph, reference
from model_convert.silero.network import CHUNK, CONTEXT, STATE_WIDTH, WINDOW, SileroVad

# The rebuilt network must give the graph's own probabilities to within this.
TOLERANCE = 1e-4


def build(weights) -> SileroVad:
    return SileroVad(weights).eval()


def check_against_graph(model, network: SileroVad, chunks: int = 3, seed: int = 7) -> float:
    """Runs a few chunks (noise, a tone, silence) through both the published graph and the
    rebuilt network, carrying state and context, and returns the largest difference of the
    per-window probabilities and states. Refuses the conversion above TOLERANCE."""
    generator = numpy.random.default_rng(seed)
    time = numpy.arange(CHUNK * chunks, dtype=numpy.float32) / graph.SAMPLE_RATE
    audio = (0.3 * numpy.sin(2 * numpy.pi * 220 * time) * (time > 0.3)
             + 0.05 * generator.standard_normal(time.shape)).astype(numpy.float32)
    audio[-CHUNK // 2:] = 0
    state = numpy.zeros((2, 1, STATE_WIDTH), numpy.float32)
    hidden = torch.zeros(1, STATE_WIDTH)
    cell = torch.zeros(1, STATE_WIDTH)
    context = numpy.zeros(CONTEXT, numpy.float32)
    worst = 0.0
    for index in range(chunks):
        chunk = numpy.concatenate([context, audio[index * CHUNK:(index + 1) * CHUNK]])
        expected = []
        for window in range(CHUNK // WINDOW):
            probability, state = reference.run_window(model, chunk[window * WINDOW:window * WINDOW + WINDOW + CONTEXT],
                                                      state)
            expected.append(probability)
        with torch.no_grad():
            step = network.window_probabilities(torch.from_numpy(chunk)[None], hidden, cell)
        hidden, cell = step["hidden"], step["cell"]
        worst = max(worst, float(numpy.abs(step["probabilities"].numpy() - numpy.array(expected)).max()),
                    float(numpy.abs(hidden.numpy() - state[0]).max()),
                    float(numpy.abs(cell.numpy() - state[1]).max()))
        context = chunk[-CONTEXT:]
    if worst > TOLERANCE:
        raise UnsupportedModel(f"the rebuilt network differs from the graph by {worst:.2g}")
    return max(worst, check_frozen(network, audio[:CONTEXT + CHUNK]))


def check_frozen(network: SileroVad, audio: numpy.ndarray) -> float:
    """The application freezes the scripted module when it loads it; that must not change what
    the module computes. Returns the largest difference of the outputs."""
    names = SILERO_VAD.features
    inputs = {names.audio: torch.from_numpy(audio).reshape(1, -1),
              names.hidden: torch.full((1, STATE_WIDTH), 0.1), names.cell: torch.full((1, STATE_WIDTH), -0.1)}
    with torch.no_grad():
        expected = network(inputs)
        frozen = torch.jit.freeze(torch.jit.script(network).eval())(inputs)
    worst = 0.0
    for name, value in expected.items():
        if frozen[name].shape != value.shape:
            raise UnsupportedModel(f"the frozen network's {name} has shape {list(frozen[name].shape)}")
        worst = max(worst, float((frozen[name] - value).abs().max()))
    if worst > TOLERANCE:
        raise UnsupportedModel(f"the frozen network differs from the rebuilt one by {worst:.2g}")
    return worst


def convert(onnx_path: str, models_dir: str, replace: bool = False, progress: Progress = silent) -> str:
    """Writes models_dir/<the voice-activity folder>/<model> and returns the folder."""
    model = graph.load_model(onnx_path)
    network = build(graph.read_weights(model))
    progress(0.2)
    difference = check_against_graph(model, network)
    progress(0.6)
    names = SILERO_VAD.features
    f32 = COMPILED_MODEL.types.float32
    description = Description(
        [Feature(names.audio, f32, [1, CONTEXT + CHUNK]), Feature(names.hidden, f32, [1, STATE_WIDTH]),
         Feature(names.cell, f32, [1, STATE_WIDTH])],
        [Feature(names.probability, f32, [1, 1]), Feature(names.newHidden, f32, [1, STATE_WIDTH]),
         Feature(names.newCell, f32, [1, STATE_WIDTH])],
        {"source": os.path.basename(onnx_path), "window_samples": str(WINDOW),
         "chunk_probability": "second highest of the chunk's windows",
         "largest_difference_from_graph": f"{difference:.3g}"})
    target = os.path.join(models_dir, SILERO_VAD.folder)
    with staged_folder(target, replace) as staging:
        write_model(os.path.join(staging, SILERO_VAD.model), network, description)
    progress(1.0)
    return target
