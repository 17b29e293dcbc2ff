#include "Rivulet/tts/common/SSMLProcessor.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <optional>

#include "Rivulet/core/TextTrim.hpp"
#include "Rivulet/tts/common/SSMLTagParser.hpp"
#include "Rivulet/tts/common/SayAsInterpreter.hpp"
#include "Rivulet/tts/common/detail/TtsCharacters.hpp"
#include "platform/core/Unicode.hpp"

namespace rivulet::SSMLProcessor {
namespace {

// Apostrophes that stay inside a word: ' ʼ ‛ ‵ ′.
constexpr std::array<char32_t, 5> kPhoneticApostrophes = {U'\u0027', U'\u02BC', U'\u201B', U'\u2035',
                                                          U'\u2032'};

bool isWordCharacter(std::string_view character) {
  if (tts_detail::isLetterCharacter(character) || tts_detail::isNumberCharacter(character)) return true;
  const auto scalars = platform::unicode::decodeUtf8(character);
  if (scalars.size() == 1 && std::find(kPhoneticApostrophes.begin(), kPhoneticApostrophes.end(),
                                       scalars[0]) != kPhoneticApostrophes.end())
    return true;
  for (const char32_t scalar : scalars)
    if (u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_EMOJI) ||
        u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_EMOJI_PRESENTATION))
      return true;
  return false;
}

}  // namespace

std::int64_t countWordsBeforeIndex(std::string_view text, std::size_t index) {
  std::int64_t count = 0;
  bool inWord = false;
  for (const auto& character : platform::unicode::graphemeClusters(text.substr(0, index))) {
    if (isWordCharacter(character)) {
      inWord = true;
    } else if (inWord) {
      ++count;
      inWord = false;
    }
  }
  return count;
}

std::vector<std::string> tokenizePhonemes(std::string_view ph) {
  const auto trimmed = detail::trimSpacesAndTabs(ph);
  if (trimmed.find(' ') == std::string::npos) return {trimmed};
  std::vector<std::string> tokens;
  std::size_t start = 0;
  while (start <= trimmed.size()) {
    const auto end = trimmed.find(' ', start);
    auto piece = trimmed.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!piece.empty()) tokens.push_back(std::move(piece));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return tokens;
}

SSMLProcessingResult process(std::string_view text) {
  SSMLProcessingResult result{std::string(text), {}};
  if (text.find('<') == std::string_view::npos) return result;
  struct Replacement {
    std::size_t start;
    std::size_t end;
    std::string text;
    std::optional<TtsPhoneticOverride> override;
  };
  // The parser lists the last element first. One overlapping an element already taken
  // (possible only through odd attribute text) is left alone rather than cut into.
  std::vector<Replacement> replacements;
  for (const auto& tag : SSMLTagParser::parse(text)) {
    if (!replacements.empty() && tag.end > replacements.back().start) continue;
    Replacement replacement{tag.start, tag.end, {}, std::nullopt};
    if (const auto* sub = std::get_if<SSMLParsedTag::Sub>(&tag.type)) {
      replacement.text = sub->alias;
    } else if (const auto* sayAs = std::get_if<SSMLParsedTag::SayAs>(&tag.type)) {
      replacement.text = SayAsInterpreter::interpret(sayAs->content, sayAs->interpretAs, sayAs->format);
    } else {
      const auto& phoneme = std::get<SSMLParsedTag::Phoneme>(tag.type);
      TtsPhoneticOverride override;
      override.tokens = tokenizePhonemes(phoneme.ph);
      for (const char32_t scalar : platform::unicode::decodeUtf8(phoneme.ph))
        override.scalarTokens.push_back(platform::unicode::encodeUtf8(std::u32string(1, scalar)));
      override.raw = phoneme.ph;
      override.word = detail::trimSpacesAndTabs(phoneme.content);
      replacement.text = phoneme.content;
      replacement.override = std::move(override);
    }
    replacements.push_back(std::move(replacement));
  }
  // Build the plain text front to back, so that each override counts the words in front
  // of its word in the text the caller gets, whatever other elements stood before it.
  auto& plain = result.text;
  plain.clear();
  std::vector<std::pair<std::size_t, TtsPhoneticOverride>> placed;
  std::size_t position = 0;
  for (auto replacement = replacements.rbegin(); replacement != replacements.rend(); ++replacement) {
    plain.append(text.substr(position, replacement->start - position));
    if (replacement->override) placed.emplace_back(plain.size(), std::move(*replacement->override));
    plain += replacement->text;
    position = replacement->end;
  }
  plain.append(text.substr(position));
  for (auto& [offset, override] : placed) {
    override.wordIndex = countWordsBeforeIndex(plain, offset);
    result.phoneticOverrides.push_back(std::move(override));
  }
  std::stable_sort(result.phoneticOverrides.begin(), result.phoneticOverrides.end(),
                   [](const auto& a, const auto& b) { return a.wordIndex < b.wordIndex; });
  return result;
}

}  // namespace rivulet::SSMLProcessor
