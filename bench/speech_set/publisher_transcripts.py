"""Writes the publishers' own transcripts of the speech set: every clip of a manifest
(make_speech_set.py's) transcribed offline, whole and bare (no padding, no voice activity), by
the publisher's package on the model hub's weights, in float32 on the CPU:

    parakeet   nvidia/parakeet-tdt-0.6b-v3 through NVIDIA NeMo's own model class, greedy
    whisper    openai/whisper-tiny.en through openai-whisper, greedy (temperature 0, no
               fallback), English

The hub serves NVIDIA's models as folders (config.json, model.safetensors, tokenizer.json),
not as .nemo archives, so the folder is read by the converter's own hub-folder readers into
NeMo's config sections and state dict, the sections are completed with the module classes
the released configs name, and the tokenizer's pieces are written as a SentencePiece model;
NeMo then builds its model from that and transcribes with its own code.

The transcripts go into TABLE, a tab-separated file with a header `clip` and one column per
recognizer; running one recognizer replaces its column and keeps the others, so that each
runs in its own environment. Clips whose files are not found are left out of the run.

    python publisher_transcripts.py parakeet|whisper MANIFEST TABLE --hub-folder FOLDER
        [--clips FOLDER] [--threads N]

Run by the interpreter publisher_transcripts.sh makes (NeMo with its torch for the NVIDIA
models, openai-whisper for Whisper), with the repository's tools/ on PYTHONPATH.
"""
from __future__ import annotations

import argparse
import csv
import os
import sys
import tempfile
from typing import Dict, List

# openai-whisper's model on a hub folder and the clips' samples, as the Whisper benchmark's
# reference reads them.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "whisper", "publisher_reference"))

RECOGNIZERS = ("parakeet", "whisper")
PART = 30
# The data section NeMo's transcription starts from (it reads the clips itself).
VALIDATION = {"manifest_filepath": None, "sample_rate": 16000, "batch_size": 1, "shuffle": False,
              "use_start_end_token": False}


def read_manifest(path: str, clips: str) -> List[str]:
    """The manifest's clip files, in its order."""
    with open(path, encoding="utf-8", newline="") as text:
        rows = list(csv.DictReader(text, delimiter="\t", quoting=csv.QUOTE_NONE))
    return [os.path.join(clips, row["clip"] + ".wav") for row in rows]


def read_table(path: str) -> Dict[str, Dict[str, str]]:
    if not os.path.isfile(path):
        return {}
    with open(path, encoding="utf-8", newline="") as text:
        return {row["clip"]: row for row in csv.DictReader(text, delimiter="\t", quoting=csv.QUOTE_NONE)}


def write_table(path: str, rows: Dict[str, Dict[str, str]]) -> None:
    columns = ["clip"] + [name for name in RECOGNIZERS if any(name in row for row in rows.values())]
    partial = path + ".part"
    with open(partial, "w", encoding="utf-8", newline="") as out:
        out.write("\t".join(columns) + "\n")
        for clip in sorted(rows):
            out.write("\t".join(rows[clip].get(column, "") for column in columns) + "\n")
    os.replace(partial, path)


def one_line(text: str) -> str:
    """A transcript as a table cell: tabs and line breaks would split it."""
    return " ".join(text.split())


def sentencepiece_model(pieces: List[str], path: str) -> None:
    """The tokenizer's pieces as a SentencePiece model, in id order; decoding, all a
    recognizer does with it, reads only the pieces and their kinds."""
    from sentencepiece import sentencepiece_model_pb2 as model_pb2

    model = model_pb2.ModelProto()
    for index, piece in enumerate(pieces):
        entry = model.pieces.add()
        entry.piece = piece
        entry.score = -float(index)
        if index == 0:
            entry.type = model_pb2.ModelProto.SentencePiece.UNKNOWN
        elif piece.startswith("<") and piece.endswith(">") and len(piece) > 2:
            entry.type = model_pb2.ModelProto.SentencePiece.CONTROL
        else:
            entry.type = model_pb2.ModelProto.SentencePiece.NORMAL
    model.trainer_spec.model_type = model_pb2.TrainerSpec.BPE
    model.trainer_spec.vocab_size = len(pieces)
    model.trainer_spec.unk_id = 0
    model.trainer_spec.bos_id = -1
    model.trainer_spec.eos_id = -1
    model.trainer_spec.pad_id = -1
    model.normalizer_spec.name = "identity"
    model.normalizer_spec.add_dummy_prefix = True
    with open(path, "wb") as out:
        out.write(model.SerializeToString())
    with open(os.path.join(os.path.dirname(path), "vocab.txt"), "w", encoding="utf-8") as out:
        out.write("\n".join(pieces) + "\n")


def parakeet_model(folder: str, scratch: str):
    from model_convert.parakeet.hub_folder import read_hub_checkpoint
    from nemo.collections.asr.models import EncDecRNNTBPEModel
    from omegaconf import OmegaConf

    checkpoint = read_hub_checkpoint(folder)
    sections = checkpoint.config
    sentencepiece_model(checkpoint.pieces, os.path.join(scratch, "tokenizer.model"))
    encoder = dict(sections["encoder"], _target_="nemo.collections.asr.modules.ConformerEncoder", feat_out=-1,
                   causal_downsampling=False, att_context_style="regular", conv_context_size=None,
                   dropout=0.0, dropout_pre_encoder=0.0, dropout_emb=0.0, dropout_att=0.0)
    encoder["ff_expansion_factor"] = int(encoder["ff_expansion_factor"])
    vocabulary = sections["decoder"]["vocab_size"]
    durations = sections["decoding"]["durations"]
    hidden = sections["joint"]["jointnet"]["joint_hidden"]
    config = {
        "sample_rate": 16000,
        "model_defaults": {"enc_hidden": encoder["d_model"], "pred_hidden": sections["decoder"]["prednet"]["pred_hidden"],
                           "joint_hidden": hidden, "tdt_durations": durations, "num_tdt_durations": len(durations)},
        "tokenizer": {"dir": scratch, "type": "bpe"},
        "validation_ds": VALIDATION,
        "preprocessor": dict(sections["preprocessor"],
                             _target_="nemo.collections.asr.modules.AudioToMelSpectrogramPreprocessor", dither=0.0),
        "encoder": encoder,
        "decoder": {"_target_": "nemo.collections.asr.modules.RNNTDecoder", "normalization_mode": None,
                    "random_state_sampling": False, "blank_as_pad": True, "vocab_size": vocabulary,
                    "prednet": dict(sections["decoder"]["prednet"], t_max=None, dropout=0.0)},
        "joint": {"_target_": "nemo.collections.asr.modules.RNNTJoint", "log_softmax": None,
                  "preserve_memory": False, "fuse_loss_wer": False, "num_classes": vocabulary,
                  "num_extra_outputs": len(durations),
                  "jointnet": {"joint_hidden": hidden, "activation": "relu", "dropout": 0.2,
                               "encoder_hidden": encoder["d_model"],
                               "pred_hidden": sections["decoder"]["prednet"]["pred_hidden"]}},
        "decoding": {"strategy": "greedy_batch", "model_type": "tdt", "durations": durations,
                     "greedy": {"max_symbols": 10}},
        "loss": {"loss_name": "tdt", "tdt_kwargs": {"fastemit_lambda": 0.0, "clamp": -1.0, "durations": durations,
                                                    "sigma": 0.02, "omega": 0.1}},
    }
    model = EncDecRNNTBPEModel(cfg=OmegaConf.create(config))
    load(model, checkpoint.weights)
    return model


def load(model, weights) -> None:
    """The checkpoint's tensors into NeMo's model, each read from the file as it is copied
    (the model and a second copy of its weights would not fit beside other work): every
    tensor the model holds must come from the folder, but for the front end's, which NeMo
    computes the same way itself."""
    import torch

    state = model.state_dict()
    names = set(weights)
    unexpected = [name for name in names if name not in state and not name.startswith("preprocessor.")]
    missing = [name for name in state if name not in names and not name.startswith("preprocessor.")
               and not name.endswith(".num_batches_tracked")]
    if missing or unexpected:
        sys.exit(f"the folder's tensors do not fit NeMo's model: missing {missing[:5]}, unexpected {unexpected[:5]}")
    with torch.no_grad():
        for name in names & set(state):
            tensor = weights[name]
            if tuple(tensor.shape) != tuple(state[name].shape):
                sys.exit(f"{name} has the shape {tuple(tensor.shape)} where NeMo's model has {tuple(state[name].shape)}")
            state[name].copy_(tensor)
    model.eval()


def nemo_transcripts(model, paths: List[str]) -> List[str]:
    """Each clip alone (a batch of one: nothing padded onto it)."""
    import torch

    with torch.inference_mode():
        result = model.transcribe(paths, batch_size=1, verbose=False)
    if isinstance(result, tuple):
        result = result[0]
    return [hypothesis if isinstance(hypothesis, str) else hypothesis.text for hypothesis in result]


def whisper_transcripts(model, paths: List[str]) -> List[str]:
    import torch
    import whisper

    from run_publisher import samples

    with torch.no_grad():
        return [whisper.transcribe(model, samples(path), language="en", temperature=0.0, fp16=False,
                                   condition_on_previous_text=False)["text"] for path in paths]


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("recognizer", choices=RECOGNIZERS)
    parser.add_argument("manifest")
    parser.add_argument("table")
    parser.add_argument("--hub-folder", required=True)
    parser.add_argument("--clips", help="the clips' folder (default: clips/ beside the manifest)")
    parser.add_argument("--threads", type=int, default=2)
    arguments = parser.parse_args()
    import torch

    torch.set_num_threads(arguments.threads)
    clips = arguments.clips or os.path.join(os.path.dirname(os.path.abspath(arguments.manifest)), "clips")
    paths = [path for path in read_manifest(arguments.manifest, clips) if os.path.isfile(path)]
    if not paths:
        sys.exit(f"no clip of {arguments.manifest} is in {clips}")
    rows = read_table(arguments.table)
    with tempfile.TemporaryDirectory() as scratch:
        if arguments.recognizer == "whisper":
            from run_publisher import package_model

            model, transcripts = package_model(arguments.hub_folder), whisper_transcripts
        else:
            model, transcripts = parakeet_model(arguments.hub_folder, scratch), nemo_transcripts
        # The table is written after each part, so that a long run shows how far it got.
        for start in range(0, len(paths), PART):
            part = paths[start:start + PART]
            for path, text in zip(part, transcripts(model, part)):
                clip = os.path.splitext(os.path.basename(path))[0]
                rows.setdefault(clip, {"clip": clip})[arguments.recognizer] = one_line(text)
            write_table(arguments.table, rows)
            print(f"{arguments.recognizer}: {start + len(part)} of {len(paths)} clips", flush=True)
    print(f"{arguments.recognizer}: {len(paths)} clips into {arguments.table}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
