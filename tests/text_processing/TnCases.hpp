// Table-driven checks shared by the written-to-spoken parser tests: each case runs through
// the parser itself and through the C interface, one expression (tp_tn_normalize) or a
// sentence (tp_tn_normalize_sentence), where other parsers of the cascade may answer first.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text_processing/tp.h"

namespace text_processing::testing {

inline std::string takeTn(char* result) {
  if (!result) return "<null>";
  std::string text(result);
  tp_free_string(result);
  return text;
}

inline std::string tnExpression(const std::string& text) { return takeTn(tp_tn_normalize(text.c_str())); }
inline std::string tnSentence(const std::string& text) {
  return takeTn(tp_tn_normalize_sentence(text.c_str()));
}

// `spoken` nullptr: the parser declines. `viaEntry` nullptr: the C entry gives `spoken`, or
// the trimmed input when the parser declines; `kSkipEntry`: another parser of the cascade
// answers first, which that parser's own table covers.
inline constexpr const char* kSkipEntry = "\x01";

struct TnCase {
  const char* written;
  const char* spoken;
  const char* viaEntry = nullptr;
};

using TnParser = std::optional<std::string> (*)(std::string_view);
using TnEntry = std::string (*)(const std::string&);

inline void expectTnCases(TnParser parse, TnEntry entry, const std::vector<TnCase>& cases) {
  for (const auto& c : cases) {
    const auto expected = c.spoken ? std::optional<std::string>(c.spoken) : std::nullopt;
    EXPECT_EQ(parse(c.written), expected) << "parser on \"" << c.written << "\"";
    // By value: a literal's address may differ between translation units.
    if (c.viaEntry && std::string_view(c.viaEntry) == kSkipEntry) continue;
    std::string trimmed(c.written);
    trimmed.erase(0, trimmed.find_first_not_of(' '));
    trimmed.erase(trimmed.find_last_not_of(' ') + 1);
    const std::string viaEntry = c.viaEntry ? c.viaEntry : c.spoken ? c.spoken : trimmed;
    EXPECT_EQ(entry(c.written), viaEntry) << "C entry on \"" << c.written << "\"";
  }
}

}  // namespace text_processing::testing
