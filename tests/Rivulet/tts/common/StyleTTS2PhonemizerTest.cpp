/*
 * Checks how the phonemizer splits text, forms lookup keys and chooses a source for each word: a
 * lexicon table, the letter names or the model. The lookup tests share two small constant tables,
 * and a recorder stands in for the model so that a test can also see which words got that far.
 * Table entries hold shorthand such as "O", while expected results hold the expanded form "oʊ", so
 * each phonemize check covers the expansion as well.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "Rivulet/tts/common/StyleTTS2Error.hpp"
#include "Rivulet/tts/common/StyleTTS2Phonemizer.hpp"

namespace rivulet {
namespace {

using Tokens = std::vector<std::string>;

// Keys must be in the form that normalizeKey gives (lower case, apostrophe kept), because "Don't!"
// is found here as "don't".
const LexiconAssetCache::Table kLower = {{"hello", {"h", "ə", "l", "O"}},
                                         {"world", {"w", "ɜ", "ɹ", "l", "d"}},
                                         {"don't", {"d", "O", "n", "t"}},
                                         {"polish", {"p", "ɑ", "l", "ɪ", "ʃ"}}};
// "Polish" has other phonemes than "polish" in kLower, which makes visible which table answered.
// The single letters supply the names used for spelling: K is k + A, which expands to "keɪ".
const LexiconAssetCache::Table kCaseSensitive = {{"Polish", {"p", "O", "l", "ɪ", "ʃ"}},
                                                 {"X", {"ɛ", "k", "s"}},
                                                 {"K", {"k", "A"}},
                                                 {"Q", {"k", "j", "u"}},
                                                 {"A", {"A"}},
                                                 {"I", {"I"}}};

// Records the words handed to the model; answers "g2p" for each, or what `answer` says.
struct RecordingG2P {
  // Owned copies are kept, since a string_view argument may dangle once the call is over.
  std::vector<std::string> words;
  std::function<std::optional<Tokens>(std::string_view)> answer = [](std::string_view) {
    return std::optional<Tokens>(Tokens{"ɡ", "ʤ"});
  };
  // The closure holds `this`, so the recorder must stay in place and outlive the phonemizer built
  // from it. `answer` is read at each call and may be replaced later.
  StyleTTS2Phonemizer::GraphemeToPhoneme function() {
    return [this](std::string_view word) {
      words.emplace_back(word);
      return answer(word);
    };
  }
};

TEST(StyleTTS2PhonemizerTest, SplitsWordsAtSpacesAndAroundEveryOtherMark) {
  struct Row {
    std::string text;
    std::vector<std::string> words;
  };
  const Row rows[] = {
      {"Hello, world!", {"Hello", ",", "world", "!"}},
      {"don't well-known", {"don't", "well-known"}},
      {"it’s", {"it", "’", "s"}},  // the typographic apostrophe splits
      {"  a\tb\n", {"a", "b"}},
      {"café 42x", {"café", "42x"}},
      {"(hi)", {"(", "hi", ")"}},
  };
  for (const auto& row : rows) EXPECT_EQ(StyleTTS2Phonemizer::splitWords(row.text), row.words) << row.text;
}

TEST(StyleTTS2PhonemizerTest, KeysAreLowerCaseLettersDigitsAndApostrophes) {
  struct Row {
    std::string word, key;
  };
  const Row rows[] = {
      {"Don't!", "don't"}, {"U.S.A.", "usa"}, {"well-known", "wellknown"}, {"Café2", "café2"}};
  for (const auto& row : rows) EXPECT_EQ(StyleTTS2Phonemizer::normalizeKey(row.word), row.key);
}

TEST(StyleTTS2PhonemizerTest, LexiconWinsThenLetterNamesThenTheModel) {
  RecordingG2P g2p;
  const StyleTTS2Phonemizer phonemizer(kLower, kCaseSensitive, g2p.function());
  struct Row {
    std::string text, phonemes;
  };
  // Resolved pieces are joined by one space, punctuation included, so "?!" becomes "? !". XKQ has
  // no entry in either table and is spelled X, K, Q.
  const Row rows[] = {
      {"Hello, world!", "həloʊ , wɜɹld !"},
      {"Don't!", "doʊnt !"},              // found under its key
      {"Polish polish", "poʊlɪʃ pɑlɪʃ"},  // the exact case wins
      {"XKQ", "ɛks keɪ kju"},             // an initialism without an entry is spelled
      {"AI", "eɪ aɪ"},                    // a letter-name override, spelled before any lookup
      {"?!", "? !"},
      {"zebra", "ɡʤ"},
  };
  for (const auto& row : rows) EXPECT_EQ(phonemizer.phonemize(row.text), row.phonemes) << row.text;
  // The recorder served every row, so this also proves that XKQ, AI and the punctuation never
  // reached the model.
  EXPECT_EQ(g2p.words, std::vector<std::string>{"zebra"});
  // Blank text is an empty result, not an error.
  for (const auto blank : {"", "  \n\t "}) EXPECT_EQ(phonemizer.phonemize(blank), "");
}

TEST(StyleTTS2PhonemizerTest, AWordTheModelCannotSayPassesAsItsLetters) {
  RecordingG2P g2p;
  // Covers three ways of having no answer: an exception, an empty token list and nullopt. All
  // three must end the same way, with the word's own letters in the output.
  g2p.answer = [](std::string_view word) -> std::optional<Tokens> {
    if (word == "zzz") throw std::runtime_error("model broke");
    if (word == "qqq") return Tokens{};
    return std::nullopt;
  };
  const StyleTTS2Phonemizer phonemizer(kLower, kCaseSensitive, g2p.function());
  EXPECT_EQ(phonemizer.phonemize("hello zzz qqq vvv"), "həloʊ zzz qqq vvv");
}

TEST(StyleTTS2PhonemizerTest, TextWithNothingResolvedFailsQuotingItsFirstFortyCharacters) {
  RecordingG2P g2p;
  g2p.answer = [](std::string_view) { return std::nullopt; };
  const StyleTTS2Phonemizer phonemizer({}, {}, g2p.function());
  // The text has 48 characters, so the quoted part stops inside "wubble", after "wub".
  const std::string text = "xyzzy plugh frobnicate wibble wobble wubble flob";
  try {
    phonemizer.phonemize(text);
    // FAIL returns from the test and throws nothing, so the handler below can't swallow it.
    FAIL() << "nothing was resolved, yet it succeeded";
  } catch (const StyleTTS2Error& error) {
    EXPECT_EQ(error.kind(), StyleTTS2Error::Kind::phonemizationFailed);
    EXPECT_EQ(std::string(error.what()),
              "StyleTTS2 phonemization failed: no words resolved by lexicon or G2P (input='" +
                  text.substr(0, 40) + "')");
  }
}

TEST(StyleTTS2PhonemizerTest, ShorthandCapitalsExpandToTheirDiphthongs) {
  EXPECT_EQ(StyleTTS2Phonemizer::expandShorthand("hAl"), "heɪl");
  EXPECT_EQ(StyleTTS2Phonemizer::expandShorthand("AIOWY"), "eɪaɪoʊaʊɔɪ");
  // B is a capital without a diphthong and stays as it is.
  EXPECT_EQ(StyleTTS2Phonemizer::expandShorthand("ðəB"), "ðəB");
}

}  // namespace
}  // namespace rivulet
