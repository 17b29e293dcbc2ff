/*
 * Runs the English front end from marked-up text to phoneme chunks, with a lexicon and a tiny
 * model written to a temporary folder. Lexicon words are pronounced as their own capitals, so the
 * phonemes can be read as text, and lower-case symbols betray a word that took another route. The
 * files must be written before the lexicon is loaded and the model is created from the folder.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "Rivulet/tts/common/G2PModel.hpp"
#include "Rivulet/tts/common/LexiconAssetCache.hpp"
#include "platform/core/Unicode.hpp"
#include "tests/Rivulet/tts/common/support/EnglishFrontEndRun.hpp"
#include "tests/Rivulet/tts/common/support/G2PTestModels.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace rivulet {
namespace {

// A lexicon in which a word is pronounced as its capital letters, over the words the text
// becomes, number words and month names, and the letter names "a" to "z" as one capital.
void writeLexicon(const std::filesystem::path& folder) {
  const char* words[] = {"the",      "doctor",   "saw",      "people",   "on",       "at",      "from",
                         "in",       "a",        "and",      "zero",     "one",      "two",     "three",
                         "four",     "five",     "six",      "seven",    "eight",    "nine",    "ten",
                         "eleven",   "twelve",   "thirteen", "twenty",   "thirty",   "forty",   "fifty",
                         "nineteen", "nineties", "hundred",  "thousand", "oh",       "o'clock", "first",
                         "second",   "third",    "fifth",    "january",  "february", "march",   "april",
                         "may",      "june",     "am",       "pm"};
  nlohmann::json lower = nlohmann::json::object();
  const auto capitals = [](std::string_view word) {
    nlohmann::json tokens = nlohmann::json::array();
    // Works on lower-case ASCII letters and skips the apostrophe: "o'clock" becomes O, C, L, O, C,
    // K.
    for (const char letter : word)
      if (letter != '\'') tokens.push_back(std::string(1, static_cast<char>(letter - 'a' + 'A')));
    return tokens;
  };
  for (const char* word : words) lower[word] = capitals(word);
  for (char letter = 'a'; letter <= 'z'; ++letter)
    lower[std::string(1, letter)] = capitals(std::string(1, letter));
  lower["cab"] = nlohmann::json::array({"K", "Æ"});  // outside the inventory: dropped, left to the model
  std::ofstream(folder / LexiconAssetCache::fileName)
      << nlohmann::json{{"lower", lower}, {"caseSensitive", {{"NASA", {"N", "A", "S", "A"}}}}}.dump();
}

TEST(EnglishFrontEndTest, TextWithNumbersDatesSsmlAndSayAsBecomesPhonemeChunks) {
  testing_support::TemporaryDirectory folder;
  testing::writeCopyingG2PModels(folder.path());
  writeLexicon(folder.path());
  std::set<std::string, std::less<>> capitals;
  // This is the whole phoneme inventory accepted from the lexicon. "Æ" isn't in it, which is what
  // sends "cab" to the model.
  for (char letter = 'A'; letter <= 'Z'; ++letter) capitals.insert(std::string(1, letter));
  LexiconAssetCache lexicon;
  lexicon.ensureLoaded(folder.path(), capitals);
  G2PModel g2p({.folder = folder.path()});
  testing::EnglishFrontEndRun frontEnd(lexicon.lexicons(),
                                       [&](std::string_view word) { return g2p.phonemize(word); });

  // One sentence covers an alias, a cardinal, a day-first date, a clock time, an initialism, a
  // decade and a phoneme override. With dmy, 5/3 has to be read as the fifth of March, not as May.
  const std::string text =
      "The <sub alias='doctor'>Dr.</sub> saw 42 people on <say-as interpret-as='date' "
      "format='dmy'>5/3/2024</say-as> "
      "at 10:30 am, from NASA in the 1990s; a cab and a <phoneme ph='tə meɪ toʊ'>tomato</phoneme>!";
  const auto result = frontEnd.run(text, 40);

  // Every word but "cab" resolves through the lexicon, letter names or the override; the
  // model speaks "cab" with its tiny vocabulary.
  EXPECT_EQ(result.outOfLexicon, (std::vector<std::string>{"cab"})) << result.normalizedText;
  // No digit or angle bracket may survive: numbers must be spelled out and tags consumed.
  EXPECT_EQ(result.normalizedText.find_first_of("0123456789<>"), std::string::npos) << result.normalizedText;
  // The override is written with spaces, "tə meɪ toʊ", but comes out as a single word.
  for (const char* expected : {"THE DOCTOR SAW FORTY TWO PEOPLE ON FIFTH MARCH TWENTY",
                               "NASA IN THE NINETEEN NINETIES", "A kæb AND A təmeɪtoʊ!"})
    EXPECT_NE(result.phonemes.find(expected), std::string::npos) << expected << " in " << result.phonemes;
  // At least three chunks are required, as otherwise the length limit and the joining below would
  // hardly be tested.
  ASSERT_GT(result.chunks.size(), 2u);
  std::string joined;
  for (const auto& chunk : result.chunks) {
    // The limit counts grapheme clusters, not bytes: "ə" takes two bytes in UTF-8 but counts once.
    EXPECT_LE(platform::unicode::graphemeClusters(chunk).size(), 40u) << chunk;
    joined += chunk;
  }
  std::string unspaced = result.phonemes;
  // Spaces are removed from both sides, so a space lost at a chunk boundary doesn't matter while a
  // lost, repeated or reordered phoneme does.
  std::erase(unspaced, ' ');
  std::erase(joined, ' ');
  EXPECT_EQ(joined, unspaced);
}

}  // namespace
}  // namespace rivulet
