#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Rivulet/tts/styletts2/StyleTTS2TextCleaner.hpp"

namespace rivulet {
namespace {

TEST(StyleTTS2TextCleanerTest, HoldsTheAlphabetInIdOrder) {
  // The apostrophe with a combining line below is one symbol, so 177 rather than 178.
  EXPECT_EQ(StyleTTS2TextCleaner::vocabularySize(), 177u);
  struct Row {
    std::string symbol;
    std::int32_t id;
  };
  const Row rows[] = {{"$", 0},   {";", 1},         {" ", 16},  {"A", 17},  {"Z", 42},  {"a", 43},
                      {"z", 68},  {"ɑ", 69},        {"ð", 81},  {"ʤ", 82},  {"ə", 83},  {"ɚ", 85},
                      {"ɜ", 87},  {"ɪ", 102},       {"ŋ", 112}, {"θ", 119}, {"ɹ", 123}, {"ɾ", 125},
                      {"ʃ", 131}, {"ʧ", 133},       {"ʊ", 135}, {"ʒ", 147}, {"ˈ", 156}, {"ˌ", 157},
                      {"ː", 158}, {"'\u0329", 174}, {"'", 175}, {"ᵻ", 176}};
  for (const auto& row : rows) {
    EXPECT_EQ(StyleTTS2TextCleaner::idOf(row.symbol), row.id) << row.symbol;
    EXPECT_EQ(StyleTTS2TextCleaner::symbols().at(row.id), row.symbol);
  }
}

TEST(StyleTTS2TextCleanerTest, EncodesSymbolsAndDropsEverythingElse) {
  struct Row {
    std::string text;
    bool pad;
    std::vector<std::int32_t> ids;
  };
  const Row rows[] = {
      {"", true, {0}},
      {"", false, {}},
      {"ab", false, {43, 44}},
      {"ab", true, {0, 43, 44}},
      {"a1b", false, {43, 44}},         // digits are not symbols
      {"ᵊ", false, {}},                 // nor is a superscript schwa
      {"n\u0329", false, {}},           // a letter with a combining mark is another character
      {"'\u0329'", false, {174, 175}},  // the syllabic apostrophe, then a plain one
      {"c\u0327", false, {StyleTTS2TextCleaner::idOf("ç")}},  // canonically equal to the precomposed symbol
      {"hə ˈloʊ!", true, {0, 50, 83, 16, 156, 54, 57, 135, 5}},
  };
  for (const auto& row : rows)
    EXPECT_EQ(StyleTTS2TextCleaner::encode(row.text, row.pad), row.ids) << row.text;
}

}  // namespace
}  // namespace rivulet
