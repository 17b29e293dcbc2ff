// Every failure of the Kokoro engine: a closed set of kinds, each with its English message
// (`what()`). Immutable; safe to copy across threads.
#pragma once

#include <filesystem>
#include <string>

#include "Rivulet/tts/common/EngineError.hpp"

namespace rivulet {

// Defines the failure kinds of the engine and the exception type that carries them. Code raises an
// error through a static factory, which fixes the kind and words the message, and a handler can
// branch on the kind without reading the text. A new failure needs an enumerator here, a factory
// declaration below and its message in the source file.
enum class KokoroAneErrorKind {
  modelNotLoaded,
  downloadFailed,
  vocabMissing,
  vocabParseFailed,
  voicePackMissing,
  invalidVoicePack,
  phonemeSequenceTooLong,
  inputProcessingFailed,
  acousticFramesExceedCap,
  predictionFailed,
  unexpectedOutputShape,
  nonFiniteModelOutput,
  audioConversionFailed,
};

class KokoroAneError : public EngineError<KokoroAneErrorKind> {
 public:
  static KokoroAneError modelNotLoaded(const std::string& name);
  static KokoroAneError downloadFailed(const std::string& detail);
  static KokoroAneError vocabMissing(const std::filesystem::path& file);
  static KokoroAneError vocabParseFailed(const std::filesystem::path& file, const std::string& detail);
  static KokoroAneError voicePackMissing(const std::filesystem::path& file);
  static KokoroAneError invalidVoicePack(const std::string& detail);
  static KokoroAneError phonemeSequenceTooLong(long long count);
  static KokoroAneError inputProcessingFailed(const std::string& detail);
  // Both parameters share a type, so swapped arguments would compile and give a misleading
  // message.
  static KokoroAneError acousticFramesExceedCap(long long have, long long cap);
  static KokoroAneError predictionFailed(const std::string& stage, const std::string& underlying);
  // Expected comes before got; with three strings in a row, the compiler can't catch a mix-up.
  static KokoroAneError unexpectedOutputShape(const std::string& stage, const std::string& expected,
                                              const std::string& got);
  static KokoroAneError nonFiniteModelOutput(const std::string& stage, const std::string& output);
  static KokoroAneError audioConversionFailed(const std::string& detail);

 private:
  // Private, so that outside code has to go through the factories and a kind can't be paired with
  // an unrelated message.
  KokoroAneError(Kind kind, const std::string& message) : EngineError(kind, message) {}
};

}  // namespace rivulet
