// Tables of written text and the words a language's grammars read it as, run through the
// C entry point so each case loads and runs the embedded grammars of the build.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text_processing/tp.h"

namespace text_processing::testing {

struct GrammarCase {
  const char* written;
  const char* spoken;
};

inline std::string grammarReading(const std::string& text, const char* language) {
  char* result = tp_tn_fst(text.c_str(), language);
  if (!result) return "<null>";
  std::string out(result);
  tp_free_string(result);
  return out;
}

inline void expectReadings(const char* language, const std::vector<GrammarCase>& cases) {
  for (const auto& c : cases)
    EXPECT_EQ(grammarReading(c.written, language), c.spoken) << language << ": " << c.written;
}

}  // namespace text_processing::testing
