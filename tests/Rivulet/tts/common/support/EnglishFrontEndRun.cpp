/*
 * Normalizes the text once, then walks it one grapheme cluster at a time, collecting word
 * characters and resolving the collected word whenever another character or the end of the text is
 * reached. The phonemes grow in one string, which is cut into chunks only at the end.
 */
#include "tests/Rivulet/tts/common/support/EnglishFrontEndRun.hpp"

#include "Rivulet/tts/common/EnglishInitialisms.hpp"
#include "Rivulet/tts/common/EnglishTextNormalizer.hpp"
#include "Rivulet/tts/common/PhonemeChunker.hpp"
#include "Rivulet/tts/common/SSMLProcessor.hpp"
#include "platform/core/Unicode.hpp"

namespace rivulet::testing {
namespace {

// Judges a cluster by its first scalar, so combining marks that follow don't matter. Everything
// above 0x7F counts as part of a word, which keeps "café" whole.
bool isWordCharacter(const std::string& character) {
  const auto scalars = platform::unicode::decodeUtf8(character);
  if (scalars.empty()) return false;
  const char32_t c = scalars[0];
  return c == U'\'' || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') ||
         c > 0x7F;
}

void append(std::string& phonemes, const std::vector<std::string>& tokens) {
  for (const auto& token : tokens) phonemes += token;
}

}  // namespace

std::optional<std::vector<std::string>> EnglishFrontEndRun::lookUp(const std::string& word) const {
  if (const auto found = lexicons_.caseSensitive.find(word); found != lexicons_.caseSensitive.end())
    return found->second;
  if (EnglishInitialisms::letterNameOverrides().contains(word) || EnglishInitialisms::isCandidate(word)) {
    std::vector<std::string> letters;
    for (const char letter : word) {
      // The arithmetic holds for A to Z only: 'K' - 'A' + 'a' is 'k'. Letter names therefore come
      // from the lower-case table.
      const auto name = lexicons_.word.find(std::string(1, static_cast<char>(letter - 'A' + 'a')));
      // One letter without a name gives up the whole spelling, and the word goes to the model
      // without a try in the lower-case table.
      if (name == lexicons_.word.end()) return std::nullopt;
      letters.insert(letters.end(), name->second.begin(), name->second.end());
    }
    return letters;
  }
  if (const auto found = lexicons_.word.find(platform::unicode::toLower(word)); found != lexicons_.word.end())
    return found->second;
  return std::nullopt;
}

FrontEndResult EnglishFrontEndRun::run(std::string_view text, std::size_t maxChunkLength) const {
  const auto marked = SSMLProcessor::process(text);
  FrontEndResult result;
  result.normalizedText = EnglishTextNormalizer::normalizeForFrontend(marked.text);
  // Each override serves one occurrence. If a word is marked twice, its first occurrence takes the
  // first override and the next one takes the second.
  std::vector<bool> overrideUsed(marked.phoneticOverrides.size(), false);
  std::string word;
  const auto flush = [&] {
    // Makes a flush after consecutive separators harmless.
    if (word.empty()) return;
    for (std::size_t i = 0; i < marked.phoneticOverrides.size(); ++i) {
      if (!overrideUsed[i] && marked.phoneticOverrides[i].word == word) {
        overrideUsed[i] = true;
        append(result.phonemes, marked.phoneticOverrides[i].tokens);
        word.clear();
        return;
      }
    }
    if (auto tokens = lookUp(word)) {
      append(result.phonemes, *tokens);
    } else {
      // Recorded before the model is asked, so the word is listed even when the model has no
      // answer and adds no phonemes.
      result.outOfLexicon.push_back(word);
      if (auto spoken = g2p_(word)) append(result.phonemes, *spoken);
    }
    word.clear();
  };
  for (const auto& character : platform::unicode::graphemeClusters(result.normalizedText)) {
    if (isWordCharacter(character)) {
      word += character;
      continue;
    }
    flush();
    if (character == " " || character == "\n" || character == "\t") {
      // Collapses runs of blanks and prevents a leading space; a space at the end of the text is
      // kept.
      if (!result.phonemes.empty() && result.phonemes.back() != ' ') result.phonemes += ' ';
    } else {
      result.phonemes += character;
    }
  }
  // The last word may have no separator after it and would be lost without this call.
  flush();
  result.chunks = PhonemeChunker::chunk(result.phonemes, maxChunkLength);
  return result;
}

}  // namespace rivulet::testing
