// Table-driven checks shared by the parser tests: each case runs through the parser itself
// and through the one-expression pipeline of the C interface (tp_normalize), where earlier
// parsers of the cascade may answer first.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text_processing/tp.h"

namespace text_processing::testing {

// Owns a library string for the length of one expectation.
inline std::optional<std::string> take(char* result) {
  if (!result) return std::nullopt;
  std::string text(result);
  tp_free_string(result);
  return text;
}

inline std::string expression(const std::string& text) {
  return take(tp_normalize(text.c_str())).value_or("<null>");
}
inline std::string sentence(const std::string& text) {
  return take(tp_normalize_sentence(text.c_str())).value_or("<null>");
}

// `written` nullptr: the parser gives nothing. `viaExpression` nullptr: tp_normalize gives
// `written`, or the input itself when the parser gives nothing; `kOtherParser`: a later
// parser of the cascade reads it, which that parser's own table covers; otherwise what
// tp_normalize gives. Compared by value: equal string literals need not share an address.
inline constexpr const char* kOtherParser = "\x01";

inline bool isOtherParser(const char* viaExpression) {
  return viaExpression && std::string_view(viaExpression) == kOtherParser;
}

struct ParserCase {
  const char* input;
  const char* written;
  const char* viaExpression = nullptr;
};

using Parser = std::optional<std::string> (*)(std::string_view);

inline void expectCases(Parser parse, const std::vector<ParserCase>& cases) {
  for (const auto& c : cases) {
    const std::optional<std::string> expected =
        c.written ? std::optional<std::string>(c.written) : std::nullopt;
    EXPECT_EQ(parse(c.input), expected) << "parser on \"" << c.input << "\"";
    if (isOtherParser(c.viaExpression)) continue;
    const std::string viaExpression = c.viaExpression ? c.viaExpression : c.written ? c.written : c.input;
    EXPECT_EQ(expression(c.input), viaExpression) << "tp_normalize on \"" << c.input << "\"";
  }
}

// Pairs of spoken input and expected written output of one pipeline.
struct Example {
  const char* spoken;
  const char* written;
};

// Each example through `parse` and through tp_normalize_sentence in the middle of a
// sentence, whose other words stay as they are.
inline void expectParserAndSentence(Parser parse, const std::vector<Example>& examples) {
  for (const auto& e : examples) {
    EXPECT_EQ(parse(e.spoken), std::optional<std::string>(e.written)) << "parser on \"" << e.spoken << "\"";
    EXPECT_EQ(sentence(std::string("it is ") + e.spoken + " for me"),
              std::string("it is ") + e.written + " for me")
        << "sentence with \"" << e.spoken << "\"";
  }
}

}  // namespace text_processing::testing
