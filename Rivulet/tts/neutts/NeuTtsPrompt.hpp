// The prompt the NeuTTS language model is prefilled with, and the way back from generated
// tokens to codec codes. A prompt frames a speaker reference (the transcript and codec
// codes of a short recording of the speaker), an optional emotion marker and the text:
//
//   <|TEXT_PROMPT_START|> text ids <|TEXT_PROMPT_END|> <|SPEECH_GENERATION_START|> codes
//
// or, for a model trained on its publisher's chat form, the phonemes of both in that form:
//
//   "user: Convert the text to speech:" <|TEXT_PROMPT_START|> phoneme ids <|TEXT_PROMPT_END|>
//   "\nassistant:" <|SPEECH_GENERATION_START|> codes
//
// Code c is the token <|speech_0|> + c. Pure functions over an immutable tokenizer;
// thread-safe.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "Rivulet/tts/neutts/NeuTtsBpeTokenizer.hpp"

namespace rivulet::NeuTtsPrompt {

inline constexpr std::string_view textPromptStart = "<|TEXT_PROMPT_START|>";
inline constexpr std::string_view textPromptEnd = "<|TEXT_PROMPT_END|>";
inline constexpr std::string_view speechGenerationStart = "<|SPEECH_GENERATION_START|>";
inline constexpr std::string_view speechGenerationEnd = "<|SPEECH_GENERATION_END|>";
inline constexpr std::string_view speechZero = "<|speech_0|>";
inline constexpr std::string_view chatUser = "user: Convert the text to speech:";
inline constexpr std::string_view chatAssistant = "\nassistant:";

// A speaker file: {"codes": [int, ...], "text": "..."}; other keys are ignored.
struct SpeakerReference {
  std::vector<std::int64_t> codes;
  std::string text;

  friend bool operator==(const SpeakerReference&, const SpeakerReference&) = default;
};

// Parses a speaker file's text. Throws NeuTtsError(invalidSpeakerReference), naming `file`,
// when it is not JSON, lacks "codes" or "text", holds a code that is no integer or lies
// outside the codebook (0 to 65535), or a transcript that is no string.
SpeakerReference parseSpeakerReference(std::string_view json, const std::string& file);
// Reads and parses `path`. Throws platform::PosixError when it is missing or unreadable.
SpeakerReference readSpeakerReference(const std::filesystem::path& path);

// The transcript and text with curly quotes made plain, then compatibility-composed.
std::string normalizeText(std::string_view text);

// The prompt ids for `text` spoken by `reference` with `emotion` (one of the emotion names,
// compared exactly). "neutral" encodes transcript + " " + text as one text and uses no
// marker; another emotion encodes the transcript, its marker "<|" + NAME + "|>", then the
// text. Throws NeuTtsError: unknownEmotion (checked first), missingSpecialToken for the first
// token the tokenizer lacks (the marker, <|speech_0|>, then the three framing tokens in
// prompt order), promptTooLong above the 768-token prefill window.
std::vector<std::int64_t> buildIds(const NeuTtsBpeTokenizer& tokenizer, std::string_view text,
                                   const SpeakerReference& reference, std::string_view emotion);

// The chat form of buildIds for the phonemes of the transcript and the text (each already in
// the model's phoneme alphabet; runs of white space become one space): the user line, the
// framed phonemes "transcript text", the assistant line, then the codes. Another emotion than
// "neutral" puts its marker between the transcript's phonemes and the text's. Throws as
// buildIds.
std::vector<std::int64_t> buildChatIds(const NeuTtsBpeTokenizer& tokenizer, std::string_view textPhonemes,
                                       const SpeakerReference& reference, std::string_view transcriptPhonemes,
                                       std::string_view emotion);

// The codes carried by `ids`, in order: each id inside the speech range gives id minus the
// id of <|speech_0|>; every other id is dropped. Throws NeuTtsError(missingSpecialToken)
// when the tokenizer lacks <|speech_0|>.
std::vector<std::int64_t> extractCodes(const NeuTtsBpeTokenizer& tokenizer,
                                       const std::vector<std::int64_t>& ids);

}  // namespace rivulet::NeuTtsPrompt
