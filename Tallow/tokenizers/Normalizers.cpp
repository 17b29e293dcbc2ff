/*
 * Implements the text rewriting rules that run before pre-tokenization, leaning on the
 * unicode_text helpers for case, normalization forms and splitting into characters. Settings are
 * read once in the constructors, with defaults when absent, and normalize returns a new string.
 * NormalizerSequence passes the text through its children in configured order, each seeing the
 * previous one's result.
 */
#include "Tallow/tokenizers/Normalizers.hpp"

#include "Tallow/core/TallowError.hpp"
#include "Tallow/tokenizers/TextSplitting.hpp"
#include "Tallow/tokenizers/UnicodeText.hpp"

namespace tallow {
namespace ut = unicode_text;

NormalizerSequence::NormalizerSequence(const Config& config) {
  const auto children = config.member("normalizers").array();
  if (!children) throw TallowError::invalidConfiguration("No normalizers in Sequence");
  for (const auto& child : *children)
    if (auto normalizer = normalizer_factory::fromConfig(child))
      normalizers_.push_back(std::move(normalizer));
}

std::string NormalizerSequence::normalize(const std::string& text) const {
  std::string out = text;
  for (const auto& normalizer : normalizers_) out = normalizer->normalize(out);
  return out;
}

PrependNormalizer::PrependNormalizer(const Config& config)
    : prepend_(config.member("prepend").string().value_or("")) {}

ReplaceNormalizer::ReplaceNormalizer(const Config& config) : pattern_(StringReplacePattern::from(config)) {}

std::string ReplaceNormalizer::normalize(const std::string& text) const {
  // Without a usable pattern the text passes through unchanged.
  return pattern_ ? pattern_->apply(text) : text;
}

std::string LowercaseNormalizer::normalize(const std::string& text) const { return ut::lowercased(text); }
std::string NFDNormalizer::normalize(const std::string& text) const { return ut::nfd(text); }
std::string NFCNormalizer::normalize(const std::string& text) const { return ut::nfc(text); }
std::string NFKDNormalizer::normalize(const std::string& text) const { return ut::nfkd(text); }
std::string NFKCNormalizer::normalize(const std::string& text) const { return ut::nfkc(text); }

BertNormalizer::BertNormalizer(const Config& config)
    : shouldCleanText_(config.member("cleanText").boolean().value_or(true)),
      shouldHandleChineseChars_(config.member("handleChineseChars").boolean().value_or(true)),
      shouldLowercase_(config.member("lowercase").boolean().value_or(true)) {
  // Set in the body because the default is the lower-casing flag, which is declared after this
  // member and so would not yet be initialized in the initializer list.
  shouldStripAccents_ = config.member("stripAccents").boolean().value_or(shouldLowercase_);
}

// Applies up to four steps in a fixed order, each building a second string and replacing the
// working text only once its loop has finished reading it.
std::string BertNormalizer::normalize(const std::string& text) const {
  std::string out = text;
  if (shouldCleanText_) {
    std::string cleaned;
    for (const auto character : ut::characters(out)) {
      const char32_t first = ut::firstCodePoint(character);
      // The first code point decides, and a tab, line feed or carriage return turns the whole
      // character into one space.
      cleaned +=
          (first == 0x09 || first == 0x0A || first == 0x0D) ? std::string(" ") : std::string(character);
    }
    out = std::move(cleaned);
  }
  if (shouldHandleChineseChars_) {
    std::string spaced;
    for (const auto character : ut::characters(out)) {
      if (ut::isChineseCharacter(ut::firstCodePoint(character))) {
        // Spaces go on both sides without looking at the neighbours, so "a中b" becomes "a 中 b" and
        // two adjacent characters get two spaces between them.
        spaced += ' ';
        spaced += character;
        spaced += ' ';
      } else {
        spaced += character;
      }
    }
    out = std::move(spaced);
  }
  if (shouldStripAccents_) {
    std::string stripped;
    // Decomposition must come first: "é" splits into "e" and U+0301, and the range test then drops
    // the mark. The text is not recomposed afterwards.
    for (const char32_t c : ut::codePoints(ut::nfd(out)))
      if (c < 0x300 || c > 0x36F) ut::append(stripped, c);
    out = std::move(stripped);
  }
  if (shouldLowercase_) out = ut::lowercased(out);
  return out;
}

std::string StripAccentsNormalizer::normalize(const std::string& text) const {
  return ut::strippingCombiningMarks(text);
}

StripNormalizer::StripNormalizer(const Config& config)
    : leftStrip_(config.member("stripLeft").boolean().value_or(true)),
      rightStrip_(config.member("stripRight").boolean().value_or(true)) {}

std::string StripNormalizer::normalize(const std::string& text) const {
  const auto characters = ut::characters(text);
  auto isWhite = [](std::string_view character) {
    // A character counts as white only if all its code points do, so a space carrying a combining
    // mark is kept.
    for (const char32_t c : ut::codePoints(character))
      if (!ut::isWhiteSpace(c)) return false;
    return true;
  };
  std::size_t begin = 0;
  std::size_t end = characters.size();
  if (leftStrip_)
    while (begin < end && isWhite(characters[begin])) ++begin;
  if (rightStrip_)
    while (end > begin && isWhite(characters[end - 1])) --end;
  std::string out;
  for (std::size_t i = begin; i < end; ++i) out += characters[i];
  return out;
}

}  // namespace tallow
