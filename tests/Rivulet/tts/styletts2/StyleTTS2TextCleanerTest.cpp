#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Rivulet/tts/styletts2/StyleTTS2TextCleaner.hpp"

namespace rivulet {
namespace {

TEST(StyleTTS2TextCleanerTest, HoldsTheAlphabetInIdOrder) {
  // One symbol per code point, as the checkpoint's 178 embedding rows: the apostrophe and
  // U+0329 next to it are two symbols, not one.
  EXPECT_EQ(StyleTTS2TextCleaner::vocabularySize(), 178u);
  struct Row {
    std::string symbol;
    std::int32_t id;
  };
  const Row rows[] = {{"$", 0},   {";", 1},   {" ", 16},       {"A", 17},  {"Z", 42},  {"a", 43},
                      {"z", 68},  {"ɑ", 69},  {"ð", 81},       {"ʤ", 82},  {"ə", 83},  {"ɚ", 85},
                      {"ɜ", 87},  {"ɪ", 102}, {"ŋ", 112},      {"θ", 119}, {"ɹ", 123}, {"ɾ", 125},
                      {"ʃ", 131}, {"ʧ", 133}, {"ʊ", 135},      {"ʒ", 147}, {"ˈ", 156}, {"ˌ", 157},
                      {"ː", 158}, {"↘", 173}, {"\u0329", 175}, {"ᵻ", 177}};
  for (const auto& row : rows) {
    EXPECT_EQ(StyleTTS2TextCleaner::idOf(row.symbol), row.id) << row.symbol;
    EXPECT_EQ(StyleTTS2TextCleaner::symbols().at(row.id), row.symbol);
  }
  // The apostrophe stands at 174 and 176 and, as in the publisher's table, reads as the later.
  EXPECT_EQ(StyleTTS2TextCleaner::symbols().at(174), "'");
  EXPECT_EQ(StyleTTS2TextCleaner::symbols().at(176), "'");
  EXPECT_EQ(StyleTTS2TextCleaner::idOf("'"), 176);
  // Only a single code point is a symbol.
  EXPECT_EQ(StyleTTS2TextCleaner::idOf("'\u0329"), -1);
  EXPECT_EQ(StyleTTS2TextCleaner::idOf(""), -1);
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
      {"a1b", false, {43, 44}},              // digits are not symbols
      {"ᵊ", false, {}},                      // nor is a superscript schwa
      {"'\u0329'", false, {176, 175, 176}},  // three code points, three ids
      {"c\u0327", false, {45}},              // not composed into ç: the cedilla is no symbol
      {"\xff\x61", false, {43}},             // ill-formed UTF-8 is dropped
      {"hə ˈloʊ!", true, {0, 50, 83, 16, 156, 54, 57, 135, 5}},
  };
  for (const auto& row : rows)
    EXPECT_EQ(StyleTTS2TextCleaner::encode(row.text, row.pad), row.ids) << row.text;
}

// espeak-ng 1.51's American English (`espeak-ng -q --ipa -v en-us WORD`), with the ids the
// publisher's cleaner gives them: one per code point of its symbol table.
TEST(StyleTTS2TextCleanerTest, EncodesEspeakOutputAsThePublisherDoes) {
  struct Row {
    const char* word;
    std::string phonemes;
    std::vector<std::int32_t> ids;
  };
  const Row rows[] = {
      // Syllabic n: the n and U+0329 each keep their id.
      {"button", "bˈʌʔn̩", {0, 44, 156, 138, 148, 56, 175}},
      {"kitten", "kˈɪʔn̩", {0, 53, 156, 102, 148, 56, 175}},
      {"cotton", "kˈɑːʔn̩", {0, 53, 156, 69, 158, 148, 56, 175}},
      // The reduced vowel is the last symbol, 177, not the apostrophe's 176.
      {"wanted", "wˈɔntᵻd", {0, 65, 156, 76, 56, 62, 177, 46}},
      {"needed", "nˈiːdᵻd", {0, 56, 156, 51, 158, 46, 177, 46}},
      {"hello world", "həlˈoʊ wˈɜːld", {0, 50, 83, 54, 156, 57, 135, 16, 65, 156, 87, 158, 54, 46}},
      {"international", "ˌɪntɚnˈæʃənəl", {0, 157, 102, 56, 62, 85, 56, 156, 72, 131, 83, 56, 83, 54}},
      {"pizza", "pˈiːtsə", {0, 58, 156, 51, 158, 62, 61, 83}},
      // A nasal vowel keeps its vowel; the tilde is no symbol of this table.
      {"bonjour", "bɔ̃ʒˈuʁ", {0, 44, 76, 147, 156, 63, 128}},
  };
  for (const auto& row : rows)
    EXPECT_EQ(StyleTTS2TextCleaner::encode(row.phonemes, true), row.ids) << row.word;
}

}  // namespace
}  // namespace rivulet
