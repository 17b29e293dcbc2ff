/*
 * Forwards each call to the C text-processing library. The text calls pass their result through
 * takeResult, which turns the returned C string into an owned std::string and gives the buffer
 * back. The object holds no data of its own, so a rule added through it lives in the library.
 */
#include "Rivulet/TextNormalizer.hpp"

#include "text_processing/src/lib.h"

namespace rivulet {
namespace {

// The library's answer copied into a string, or the input when there is none.
std::string takeResult(char* result, const std::string& fallback) {
  // Only null selects the fallback; a non-null empty answer is a real result and comes back as an
  // empty string.
  if (!result) return fallback;
  std::string text(result);
  // The copy has to come first, and the buffer goes back to the library that allocated it, not to
  // free or delete.
  tp_free_string(result);
  return text;
}

}  // namespace

TextNormalizer& TextNormalizer::shared() {
  // A function-local static is initialized once even when several threads arrive together.
  static TextNormalizer instance;
  return instance;
}

std::string TextNormalizer::normalize(const std::string& text) const {
  return takeResult(tp_normalize(text.c_str()), text);
}

std::string TextNormalizer::normalizeSentence(const std::string& text) const {
  return takeResult(tp_normalize_sentence(text.c_str()), text);
}

std::string TextNormalizer::normalizeSentence(const std::string& text, std::uint32_t maxSpanTokens) const {
  // Only the span limit is the caller's choice; both flags stay false.
  return takeResult(tp_normalize_sentence_with_options(text.c_str(), false, maxSpanTokens, false), text);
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
  // Unlike the text results, this pointer is copied but not released here.
  const char* version = tp_version();
  if (!version) return std::nullopt;
  return std::string(version);
}

}  // namespace rivulet
