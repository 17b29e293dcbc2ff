// The C boundary of tp.h: validates arguments, runs a pipeline, hands out malloc'd copies.
#include "text_processing/tp.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/core/Unicode.hpp"
#include "text_processing/src/Pipeline.hpp"
#include "text_processing/src/RuleTable.hpp"
#include "text_processing/src/TnPipeline.hpp"
#include "text_processing/src/fst/LanguageGrammars.hpp"

namespace {

// The argument as UTF-8 text, or nothing when it is NULL or not valid UTF-8.
std::optional<std::string_view> validText(const char* text) {
  if (!text) return std::nullopt;
  std::string_view view(text);
  if (!platform::unicode::isValidUtf8(view)) return std::nullopt;
  return view;
}

// A caller-owned copy, or NULL when the text holds a NUL byte.
char* handOut(const std::string& text) {
  if (text.find('\0') != std::string::npos) return nullptr;
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (!copy) std::abort();
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

template <typename Pipeline>
char* run(const char* text, Pipeline pipeline) noexcept {
  auto valid = validText(text);
  if (!valid) return nullptr;
  if constexpr (std::is_same_v<decltype(pipeline(*valid)), std::optional<std::string>>) {
    auto result = pipeline(*valid);
    return result ? handOut(*result) : nullptr;
  } else {
    return handOut(pipeline(*valid));
  }
}

constexpr unsigned kDefaultMaxSpanTokens = 16;

}  // namespace

extern "C" {

char* tp_normalize(const char* text) {
  return run(text, [](std::string_view t) { return text_processing::normalizeInner(t, false); });
}

char* tp_normalize_sentence(const char* text) {
  return run(text, [](std::string_view t) {
    // Dictated text says "wait a second" far more often than a bare ordinal "second".
    return text_processing::normalizeSentenceInner(t, kDefaultMaxSpanTokens, false, true);
  });
}

char* tp_normalize_sentence_with_options(const char* text, bool aviation_reading, uint32_t max_span_tokens,
                                         bool keep_second_word) {
  const unsigned limit = max_span_tokens == 0 ? kDefaultMaxSpanTokens : max_span_tokens;
  return run(text, [&](std::string_view t) {
    return text_processing::normalizeSentenceInner(t, limit, aviation_reading, keep_second_word);
  });
}

char* tp_tn_normalize(const char* text) {
  return run(text, [](std::string_view t) { return text_processing::tn::tnNormalize(t); });
}

char* tp_tn_normalize_sentence(const char* text) {
  return run(text, [](std::string_view t) {
    return text_processing::tn::tnNormalizeSentenceWithMaxSpan(t, kDefaultMaxSpanTokens);
  });
}

// The grammar path for seven languages. English reads through its sentence pipeline, which
// reads in context what a token-by-token grammar cannot (years, Roman numerals after
// "Chapter", "Dr." before a name and after one), so both English entries speak alike. A
// language whose grammars cannot be loaded gives NULL.
char* tp_tn_fst(const char* text, const char* language) {
  auto code = validText(language);
  if (!code || code->size() != 2) return nullptr;
  auto info = text_processing::fst::findLanguage(*code);
  if (!info) return nullptr;
  if (*code == "en") return tp_tn_normalize_sentence(text);
  return run(text, [&](std::string_view t) -> std::optional<std::string> {
    return text_processing::fst::LanguageGrammars::embedded().normalize(*info, t);
  });
}

void tp_add_rule(const char* spoken, const char* written) {
  auto s = validText(spoken);
  auto w = validText(written);
  if (s && w) text_processing::RuleTable::shared().add(*s, *w);
}

bool tp_remove_rule(const char* spoken) {
  auto s = validText(spoken);
  return s && text_processing::RuleTable::shared().remove(*s);
}

void tp_clear_rules(void) { text_processing::RuleTable::shared().clear(); }

uint32_t tp_rule_count(void) { return static_cast<uint32_t>(text_processing::RuleTable::shared().count()); }

void tp_free_string(char* s) {
  if (!s) return;
  s[0] = '\0';
  std::free(s);
}

const char* tp_version(void) { return "0.3.0"; }

}  // extern "C"
