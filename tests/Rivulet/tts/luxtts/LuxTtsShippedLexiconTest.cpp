// The pronunciation resources the build writes from espeak-ng's readings of Debian's word
// list: they load, give espeak-ng's American English readings (syllabic consonants, length
// and stress marks, reduced vowels, capitals found through their lower case, letter names,
// the article "a" not read as a letter) and let LuxTTS speak a sentence of plain text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Rivulet/audio/AudioWAV.hpp"
#include "Rivulet/tts/luxtts/LuxTtsG2p.hpp"
#include "Rivulet/tts/luxtts/LuxTtsLexicon.hpp"
#include "Rivulet/tts/luxtts/LuxTtsManager.hpp"
#include "platform/core/BundleInfo.hpp"
#include "tests/Rivulet/tts/luxtts/support/LuxTtsTinySet.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace rivulet {
namespace {

using testing_support::TemporaryDirectory;
using testing_support::writeFile;

// The build's resource folder, where the lexicon writer puts both files.
std::filesystem::path shippedResources() {
  const char* binary = std::getenv("QUEDRA_TEST_BINARY_DIR");
  return std::filesystem::path(binary ? binary : ".") / "resources";
}

// The shipped resources as the application's resource folder while it lives.
class ShippedResources {
 public:
  ShippedResources() {
    platform::BundleInfo info;
    info.resourceDirectory = shippedResources();
    platform::BundleInfo::overrideMain(info);
  }
  ~ShippedResources() { platform::BundleInfo::overrideMain(std::nullopt); }
  ShippedResources(const ShippedResources&) = delete;
  ShippedResources& operator=(const ShippedResources&) = delete;
};

TEST(LuxTtsShippedLexiconTest, GivesEspeakReadingsOfTheWordList) {
  const ShippedResources resources;
  const LuxTtsG2p g2p;
  // A word list of about a hundred thousand words, not a handful.
  EXPECT_GT(g2p.lexicon().rowCount(), 90000U);

  struct Case {
    const char* word;
    const char* reading;
  };
  // espeak-ng 1.51, `espeak-ng -q --ipa -v en-us WORD`.
  const Case cases[] = {
      {"hello", "h\u0259l\u02C8o\u028A"},
      {"Hello", "h\u0259l\u02C8o\u028A"},        // found through its lower case
      {"button", "b\u02C8\u028C\u0294n\u0329"},  // syllabic n, a code point of its own
      {"kitten", "k\u02C8\u026A\u0294n\u0329"},
      {"wanted", "w\u02C8\u0254nt\u1D7Bd"},      // the reduced vowel
      {"thought", "\u03B8\u02C8\u0254\u02D0t"},  // a length mark
      {"Wednesday", "w\u02C8\u025Bnzde\u026A"},  // a capitalized row of its own
      {"can't", "k\u02C8\u00E6nt"},              // an apostrophe inside the word
      {"can\u2019t", "k\u02C8\u00E6nt"},         // a curly one straightened
      {"music", "mj\u02C8u\u02D0z\u026Ak"},
      {"a", "\u0250"},  // the article, not the letter's name
  };
  for (const Case& c : cases) {
    const auto* row = g2p.lookup(c.word);
    ASSERT_NE(row, nullptr) << c.word;
    EXPECT_EQ(row->mid, c.reading) << c.word;
  }
  EXPECT_EQ(g2p.lookup("qzxv"), nullptr);
  EXPECT_EQ(g2p.lexicon().letter("w"), "d\u02C8\u028Cb\u0259lj\u02CCu\u02D0");
  EXPECT_EQ(g2p.lexicon().letter("h"), "\u02C8e\u026At\u0283");
}

std::filesystem::path writePrompt(const TemporaryDirectory& work) {
  std::vector<float> samples(24000);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = 0.2F * std::sin(2.0F * 3.14159265F * 220.0F * static_cast<float>(i) / 24000.0F);
  const std::vector<std::uint8_t> wav = AudioWAV::data(samples, 24000.0, false);
  writeFile(work / "prompt.wav", std::string(wav.begin(), wav.end()));
  return work / "prompt.wav";
}

TEST(LuxTtsShippedLexiconTest, LuxTtsSpeaksASentenceOfPlainText) {
  const ShippedResources resources;
  TemporaryDirectory work;
  const auto prompt = writePrompt(work);
  const auto manager = LuxTtsManager::downloadAndCreate(luxtts_testing::tinyTorchScriptSet(), "gpu",
                                                        platform::ComputeUnits::cpuOnly);

  const std::string sentence = "Hello world, this is a test.";
  const std::string phonemes = manager->englishG2p()->phonemize(sentence);
  // Every word is read from the lexicon, the clause's punctuation kept.
  EXPECT_EQ(phonemes.rfind("h\u0259l\u02C8o\u028A w\u02C8\u025C\u02D0ld, ", 0), 0U) << phonemes;
  EXPECT_NE(phonemes.find(" \u0250 t\u02C8\u025Bst."), std::string::npos) << phonemes;

  const auto speech = manager->synthesize(sentence, prompt, "Hello");
  EXPECT_GT(speech.generatedFrames, 0);
  EXPECT_TRUE(std::any_of(speech.samples.begin(), speech.samples.end(), [](float s) { return s != 0.0F; }));
  const std::string hello = manager->englishG2p()->phonemize("Hello");
  EXPECT_EQ(speech.samples, manager->synthesizePhonemes(phonemes, prompt, hello).samples);
}

}  // namespace
}  // namespace rivulet
