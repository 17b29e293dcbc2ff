"""Command line: convert one checkpoint into the user's models folder. The kind is read from
the checkpoint itself where it can be (an .onnx file is the Silero detector, a torch.save file
or a folder with config.json is Whisper unless that names a Parakeet TDT or a Canary model, a
.nemo archive is the family its YAML config describes, Parakeet when no other family claims
it), or named with --kind (the CTC keyword models, the speaker models and the speech
synthesizers)."""
from __future__ import annotations

import argparse
import os
import signal
import sys
import threading
from dataclasses import dataclass
from typing import Any, Callable, Dict, List, Optional

from model_convert import staging
from model_convert.campplus.convert import convert as convert_campplus
from model_convert.canary.convert import PRECISIONS as CANARY_PRECISIONS, convert as convert_canary
from model_convert.canary.convert import recognises_config as is_canary_config
from model_convert.canary.hub_folder import is_hub_folder as is_canary_folder
from model_convert.contract import CANARY, CONVERTER, KOKORO, PARAKEET, SORTFORMER, SYNTHESIS, WHISPER
from model_convert.ctc.convert import convert as convert_ctc
from model_convert.diarizer.convert import convert as convert_diarizer
from model_convert.kokoro.convert import VARIANTS as KOKORO_VARIANTS, convert as convert_kokoro
from model_convert.errors import ConversionError, NonFiniteWeight
from model_convert.fsmn_vad.convert import convert as convert_fsmn_vad
from model_convert.lseend.convert import VARIANTS as LSEEND_VARIANTS, convert as convert_lseend
from model_convert.luxtts.convert import convert as convert_luxtts
from model_convert.nemo.archive import is_archive, read_config
from model_convert.parakeet.hub_folder import is_hub_folder as is_parakeet_folder
from model_convert.neutts.convert import convert_backbone as convert_neutts, convert_codec as convert_neucodec
from model_convert.parakeet.convert import ENCODER_PRECISIONS, convert as convert_parakeet
from model_convert.paraformer.convert import convert as convert_paraformer
from model_convert.parakeet.frontend import FRAMINGS
from model_convert.progress import silent
from model_convert.sensevoice.convert import convert as convert_sensevoice
from model_convert.silero.convert import convert as convert_silero_vad
from model_convert.sortformer.convert import convert as convert_sortformer
from model_convert.sortformer.convert import recognises_config as is_sortformer_config
from model_convert.streaming.convert import convert as convert_streaming
from model_convert.streaming.settings import recognises_config as is_streaming_config
from model_convert.styletts2.convert import convert as convert_styletts2
from model_convert.supertonic.convert import convert as convert_supertonic
from model_convert.whisper.catalogue import PRECISIONS as WHISPER_PRECISIONS
from model_convert.whisper.checkpoint import is_whisper_candidate
from model_convert.whisper.convert import convert as convert_whisper

# Whisper folders live where the application's hub client keeps the Whisper repository.
WHISPER_REPOSITORY = os.path.join(WHISPER.storeModelsFolder, *WHISPER.repository.split("/"))


def _data_home() -> str:
    return os.environ.get("XDG_DATA_HOME") or os.path.join(os.path.expanduser("~"), ".local", "share")


def default_models_dir() -> str:
    return os.path.join(_data_home(), *PARAKEET.modelsFolder)


def default_whisper_dir() -> str:
    return os.path.join(_data_home(), WHISPER.store, WHISPER_REPOSITORY)


def default_synthesis_dir() -> str:
    """The speech synthesizers' models folder, in the user's cache as the engines keep it."""
    configured = os.environ.get("XDG_CACHE_HOME")
    cache = configured if configured and os.path.isabs(configured) else os.path.join(os.path.expanduser("~"), ".cache")
    return os.path.join(cache, SYNTHESIS.cacheFolder, SYNTHESIS.modelsFolder)


def default_kokoro_dir() -> str:
    return os.path.join(default_synthesis_dir(), KOKORO.repositoryFolder)


def print_progress(fraction: float) -> None:
    print(f"{CONVERTER.progressPrefix}{fraction:.2f}", flush=True)


@dataclass(frozen=True)
class Kind:
    """One kind of checkpoint: its name for --kind, how to recognise it, where its sets go by
    default, and its converter with the options of the command line that concern it. A kind
    of .nemo archive also recognises its archive's YAML config (`recognises_config`); the
    first kind that claims both the path and the config converts it."""
    name: str
    recognises: Callable[[str], bool]
    default_dir: Callable[[], str]
    convert: Callable[..., str]
    options: Callable[[argparse.Namespace], Dict[str, object]]
    recognises_config: Optional[Callable[[Dict[str, Any]], bool]] = None


NAMES = CONVERTER.kinds

def _parakeet_options(args: argparse.Namespace) -> Dict[str, object]:
    return {"precision": args.encoder, "version": args.version, "framing": args.front_end}


def _canary_options(args: argparse.Namespace) -> Dict[str, object]:
    return {"precision": args.canary_precision, "framing": args.front_end}


# Tried in order; the last takes whatever the others do not recognise. A model folder is
# Whisper's unless its config.json names a Parakeet TDT or a Canary model.
KINDS = (
    Kind(NAMES.sileroVad, lambda path: path.lower().endswith(".onnx"), default_models_dir,
         lambda checkpoint, models_dir, replace, progress: convert_silero_vad(checkpoint, models_dir, replace, progress),
         lambda args: {}),
    Kind(NAMES.parakeet, is_parakeet_folder, default_models_dir, convert_parakeet, _parakeet_options),
    Kind(NAMES.canary, is_canary_folder, default_models_dir, convert_canary, _canary_options),
    Kind(NAMES.whisper, is_whisper_candidate, default_whisper_dir, convert_whisper,
         lambda args: {"precision": args.whisper_precision}),
    Kind(NAMES.sortformer, is_archive, default_models_dir, convert_sortformer,
         lambda args: {"version": args.version}, is_sortformer_config),
    Kind(NAMES.canary, is_archive, default_models_dir, convert_canary, _canary_options, is_canary_config),
    Kind(NAMES.streaming, is_archive, default_models_dir, convert_streaming,
         lambda args: {"chunk_ms": args.chunk_ms, "default_dir": args.models_dir is None, "precision": args.encoder},
         is_streaming_config),
    Kind(NAMES.parakeet, lambda _: True, default_models_dir, convert_parakeet, _parakeet_options),
)

# Named only: a CTC checkpoint is a .nemo archive like a transducer's (--kind ctc, or --ctc); the
# speaker models', the synthesizers' and LS-EEND's checkpoints are torch.save files (or a folder
# of them) like others, and so are the FunASR folders (model.pt with its side files).
NAMED_ONLY = (
    Kind(NAMES.ctc, lambda _: True, default_models_dir, convert_ctc, lambda args: {"precision": args.encoder}),
    Kind(NAMES.diarizer, lambda _: True, default_models_dir, convert_diarizer, lambda args: {}),
    Kind(NAMES.campplus, lambda _: True, default_models_dir, convert_campplus, lambda args: {}),
    Kind(NAMES.kokoro, lambda _: True, default_kokoro_dir, convert_kokoro,
         lambda args: {"variant": args.variant or KOKORO.variants.english}),
    Kind(NAMES.styletts2, lambda _: True, default_synthesis_dir,
         lambda checkpoint, models_dir, replace, progress: convert_styletts2(checkpoint, models_dir, replace, progress),
         lambda args: {}),
    Kind(NAMES.fsmnVad, lambda _: True, default_models_dir, convert_fsmn_vad, lambda args: {}),
    Kind(NAMES.paraformer, lambda _: True, default_models_dir, convert_paraformer, lambda args: {}),
    Kind(NAMES.senseVoice, lambda _: True, default_models_dir, convert_sensevoice, lambda args: {}),
    Kind(NAMES.lseend, lambda _: True, default_models_dir, convert_lseend,
         lambda args: {"variant": args.variant or ""}),
    Kind(NAMES.supertonic, lambda _: True, default_synthesis_dir, convert_supertonic, lambda args: {}),
    Kind(NAMES.neutts, lambda _: True, default_synthesis_dir, convert_neutts, lambda args: {}),
    Kind(NAMES.neucodec, lambda _: True, default_synthesis_dir, convert_neucodec, lambda args: {}),
    Kind(NAMES.luxtts, lambda _: True, default_synthesis_dir, convert_luxtts, lambda args: {}),
)

BY_NAME = {kind.name: kind for kind in KINDS + NAMED_ONLY}


def _archive_config(path: str) -> Dict[str, Any]:
    """A .nemo archive's YAML config, or nothing when the file is not a readable archive (the
    catch-all kind then refuses it with the reason)."""
    if not is_archive(path):
        return {}
    try:
        return read_config(path)
    except ConversionError:
        return {}


def choose_kind(checkpoint: str, named: Optional[str]) -> Kind:
    if named:
        return BY_NAME[named]
    config: Optional[Dict[str, Any]] = None
    for kind in KINDS:
        if not kind.recognises(checkpoint):
            continue
        if kind.recognises_config is not None:
            if config is None:
                config = _archive_config(checkpoint)
            if not kind.recognises_config(config):
                continue
        return kind
    raise AssertionError("the last kind takes every checkpoint")


class Terminated(BaseException):
    """SIGTERM, which the application sends to stop a conversion: raised where the run is,
    so that the clean-up on the way out removes what it wrote, as for any failure."""


def _terminate(signum: int, _frame: object) -> None:
    signal.signal(signum, signal.SIG_IGN)  # a second one must not cut the clean-up short
    raise Terminated()


def _unexpected(checkpoint: str, failure: BaseException) -> str:
    """A one-line refusal for a failure no check foresaw: malformed input reaching code that
    trusted it. Names the file and the kind of failure, never a traceback."""
    return f"{checkpoint} cannot be converted: reading it failed unexpectedly ({type(failure).__name__})"


def main(argv: Optional[List[str]] = None) -> int:
    parser = argparse.ArgumentParser(
        prog=CONVERTER.program,
        description="Converts a Parakeet TDT 0.6B v2/v3 checkpoint (.nemo), a Sortformer diarizer (streaming "
                    "v2/v2.1, .nemo), Canary 1B v2 (.nemo, or its model-hub folder), a cache-aware streaming "
                    "checkpoint (.nemo: the end-of-utterance 120M or the English streaming 0.6B model), a Whisper "
                    "checkpoint (.pt, or a model-hub folder with config.json and safetensors), the Silero "
                    "voice-activity model (.onnx), "
                    f"or with {CONVERTER.kindOption} the speaker-diarization pipeline folder ({NAMES.diarizer}), a "
                    f"CAM++ speaker-embedding checkpoint ({NAMES.campplus}), the FunASR folders of FSMN-VAD, "
                    f"Paraformer and SenseVoice ({NAMES.fsmnVad}, {NAMES.paraformer}, {NAMES.senseVoice}), an "
                    f"LS-EEND checkpoint ({NAMES.lseend}), a Kokoro checkpoint (.pth with config.json beside it, "
                    f"{NAMES.kokoro}), a StyleTTS2 checkpoint (.pth with config.yml beside it, {NAMES.styletts2}), "
                    f"the Supertonic release folder ({NAMES.supertonic}), LuxTTS's model.pt with config.json and "
                    f"tokens.txt beside it ({NAMES.luxtts}), or NeuTTS's backbone and codec folders ({NAMES.neutts}, "
                    f"{NAMES.neucodec}) into the model folders Quedra loads.")
    parser.add_argument("checkpoint", help="the .nemo, .pt, .pth, .ckpt or .onnx file, the Whisper, Parakeet or "
                                           "Canary model-hub folder, the speaker-diarization pipeline folder or a "
                                           "FunASR model folder")
    parser.add_argument(CONVERTER.modelsDirOption,
                        help=f"where model sets live (default: {default_models_dir()} for Parakeet and the "
                             f"other speech models, {default_whisper_dir()} for Whisper, {default_synthesis_dir()} "
                             f"for StyleTTS2, Supertonic, LuxTTS and NeuTTS, {default_kokoro_dir()} for Kokoro)")
    parser.add_argument(CONVERTER.versionOption,
                        choices=[PARAKEET.v2Version, PARAKEET.v3Version, SORTFORMER.v21Version],
                        help=f"Parakeet version ({PARAKEET.v2Version} or {PARAKEET.v3Version}; by default read from "
                             f"the vocabulary size) or Sortformer release ({SORTFORMER.v2Version} or "
                             f"{SORTFORMER.v21Version}; by default read from the file's name)")
    parser.add_argument("--encoder", choices=ENCODER_PRECISIONS, default=CONVERTER.int8Precision,
                        help="Parakeet and English streaming encoder weights: int8 as the application uses, "
                             "or float32 (a Parakeet float32 set goes to a folder of its own, named with "
                             f"\"{PARAKEET.float32FolderSuffix}\" after the int8 set's; default: %(default)s)")
    parser.add_argument(PARAKEET.frontEnd.option, choices=FRAMINGS, default=PARAKEET.frontEnd.zeroPadded,
                        help=f"Parakeet and Canary front end: {PARAKEET.frontEnd.zeroPadded} reads nothing past "
                             f"the end of the audio; {PARAKEET.frontEnd.reflectPadded} keeps the older framing for a "
                             "checkpoint validated with it (default: %(default)s)")
    parser.add_argument(CANARY.precisionOption, choices=CANARY_PRECISIONS, default=CANARY.fp16Precision,
                        help=f"Canary encoder and decoder: {CANARY.fp16Precision} (float weights) or "
                             f"{CANARY.int8Precision} (default: %(default)s)")
    parser.add_argument(CONVERTER.whisperPrecisionOption, choices=WHISPER_PRECISIONS, default=CONVERTER.float32Precision,
                        help="Whisper weights: float32, or int8 linear layers for the catalogue's int8 form "
                             "(large-v3 turbo only) (default: %(default)s)")
    parser.add_argument(CONVERTER.chunkOption, type=int, metavar="MS",
                        help="streaming models: the one chunk size to convert (end-of-utterance: 160, 320 or 1280; "
                             "English: 560, 1120 or 2240); by default every size the checkpoint was trained for")
    parser.add_argument(CONVERTER.ctcOption, action="store_true",
                        help="convert the CTC head of a Parakeet CTC or hybrid TDT-CTC checkpoint into the keyword "
                             f"models that boost a custom vocabulary (the same as {CONVERTER.kindOption} {NAMES.ctc})")
    parser.add_argument(CONVERTER.kindOption, choices=sorted(BY_NAME),
                        help="the kind of checkpoint, when it is not the one read from the file")
    parser.add_argument(CONVERTER.variantOption, choices=sorted(set(KOKORO_VARIANTS) | set(LSEEND_VARIANTS)),
                        help=f"the Kokoro set the checkpoint becomes ({NAMES.kokoro}: {', '.join(KOKORO_VARIANTS)}; "
                             f"default {KOKORO.variants.english}), or the training set of an LS-EEND checkpoint "
                             f"({NAMES.lseend}: {', '.join(LSEEND_VARIANTS)}; required), which sets its speaker "
                             "count and folder")
    parser.add_argument(CONVERTER.forceOption, action="store_true", help="replace a set already converted")
    parser.add_argument(CONVERTER.progressOption, action="store_true",
                        help="print a line \"progress <fraction>\" after each step, for a program running this one")
    args = parser.parse_args(argv)
    progress = print_progress if args.progress else silent
    if args.ctc and args.kind not in (None, NAMES.ctc):
        parser.error(f"{CONVERTER.ctcOption} names the kind {NAMES.ctc}, not {args.kind}")
    variants = {NAMES.kokoro: KOKORO_VARIANTS, NAMES.lseend: LSEEND_VARIANTS}.get(args.kind, ())
    if args.variant is not None and args.variant not in variants:
        parser.error(f"{CONVERTER.variantOption} {args.variant} is not a variant of "
                     f"{CONVERTER.kindOption} {args.kind or 'the checkpoint read from the file'}")
    if args.kind == NAMES.lseend and args.variant is None:
        parser.error(f"{CONVERTER.kindOption} {NAMES.lseend} needs {CONVERTER.variantOption}")
    kind = choose_kind(args.checkpoint, NAMES.ctc if args.ctc else args.kind)
    models_dir = args.models_dir or kind.default_dir()
    handles_signals = threading.current_thread() is threading.main_thread()
    previous = signal.signal(signal.SIGTERM, _terminate) if handles_signals else None
    try:
        # What killed runs left behind; a run still going on in another process keeps its own.
        staging.remove_stale(models_dir)
        folder = kind.convert(args.checkpoint, models_dir, args.force, progress, **kind.options(args))
        print(f"{CONVERTER.convertedPrefix}{folder}")
        return 0
    except NonFiniteWeight as failure:
        message = f"{args.checkpoint}: {failure}"
    except ConversionError as failure:
        message = str(failure)
    except Terminated:
        return 128 + signal.SIGTERM
    except KeyboardInterrupt:
        return 128 + signal.SIGINT
    except Exception as failure:  # everything else reaches the user as one line too
        message = _unexpected(args.checkpoint, failure)
    finally:
        if previous is not None:
            signal.signal(signal.SIGTERM, previous)
    print(f"{CONVERTER.messagePrefix}{' '.join(message.split())}", file=sys.stderr)
    return 1
