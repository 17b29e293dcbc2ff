/*
 * Pairs each error kind with its English message. Callers go through the static factories, as the
 * constructor is private; each one fixes the kind and fits the caller's details into a set
 * sentence.
 */
#include "Rivulet/tts/neutts/NeuTtsError.hpp"

#include <span>

#include "Rivulet/tts/neutts/NeuTtsConstants.hpp"

namespace rivulet {
namespace {

// Joins names with ", " for the lists of choices, giving "emily, paul, sophie, steven" for the
// speakers. An empty list gives an empty string.
std::string joined(std::span<const std::string_view> names) {
  std::string text;
  for (std::string_view name : names) {
    if (!text.empty()) text += ", ";
    text += name;
  }
  return text;
}

}  // namespace

// Not explicit, which lets the factories return a braced kind and message.
NeuTtsError::NeuTtsError(Kind kind, const std::string& message) : EngineError(kind, message) {}

NeuTtsError NeuTtsError::malformedTokenizerJson(const std::string& what) {
  return {Kind::malformedTokenizerJson, "Malformed tokenizer.json: " + what};
}

NeuTtsError NeuTtsError::invalidSplitPattern(const std::string& engineMessage) {
  return {Kind::invalidSplitPattern, "The tokenizer's split pattern does not compile: " + engineMessage};
}

NeuTtsError NeuTtsError::splitPatternRunaway(const std::string& engineMessage) {
  return {Kind::splitPatternRunaway, "The tokenizer's split pattern cannot cut the text: " + engineMessage};
}

// The choices come from the constants, so a speaker added there appears in this message without a
// change here.
NeuTtsError NeuTtsError::unknownSpeaker(std::string_view name) {
  return {Kind::unknownSpeaker,
          "Unknown speaker '" + std::string(name) + "'. Available: " + joined(NeuTtsConstants::speakers)};
}

NeuTtsError NeuTtsError::unknownEmotion(std::string_view name) {
  return {Kind::unknownEmotion,
          "Unknown emotion '" + std::string(name) + "'. Available: " + joined(NeuTtsConstants::emotions)};
}

NeuTtsError NeuTtsError::missingSpecialToken(std::string_view token) {
  return {Kind::missingSpecialToken,
          "Special token " + std::string(token) + " missing from tokenizer vocabulary"};
}

// A prompt of 800 tokens against a limit of 768 reads "Prompt is 800 tokens; prefill window is
// 768. Use shorter text."
NeuTtsError NeuTtsError::promptTooLong(std::int64_t length, std::int64_t limit) {
  return {Kind::promptTooLong, "Prompt is " + std::to_string(length) + " tokens; prefill window is " +
                                   std::to_string(limit) + ". Use shorter text."};
}

NeuTtsError NeuTtsError::invalidSpeakerReference(const std::string& file, const std::string& why) {
  return {Kind::invalidSpeakerReference, "Speaker reference " + file + " is invalid: " + why};
}

NeuTtsError NeuTtsError::invalidTopK(std::int64_t topK) {
  return {Kind::invalidTopK, "Top-k must be at least 1, got " + std::to_string(topK)};
}

// The argument lands inside quotes, so callers pass a noun phrase: the weights loader's "decode
// model tensor norm" reads "Model output 'decode model tensor norm' missing or has unexpected
// type".
NeuTtsError NeuTtsError::missingOutput(const std::string& what) {
  return {Kind::missingOutput, "Model output '" + what + "' missing or has unexpected type"};
}

NeuTtsError NeuTtsError::noSpeechGenerated() {
  return {Kind::noSpeechGenerated, "The language model produced no speech tokens"};
}

NeuTtsError NeuTtsError::phonemizationFailed(const std::string& what) {
  return {Kind::phonemizationFailed, "Phonemization failed: " + what};
}

}  // namespace rivulet
