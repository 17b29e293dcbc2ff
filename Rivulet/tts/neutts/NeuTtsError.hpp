// The NeuTTS engine's error: a closed set of kinds, each with its English message
// (`what()`). Errors of the platform (files, models, network) pass through unchanged.
// Immutable; safe to copy across threads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Rivulet/tts/common/EngineError.hpp"

namespace rivulet {

enum class NeuTtsErrorKind {
  malformedTokenizerJson,
  invalidSplitPattern,
  splitPatternRunaway,
  unknownSpeaker,
  unknownEmotion,
  missingSpecialToken,
  promptTooLong,
  invalidSpeakerReference,
  invalidTopK,
  missingOutput,
  noSpeechGenerated,
  phonemizationFailed,
};

class NeuTtsError : public EngineError<NeuTtsErrorKind> {
 public:
  // "Malformed tokenizer.json: " + what.
  static NeuTtsError malformedTokenizerJson(const std::string& what);
  static NeuTtsError invalidSplitPattern(const std::string& engineMessage);
  // A split pattern whose search of a text passed the engine's step or backtrack limit.
  static NeuTtsError splitPatternRunaway(const std::string& engineMessage);
  // "Unknown speaker '" + name + "'. Available: " + the speakers joined by ", ".
  static NeuTtsError unknownSpeaker(std::string_view name);
  static NeuTtsError unknownEmotion(std::string_view name);
  // "Special token " + token + " missing from tokenizer vocabulary".
  static NeuTtsError missingSpecialToken(std::string_view token);
  // "Prompt is " + length + " tokens; prefill window is " + limit + ". Use shorter text."
  static NeuTtsError promptTooLong(std::int64_t length, std::int64_t limit);
  // A speaker file that is not the reference form or holds a code outside the codebook.
  static NeuTtsError invalidSpeakerReference(const std::string& file, const std::string& why);
  static NeuTtsError invalidTopK(std::int64_t topK);
  // "Model output '" + what + "' missing or has unexpected type".
  static NeuTtsError missingOutput(const std::string& what);
  static NeuTtsError noSpeechGenerated();
  // "Phonemization failed: " + what: a set prompted with phonemes could not have them.
  static NeuTtsError phonemizationFailed(const std::string& what);

 private:
  NeuTtsError(Kind kind, const std::string& message);
};

}  // namespace rivulet
