/*
 * Builds the token ids the language model is prefilled with and turns generated ids back into
 * codec codes. A speaker file is parsed into a reference, its transcript is joined with the text
 * to be spoken, and the result is framed by special tokens and followed by the reference's codes.
 * Both prompt forms share the emotion handling, the token lookups and the final length check, so
 * they fail in the same order. Parsing and extraction each hold codes to the codebook's range,
 * which keeps the code-to-token shift reversible.
 */
#include "Rivulet/tts/neutts/NeuTtsPrompt.hpp"

#include <algorithm>
#include <cerrno>
#include <nlohmann/json.hpp>

#include "Rivulet/tts/neutts/NeuTtsConstants.hpp"
#include "Rivulet/tts/neutts/NeuTtsError.hpp"
#include "platform/core/BoundedJson.hpp"
#include "platform/core/Error.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/Unicode.hpp"

namespace rivulet::NeuTtsPrompt {
namespace {

// Turns an absent token into an error that names it; a prompt without one of its framing tokens
// would not have the form the model expects.
std::int64_t requireToken(const NeuTtsBpeTokenizer& tokenizer, std::string_view token) {
  const std::optional<std::int64_t> id = tokenizer.tokenId(token);
  if (!id) throw NeuTtsError::missingSpecialToken(token);
  return *id;
}

// Changes ASCII letters alone, independent of the locale: "happy" becomes "HAPPY" for the marker
// <|HAPPY|>. The lambda takes unsigned char so that bytes above 127 are not read as negative.
std::string upper(std::string_view name) {
  std::string result(name);
  std::transform(result.begin(), result.end(), result.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); });
  return result;
}

void append(std::vector<std::int64_t>& ids, const std::vector<std::int64_t>& more) {
  ids.insert(ids.end(), more.begin(), more.end());
}

// Words split on white space and joined with single spaces, as the publisher joins its
// phonemizer's output.
std::string singleSpaced(std::string_view text) {
  std::string joined;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = text.find_first_not_of(" \t\r\n", at);
    if (start == std::string_view::npos) break;
    // find_first_of gives npos when the last word runs to the end, and min turns that into the
    // text's size. " a  b" yields the words at 1 to 2 and 4 to 5, joined as "a b".
    const std::size_t end = std::min(text.find_first_of(" \t\r\n", start), text.size());
    if (!joined.empty()) joined += ' ';
    joined.append(text.substr(start, end - start));
    at = end;
  }
  return joined;
}

void checkEmotion(std::string_view emotion) {
  if (std::find(NeuTtsConstants::emotions.begin(), NeuTtsConstants::emotions.end(), emotion) ==
      NeuTtsConstants::emotions.end())
    throw NeuTtsError::unknownEmotion(emotion);
}

// Transcript and text as one text for "neutral", else with the emotion's marker between them.
std::vector<std::int64_t> textIds(const NeuTtsBpeTokenizer& tokenizer, const std::string& transcript,
                                  const std::string& spoken, std::string_view emotion) {
  // Encoding one joined string lets the tokenizer work across the space between the two parts.
  // With a marker the parts are encoded apart, and the marker goes in as an id, without passing
  // through encode.
  if (emotion == "neutral") return tokenizer.encode(transcript + " " + spoken);
  const std::int64_t marker = requireToken(tokenizer, "<|" + upper(emotion) + "|>");
  std::vector<std::int64_t> ids = tokenizer.encode(transcript);
  ids.push_back(marker);
  append(ids, tokenizer.encode(spoken));
  return ids;
}

// Both builders end here. The synthesizer copies the ids into an array of exactly prefillLength
// elements without checking again, so a longer prompt must not get past this point: 768 ids pass,
// 769 throw.
std::vector<std::int64_t> checked(std::vector<std::int64_t> ids) {
  const auto length = static_cast<std::int64_t>(ids.size());
  if (length > NeuTtsConstants::prefillLength)
    throw NeuTtsError::promptTooLong(length, NeuTtsConstants::prefillLength);
  return ids;
}

}  // namespace

// Checks run from the outside in: JSON, object, "codes", "text", then each code. The first failure
// throws, so a reference is returned whole or not at all. An empty "codes" array is accepted.
SpeakerReference parseSpeakerReference(std::string_view json, const std::string& file) {
  nlohmann::json root;
  try {
    root = platform::parseBoundedJson(json);
  } catch (const std::exception& error) {  // not JSON, or nested too deep
    throw NeuTtsError::invalidSpeakerReference(file, std::string("not JSON: ") + error.what());
  }
  if (!root.is_object()) throw NeuTtsError::invalidSpeakerReference(file, "not an object");
  const auto codes = root.find("codes");
  if (codes == root.end() || !codes->is_array())
    throw NeuTtsError::invalidSpeakerReference(file, "\"codes\" is missing or not an array");
  const auto text = root.find("text");
  if (text == root.end() || !text->is_string())
    throw NeuTtsError::invalidSpeakerReference(file, "\"text\" is missing or not a string");
  SpeakerReference reference;
  reference.text = text->get<std::string>();
  reference.codes.reserve(codes->size());
  // Unsigned numbers are compared as unsigned first, because one above the signed 64-bit range
  // would not survive a signed read. So 65535 passes, while 65536, -1 and 3.0 (a float in JSON
  // terms) throw.
  for (const nlohmann::json& code : *codes) {
    // A code outside the codebook would reach the model as some other token.
    if (!code.is_number_integer() ||
        (code.is_number_unsigned()
             ? code.get<std::uint64_t>() >= NeuTtsConstants::codebookSize
             : (code.get<std::int64_t>() < 0 || code.get<std::int64_t>() >= NeuTtsConstants::codebookSize)))
      throw NeuTtsError::invalidSpeakerReference(file, "code " + code.dump() + " is not a codec code");
    reference.codes.push_back(code.get<std::int64_t>());
  }
  return reference;
}

SpeakerReference readSpeakerReference(const std::filesystem::path& path) {
  const std::optional<std::string> data = platform::files::read(path);
  if (!data) throw platform::PosixError(ENOENT, "open", path.string());
  // Errors carry the bare file name, not the full path.
  return parseSpeakerReference(*data, path.filename().string());
}

std::string normalizeText(std::string_view text) {
  std::u32string codePoints = platform::unicode::decodeUtf8(text);
  // Quotes are replaced by hand because NFKC leaves curly quotes as they are. It does fold
  // compatibility forms, for example the single "fi" ligature into the two letters f and i.
  for (char32_t& c : codePoints) {
    if (c == U'\u2018' || c == U'\u2019') c = U'\'';
    if (c == U'\u201C' || c == U'\u201D') c = U'"';
  }
  return platform::unicode::normalizeNfkc(platform::unicode::encodeUtf8(codePoints));
}

// Expects raw text and normalizes both parts itself, unlike buildChatIds, whose callers normalize
// before making phonemes.
std::vector<std::int64_t> buildIds(const NeuTtsBpeTokenizer& tokenizer, std::string_view text,
                                   const SpeakerReference& reference, std::string_view emotion) {
  checkEmotion(emotion);
  const std::vector<std::int64_t> framed =
      textIds(tokenizer, normalizeText(reference.text), normalizeText(text), emotion);
  // The lookups follow the framing of the text on purpose: a missing emotion marker is then
  // reported before any of these tokens.
  const std::int64_t base = requireToken(tokenizer, speechZero);
  const std::int64_t start = requireToken(tokenizer, textPromptStart);
  const std::int64_t end = requireToken(tokenizer, textPromptEnd);
  const std::int64_t speechStart = requireToken(tokenizer, speechGenerationStart);

  std::vector<std::int64_t> ids;
  // The 3 stands for the start, end and speech-start tokens.
  ids.reserve(framed.size() + reference.codes.size() + 3);
  ids.push_back(start);
  append(ids, framed);
  ids.push_back(end);
  ids.push_back(speechStart);
  // Relies on the speech tokens having consecutive ids. If <|speech_0|> were 1000, code 5 would
  // become 1005. The prompt ends with these codes, so the model carries on from the speaker's own
  // speech.
  for (std::int64_t code : reference.codes) ids.push_back(base + code);
  return checked(std::move(ids));
}

std::vector<std::int64_t> buildChatIds(const NeuTtsBpeTokenizer& tokenizer, std::string_view textPhonemes,
                                       const SpeakerReference& reference, std::string_view transcriptPhonemes,
                                       std::string_view emotion) {
  checkEmotion(emotion);
  const std::vector<std::int64_t> framed =
      textIds(tokenizer, singleSpaced(transcriptPhonemes), singleSpaced(textPhonemes), emotion);
  const std::int64_t base = requireToken(tokenizer, speechZero);
  const std::int64_t start = requireToken(tokenizer, textPromptStart);
  const std::int64_t end = requireToken(tokenizer, textPromptEnd);
  const std::int64_t speechStart = requireToken(tokenizer, speechGenerationStart);

  // The two chat lines are encoded apart from the phonemes and set around the framing tokens, so
  // their ids do not vary with the text.
  std::vector<std::int64_t> ids = tokenizer.encode(chatUser);
  ids.push_back(start);
  append(ids, framed);
  ids.push_back(end);
  append(ids, tokenizer.encode(chatAssistant));
  ids.push_back(speechStart);
  for (std::int64_t code : reference.codes) ids.push_back(base + code);
  return checked(std::move(ids));
}

// Undoes the shift made in the builders. With <|speech_0|> at 1000, id 1005 gives code 5, while
// 999 gives -1 and is dropped, as is the end token whenever its id lies outside the speech range.
std::vector<std::int64_t> extractCodes(const NeuTtsBpeTokenizer& tokenizer,
                                       const std::vector<std::int64_t>& ids) {
  const std::int64_t base = requireToken(tokenizer, speechZero);
  std::vector<std::int64_t> codes;
  codes.reserve(ids.size());
  for (std::int64_t id : ids) {
    const std::int64_t code = id - base;
    if (code >= 0 && code < NeuTtsConstants::codebookSize) codes.push_back(code);
  }
  return codes;
}

}  // namespace rivulet::NeuTtsPrompt
