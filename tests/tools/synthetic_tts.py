"""Synthetic Kokoro and StyleTTS2 checkpoints in the published layout (the modules of
tts_reference.py, so the key names and shapes of the data sheets), with random weights and
reduced widths and depths, written as the publishers' files: Kokoro's .pth of five state
dicts with config.json and a voice beside it, StyleTTS2's .pth with its `net` dict and the
config.yml beside it."""
from __future__ import annotations

import dataclasses
import json
import os
from typing import Dict, List, Optional

import torch
import yaml

import tts_reference as ref

# The StyleTTS2 symbol table (Kokoro's vocabulary is a map of the same kind): index 0 is the pad.
SYMBOLS = ("$" + ';:,.!?¡¿—…"«»“” ' + "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
           + "ɑɐɒæɓʙβɔɕçɗɖðʤəɘɚɛɜɝɞɟʄɡɠɢʛɦɧħɥʜɨɪʝɭɬɫɮʟɱɯɰŋɳɲɴøɵɸθœɶʘɹɺɾɻʀʁɽʂʃʈʧʉʊʋⱱʌɣɤʍχʎʏʑʐʒʔʡʕʢǀǁǂǃˈˌːˑʼʴʰʱʲʷˠˤ˞↓↑→↗↘'̩'ᵻ")
assert len(SYMBOLS) == 178


def vocab() -> Dict[str, int]:
    table: Dict[str, int] = {}
    for index, symbol in enumerate(SYMBOLS):
        if index:
            table[symbol] = index
    return table


def small_albert() -> ref.AlbertConfig:
    return ref.AlbertConfig(embedding_size=16, hidden_size=32, num_attention_heads=2, intermediate_size=48,
                            max_position_embeddings=512, num_hidden_layers=2)


def small_kokoro() -> ref.KokoroConfig:
    """Narrow and shallow, with the engine's fixed parts kept: styles of 128, 600 samples a
    frame in two upsampling steps, a transform of 20 points every 5 samples."""
    return ref.KokoroConfig(hidden_dim=32, n_layer=2, max_dur=12, plbert=small_albert(), upsample_initial_channel=32,
                            decoder=ref.DecoderWidths(encode=48, residual=8))


def small_styletts2() -> ref.StyleTTS2Config:
    """Narrow and shallow, with the engine's fixed parts kept: styles of 128 (256 together),
    512 channels into the vocoder, 300 samples a pitch value in four upsampling steps, and
    PL-BERT's 12 heads and 12 layers (which only its own configuration gives)."""
    plbert = ref.AlbertConfig(embedding_size=16, hidden_size=48, num_attention_heads=12, intermediate_size=48,
                              max_position_embeddings=512, num_hidden_layers=12)
    return ref.StyleTTS2Config(hidden_dim=32, n_layer=1, max_dur=8, dim_in=8, max_conv_dim=16, plbert=plbert,
                               diffusion_layers=1, diffusion_heads=2, diffusion_head_features=16,
                               decoder=ref.DecoderWidths(encode=48, residual=8),
                               generator_widths=(16, 8, 8, 4), sigma_data=0.19)


def _settle(model: torch.nn.Module, seed: int) -> None:
    """Weights a trained network would not be far from: durations of a few frames, pitch in
    the voiced range, snake frequencies around one."""
    generator = torch.Generator().manual_seed(seed)
    with torch.no_grad():
        for name, parameter in model.named_parameters():
            if ".alpha" in name or name.startswith("decoder.generator.alphas"):
                parameter.copy_(0.5 + torch.rand(parameter.shape, generator=generator))
        predictor = model.predictor
        predictor.duration_proj.linear_layer.bias.fill_(-0.6)
        predictor.F0_proj.bias.fill_(140.0)


def _power_iterate(model: torch.nn.Module) -> None:
    """Spectral normalisation's vectors as training leaves them (near the top singular pair),
    so the evaluation-time division is by the largest singular value."""
    with torch.no_grad():
        for module in model.modules():
            if hasattr(module, "weight_orig"):
                weight = module.weight_orig.reshape(module.weight_orig.shape[0], -1)
                u, v = module.weight_u, module.weight_v
                for _ in range(30):
                    v.copy_(torch.nn.functional.normalize(weight.t() @ u, dim=0))
                    u.copy_(torch.nn.functional.normalize(weight @ v, dim=0))


def kokoro_model(config: ref.KokoroConfig, seed: int) -> ref.KModel:
    torch.manual_seed(seed)
    model = ref.KModel(config).eval()
    _settle(model, seed)
    return model


def styletts2_model(config: ref.StyleTTS2Config, seed: int) -> ref.StyleTTS2:
    torch.manual_seed(seed)
    model = ref.StyleTTS2(config).eval()
    _settle(model, seed)
    _power_iterate(model)
    return model


def _state(module: torch.nn.Module, prefix: str, parametrizations: bool) -> Dict[str, torch.Tensor]:
    out = {}
    for key, value in module.state_dict().items():
        if parametrizations:
            key = key.replace(".weight_g", ".parametrizations.weight.original0").replace(
                ".weight_v", ".parametrizations.weight.original1")
        out[prefix + key] = value.clone()
    return out


def kokoro_config_json(config: ref.KokoroConfig) -> Dict[str, object]:
    albert = {k: v for k, v in dataclasses.asdict(config.plbert).items() if k != "vocab_size"}
    albert["dropout"] = 0.1
    return {
        "istftnet": {"upsample_kernel_sizes": list(config.upsample_kernel_sizes),
                     "upsample_rates": list(config.upsample_rates),
                     "gen_istft_hop_size": config.gen_istft_hop_size, "gen_istft_n_fft": config.gen_istft_n_fft,
                     "resblock_dilation_sizes": [list(d) for d in config.resblock_dilation_sizes],
                     "resblock_kernel_sizes": list(config.resblock_kernel_sizes),
                     "upsample_initial_channel": config.upsample_initial_channel},
        "dim_in": 64, "dropout": 0.2, "hidden_dim": config.hidden_dim, "max_conv_dim": 512, "max_dur": config.max_dur,
        "multispeaker": True, "n_layer": config.n_layer, "n_mels": 80, "n_token": config.n_token,
        "style_dim": config.style_dim, "text_encoder_kernel_size": config.text_encoder_kernel_size,
        "plbert": albert, "vocab": vocab(),
    }


def kokoro_voice(seed: int) -> torch.Tensor:
    """A voice as the publisher stores it: [510, 1, 256]."""
    generator = torch.Generator().manual_seed(seed)
    return torch.randn(510, 1, 256, generator=generator) * 0.3


def write_kokoro(folder: str, config: Optional[ref.KokoroConfig] = None, seed: int = 3,
                 parametrizations: bool = False, module_prefix: bool = True,
                 voices: List[str] = ("af_heart",), half: bool = False) -> str:
    """Writes folder/kokoro-v1_0.pth, config.json and voices/<name>.pt; returns the .pth."""
    config = config or small_kokoro()
    model = kokoro_model(config, seed)
    os.makedirs(os.path.join(folder, "voices"), exist_ok=True)
    prefix = "module." if module_prefix else ""
    data = {name: _state(getattr(model, name), prefix, parametrizations)
            for name in ("bert", "bert_encoder", "predictor", "text_encoder", "decoder")}
    if half:
        data = {name: {k: v.half() if v.is_floating_point() else v for k, v in state.items()}
                for name, state in data.items()}
    path = os.path.join(folder, "kokoro-v1_0.pth")
    torch.save(data, path)
    with open(os.path.join(folder, "config.json"), "w", encoding="utf-8") as out:
        json.dump(kokoro_config_json(config), out, ensure_ascii=False, indent=2)
    for index, name in enumerate(voices):
        torch.save(kokoro_voice(seed + index), os.path.join(folder, "voices", name + ".pt"))
    return path


def styletts2_config_yaml(config: ref.StyleTTS2Config) -> Dict[str, object]:
    return {
        "model_params": {
            "multispeaker": True, "dim_in": config.dim_in, "hidden_dim": config.hidden_dim,
            "max_conv_dim": config.max_conv_dim, "n_layer": config.n_layer, "n_mels": 80, "n_token": config.n_token,
            "max_dur": config.max_dur, "style_dim": config.style_dim, "dropout": 0.2,
            "decoder": {"type": "hifigan", "resblock_kernel_sizes": list(config.resblock_kernel_sizes),
                        "upsample_rates": list(config.upsample_rates),
                        "upsample_initial_channel": config.upsample_initial_channel,
                        "resblock_dilation_sizes": [list(d) for d in config.resblock_dilation_sizes],
                        "upsample_kernel_sizes": list(config.upsample_kernel_sizes)},
            "slm": {"model": "microsoft/wavlm-base-plus", "sr": 16000, "hidden": 768, "nlayers": 13,
                    "initial_channel": 64},
            "diffusion": {"embedding_mask_proba": 0.1,
                          "transformer": {"num_layers": config.diffusion_layers, "num_heads": config.diffusion_heads,
                                          "head_features": config.diffusion_head_features,
                                          "multiplier": config.diffusion_multiplier},
                          "dist": {"sigma_data": config.sigma_data, "estimate_sigma_data": True, "mean": -3.0,
                                   "std": 1.0}},
        },
        "preprocess_params": {"sr": 24000, "spect_params": {"n_fft": 2048, "win_length": 1200, "hop_length": 300}},
        "PLBERT_dir": "Utils/PLBERT/",
    }


def write_styletts2(folder: str, config: Optional[ref.StyleTTS2Config] = None, seed: int = 5,
                    module_prefix: bool = True, training_modules: bool = True) -> str:
    """Writes folder/epochs_2nd_00020.pth (with training-only modules and counters beside
    `net`, as a second-stage checkpoint has) and config.yml; returns the .pth."""
    config = config or small_styletts2()
    model = styletts2_model(config, seed)
    prefix = "module." if module_prefix else ""
    net = {name: _state(getattr(model, name), prefix, False)
           for name in ("bert", "bert_encoder", "text_encoder", "predictor", "predictor_encoder", "style_encoder",
                        "decoder")}
    net["diffusion"] = _state(model.diffusion, prefix, False)
    if training_modules:
        net["mpd"] = {prefix + "convs.0.weight": torch.randn(4, 1, 5)}
        net["text_aligner"] = {prefix + "w.weight": torch.randn(3, 3)}
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "epochs_2nd_00020.pth")
    torch.save({"net": net, "epoch": 20, "iters": 1000, "val_loss": 0.5}, path)
    with open(os.path.join(folder, "config.yml"), "w", encoding="utf-8") as out:
        yaml.safe_dump(styletts2_config_yaml(config), out, sort_keys=False)
    return path
