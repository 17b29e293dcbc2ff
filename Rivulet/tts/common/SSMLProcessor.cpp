#include "Rivulet/tts/common/SSMLProcessor.hpp"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "Rivulet/core/TextTrim.hpp"
#include "Rivulet/tts/common/SSMLTagParser.hpp"
#include "Rivulet/tts/common/SayAsInterpreter.hpp"
#include "Rivulet/tts/common/detail/TtsCharacters.hpp"
#include "platform/core/TextPieces.hpp"
#include "platform/core/Unicode.hpp"

namespace rivulet::SSMLProcessor {
namespace {

// Apostrophes that stay inside a word: ' ʼ ‛ ‵ ′.
constexpr std::array<char32_t, 5> kPhoneticApostrophes = {U'\u0027', U'\u02BC', U'\u201B', U'\u2035',
                                                          U'\u2032'};

// The end of the first scalar with an emoji property in `character`, or npos.
std::size_t firstEmojiEnd(std::string_view character) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(character.data());
  const auto length = static_cast<std::int32_t>(character.size());
  for (std::int32_t offset = 0; offset < length;) {
    UChar32 c = 0;
    U8_NEXT(data, offset, length, c);
    if (c >= 0 && (u_hasBinaryProperty(c, UCHAR_EMOJI) || u_hasBinaryProperty(c, UCHAR_EMOJI_PRESENTATION)))
      return static_cast<std::size_t>(offset);
  }
  return std::string_view::npos;
}

// A letter, a number or one of the apostrophes alone: what the first scalar decides.
bool startsWord(std::string_view character) {
  if (tts_detail::isLetterCharacter(character) || tts_detail::isNumberCharacter(character)) return true;
  const auto* data = reinterpret_cast<const std::uint8_t*>(character.data());
  const auto length = static_cast<std::int32_t>(character.size());
  std::int32_t offset = 0;
  UChar32 c = -1;
  if (length > 0) U8_NEXT(data, offset, length, c);
  return offset == length && c >= 0 &&
         std::find(kPhoneticApostrophes.begin(), kPhoneticApostrophes.end(), static_cast<char32_t>(c)) !=
             kPhoneticApostrophes.end();
}

// The byte offsets where the text's characters (grapheme clusters) begin, and its size.
std::vector<std::size_t> characterBounds(std::string_view text) {
  // The break iterator works on UTF-16: remember the byte each unit came from.
  icu::UnicodeString units;
  std::vector<std::size_t> byteOfUnit;
  std::vector<std::size_t> bounds;
  const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  for (std::int32_t offset = 0; offset < length;) {
    const auto start = static_cast<std::size_t>(offset);
    UChar32 c = 0;
    U8_NEXT(data, offset, length, c);
    units.append(c < 0 ? UChar32{0xFFFD} : c);
    byteOfUnit.resize(static_cast<std::size_t>(units.length()), start);
    bounds.push_back(start);  // one character per scalar, unless the iterator is there
  }
  byteOfUnit.push_back(text.size());
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> breaks(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_SUCCESS(status)) {
    bounds.clear();
    breaks->setText(units);
    for (std::int32_t at = breaks->first(); at != icu::BreakIterator::DONE && at < units.length();
         at = breaks->next())
      bounds.push_back(byteOfUnit[static_cast<std::size_t>(at)]);
  }
  bounds.push_back(text.size());
  return bounds;
}

// Words completed before each of `indices` (ascending byte offsets), in one walk over the
// text: a word ends at the first character after it that is not a word character. An index
// inside a character sees its head alone as the last character before it, as the text cut
// there would have it (cutting at the end never joins or splits earlier characters).
std::vector<std::int64_t> countWordsBeforeIndices(std::string_view text,
                                                  const std::vector<std::size_t>& indices) {
  std::vector<std::int64_t> counts(indices.size(), 0);
  std::size_t next = 0;
  std::int64_t count = 0;
  bool inWord = false;
  const std::vector<std::size_t> bounds = characterBounds(text);
  for (std::size_t i = 0; i + 1 < bounds.size() && next < indices.size(); ++i) {
    const std::size_t from = bounds[i];
    const std::size_t to = bounds[i + 1];
    const std::string_view character = text.substr(from, to - from);
    while (next < indices.size() && indices[next] <= from) counts[next++] = count;
    const std::size_t emojiEnd = firstEmojiEnd(character);
    for (; next < indices.size() && indices[next] < to; ++next) {
      const std::size_t headSize = indices[next] - from;
      const bool word = startsWord(character.substr(0, headSize)) || emojiEnd <= headSize;
      counts[next] = count + (inWord && !word ? 1 : 0);
    }
    if (startsWord(character) || emojiEnd != std::string_view::npos) {
      inWord = true;
    } else if (inWord) {
      ++count;
      inWord = false;
    }
  }
  for (; next < indices.size(); ++next) counts[next] = count;
  return counts;
}

}  // namespace

std::int64_t countWordsBeforeIndex(std::string_view text, std::size_t index) {
  return countWordsBeforeIndices(text, {index}).front();
}

std::vector<std::string> tokenizePhonemes(std::string_view ph) {
  const auto trimmed = detail::trimSpacesAndTabs(ph);
  if (trimmed.find(' ') == std::string::npos) return {trimmed};
  return platform::nonEmptyPiecesBetween(trimmed, ' ');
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
  // The offsets ascend: one walk over the text counts the words before all of them.
  std::vector<std::size_t> offsets;
  for (const auto& entry : placed) offsets.push_back(entry.first);
  const std::vector<std::int64_t> counts = countWordsBeforeIndices(plain, offsets);
  for (std::size_t i = 0; i < placed.size(); ++i) {
    placed[i].second.wordIndex = counts[i];
    result.phoneticOverrides.push_back(std::move(placed[i].second));
  }
  std::stable_sort(result.phoneticOverrides.begin(), result.phoneticOverrides.end(),
                   [](const auto& a, const auto& b) { return a.wordIndex < b.wordIndex; });
  return result;
}

}  // namespace rivulet::SSMLProcessor
