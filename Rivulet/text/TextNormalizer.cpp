#include "Rivulet/text/TextNormalizer.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Rivulet/text/LinkGrammarTagger.hpp"
#include "platform/core/Unicode.hpp"
#include "text_processing/SpokenForms.hpp"
#include "text_processing/tp.h"

namespace rivulet {
namespace {

// Spoken-punctuation words that the tagger may read as ordinary words.
constexpr std::array<std::string_view, 9> kAmbiguousWords{"period", "dash", "colon", "pipe",   "slash",
                                                          "dot",    "plus", "hash",  "percent"};

constexpr char32_t kFirstPlaceholder = 0xE000;

bool isAmbiguous(std::string_view lowerWord) {
  for (auto word : kAmbiguousWords) {
    if (word == lowerWord) return true;
  }
  return false;
}

// The library's answer copied into a string, or nothing when there is none.
std::optional<std::string> take(char* result) {
  if (!result) return std::nullopt;
  std::string text(result);
  tp_free_string(result);
  return text;
}

std::string takeResult(char* result, const std::string& fallback) { return take(result).value_or(fallback); }

struct Word {
  std::string_view text;
  std::size_t offset;
};

// The pieces of `text` between spaces (U+0020), with their byte offsets.
std::vector<Word> splitAtSpaces(std::string_view text) {
  std::vector<Word> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    const std::size_t start = i;
    while (i < text.size() && text[i] != ' ') ++i;
    if (i > start) words.push_back(Word{text.substr(start, i - start), start});
  }
  return words;
}

// A word with the punctuation that may stand glued to it removed, for comparing with the
// words of a rule's spoken form.
std::string bareLower(std::string_view word) {
  constexpr std::string_view kEdge = "!\"(),.:;?[]{}`";
  const auto start = word.find_first_not_of(kEdge);
  if (start == std::string_view::npos) return {};
  const auto end = word.find_last_not_of(kEdge);
  return platform::unicode::toLower(word.substr(start, end - start + 1));
}

// Marks the words covered by an occurrence of a replacement rule's spoken form that holds an
// ambiguous word: hiding such a word would keep the user's rule from matching.
std::vector<bool> coveredByRules(const std::vector<Word>& words, const std::vector<std::string>& lowerWords) {
  std::vector<bool> covered(words.size(), false);
  std::vector<std::string> asked;
  for (const auto& lower : lowerWords) {
    if (!isAmbiguous(lower) || std::find(asked.begin(), asked.end(), lower) != asked.end()) continue;
    asked.push_back(lower);
    for (const auto& spoken : text_processing::spokenFormsContaining(lower)) {
      std::vector<std::string> ruleWords;
      for (const auto& piece : splitAtSpaces(spoken)) ruleWords.emplace_back(piece.text);
      if (ruleWords.empty() || ruleWords.size() > words.size()) continue;
      for (std::size_t start = 0; start + ruleWords.size() <= words.size(); ++start) {
        bool match = true;
        for (std::size_t k = 0; k < ruleWords.size() && match; ++k) {
          match = bareLower(words[start + k].text) == ruleWords[k];
        }
        if (!match) continue;
        for (std::size_t k = 0; k < ruleWords.size(); ++k) covered[start + k] = true;
      }
    }
  }
  return covered;
}

bool isScalarValue(char32_t c) { return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF); }

}  // namespace

struct TextNormalizer::Masked {
  std::string text;
  std::vector<std::pair<std::string, std::string>> restore;  // placeholder (UTF-8) → word
};

TextNormalizer& TextNormalizer::shared() {
  static TextNormalizer instance(std::make_shared<LinkGrammarTagger>());
  return instance;
}

TextNormalizer::TextNormalizer(std::shared_ptr<const LexicalClassTagger> tagger)
    : tagger_(std::move(tagger)) {}

TextNormalizer::Masked TextNormalizer::maskAmbiguousWords(const std::string& text) const {
  const auto words = splitAtSpaces(text);
  std::vector<std::string> lowerWords;
  bool anyAmbiguous = false;
  for (const auto& word : words) {
    lowerWords.push_back(platform::unicode::toLower(word.text));
    anyAmbiguous = anyAmbiguous || isAmbiguous(lowerWords.back());
  }
  if (!anyAmbiguous) return Masked{text, {}};

  // Placeholders already in the text would be taken for ours when restoring, so they are
  // skipped: the text comes back with its own characters intact. The text is read once for
  // them, not once for each placeholder.
  std::unordered_set<char32_t> taken;
  for (const char32_t c : platform::unicode::decodeUtf8(text)) {
    if (c >= kFirstPlaceholder) taken.insert(c);
  }
  auto nextPlaceholder = [&, next = kFirstPlaceholder]() mutable -> std::optional<char32_t> {
    while (isScalarValue(next) && taken.contains(next)) ++next;
    if (!isScalarValue(next)) return std::nullopt;
    return next++;
  };

  const auto covered = coveredByRules(words, lowerWords);
  Masked masked;
  std::vector<std::string> output;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string word(words[i].text);
    const bool hide = isAmbiguous(lowerWords[i]) && words.size() >= 2 && !covered[i] && tagger_ &&
                      tagger_->isContentWord(text, words[i].offset);
    std::optional<char32_t> placeholder = hide ? nextPlaceholder() : std::nullopt;
    if (!placeholder) {
      output.push_back(word);
      continue;
    }
    std::string encoded;
    platform::unicode::appendUtf8(encoded, *placeholder);
    masked.restore.emplace_back(encoded, word);
    output.push_back(encoded);
  }
  for (std::size_t i = 0; i < output.size(); ++i) {
    if (i > 0) masked.text += ' ';
    masked.text += output[i];
  }
  return masked;
}

template <typename Call>
std::string TextNormalizer::normalizeMasked(const std::string& text, Call call) const {
  const Masked masked = maskAmbiguousWords(text);
  auto result = take(call(masked.text.c_str()));
  if (!result || masked.restore.empty()) return result.value_or(text);
  // Every placeholder is put back in one pass over the result: one search and one splice
  // per placeholder would make a long text with many of them quadratic.
  std::unordered_map<std::string_view, std::string_view> words;
  std::size_t longest = 0;
  for (const auto& [placeholder, word] : masked.restore) {
    words.emplace(placeholder, word);
    longest = std::max(longest, placeholder.size());
  }
  std::string restored;
  restored.reserve(result->size());
  const std::string_view normalized = *result;
  for (std::size_t at = 0; at < normalized.size();) {
    std::optional<std::pair<std::size_t, std::string_view>> found;
    // Placeholders are single characters of three or four bytes.
    for (std::size_t size = 3; size <= longest && at + size <= normalized.size() && !found; ++size) {
      const auto word = words.find(normalized.substr(at, size));
      if (word != words.end()) found.emplace(size, word->second);
    }
    if (found) {
      restored += found->second;
      at += found->first;
    } else {
      restored += normalized[at++];
    }
  }
  return restored;
}

std::string TextNormalizer::normalize(const std::string& text) const {
  return takeResult(tp_normalize(text.c_str()), text);
}

std::string TextNormalizer::normalizeSentence(const std::string& text) const {
  return normalizeMasked(text, [](const char* masked) { return tp_normalize_sentence(masked); });
}

ASRResult TextNormalizer::normalize(const ASRResult& result) const {
  std::string text = normalizeSentence(result.text);
  if (text == result.text) return result;
  ASRResult normalized = result;
  normalized.text = std::move(text);
  normalized.performanceMetrics = std::nullopt;
  return normalized;
}

std::string TextNormalizer::normalizeSentence(const std::string& text, std::uint32_t maxSpanTokens) const {
  return normalizeMasked(text, [maxSpanTokens](const char* masked) {
    // A lone "second" stays a word here as in normalizeSentence.
    return tp_normalize_sentence_with_options(masked, false, maxSpanTokens, true);
  });
}

std::string TextNormalizer::tnNormalize(const std::string& text) const {
  return takeResult(tp_tn_normalize(text.c_str()), text);
}

std::string TextNormalizer::tnNormalizeSentence(const std::string& text) const {
  return takeResult(tp_tn_normalize_sentence(text.c_str()), text);
}

void TextNormalizer::addRule(const std::string& spoken, const std::string& written) const {
  tp_add_rule(spoken.c_str(), written.c_str());
}

bool TextNormalizer::removeRule(const std::string& spoken) const { return tp_remove_rule(spoken.c_str()); }

void TextNormalizer::clearRules() const { tp_clear_rules(); }

std::int64_t TextNormalizer::ruleCount() const { return static_cast<std::int64_t>(tp_rule_count()); }

std::optional<std::string> TextNormalizer::version() const {
  const char* version = tp_version();
  if (!version) return std::nullopt;
  return std::string(version);
}

}  // namespace rivulet
