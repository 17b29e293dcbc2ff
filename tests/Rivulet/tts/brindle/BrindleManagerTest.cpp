/*
 * These tests follow speech from text or phonemes to samples. The manager splits phonemes into
 * pieces, synthesizes each with its own seed and joins them with pauses chosen by punctuation.
 * Expected audio is built by running each piece directly through a BrindleSynthesizer over the
 * same scripted models, so the joining is checked exactly. The last test instead speaks with the
 * tiny model set and writes a WAV file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <limits>

#include "Rivulet/audio/AudioWAV.hpp"
#include "Rivulet/hub/ModelHub.hpp"
#include "Rivulet/tts/brindle/BrindleError.hpp"
#include "Rivulet/tts/brindle/BrindleManager.hpp"
#include "Rivulet/tts/brindle/BrindleSymbols.hpp"
#include "Rivulet/tts/brindle/BrindleSynthesizer.hpp"
#include "tests/Rivulet/tts/brindle/support/BrindleTestModels.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/ScopedEnvironment.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace rivulet {
namespace {

using platform::ComputeUnits;

// Offline, with an empty default cache: nothing may be fetched.
class BrindleManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    environment.set("XDG_CACHE_HOME", defaultCache.path().string());
    // Offline mode is set by a static call and would outlast the test, so TearDown switches it off
    // again.
    ModelHub::setOfflineMode(true);
  }
  void TearDown() override { ModelHub::setOfflineMode(false); }

  // A manager over the scripted models, with the tiny set's English front end when asked.
  BrindleManager& manager(bool frontEnd = true) {
    if (!manager_) {
      if (frontEnd) testing::writeBrindleFrontEnd(models.root());
      manager_ = std::make_unique<BrindleManager>(BrindleVariant::nano, models.root(), ComputeUnits::all,
                                                  BrindleManager::Options{.loader = models.loader()});
      manager_->initialize();
    }
    return *manager_;
  }

  // What one piece alone gives, from a store of its own over the same scripted models.
  std::vector<float> piece(std::string_view phonemes, std::uint64_t seed) {
    auto store = std::make_shared<BrindleModelStore>(BrindleVariant::nano, models.root(), ComputeUnits::all,
                                                     models.loader());
    store->loadIfNeeded();
    return BrindleSynthesizer(store, BrindleVariant::nano)
        .synthesize(BrindleSymbols::intersperse(BrindleSymbols::sequence(phonemes)), 0.667f, 1.0f, seed);
  }

  // Only BrindleError is turned into text; another exception type escapes and fails the test.
  std::string failureOf(const std::function<void()>& call) {
    try {
      call();
    } catch (const BrindleError& error) {
      return error.what();
    }
    return "no error";
  }

  testing_support::ScopedEnvironment environment;
  testing_support::TemporaryDirectory defaultCache;
  testing::ScriptedBrindle models;
  // Declared last and so destroyed first, while the scripted models behind its loader still exist.
  std::unique_ptr<BrindleManager> manager_;
};

std::vector<float> joined(std::initializer_list<std::vector<float>> parts) {
  std::vector<float> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

TEST_F(BrindleManagerTest, PiecesAreJoinedWithThePauseTheirPunctuationAsksForAndSeededInTurn) {
  // The pieces are 201, 201 and 101 characters long, and two neighbours together would be at least
  // 303, too long to share a piece.
  const std::string first = std::string(200, 'a') + ",", second = std::string(200, 'b') + "?",
                    third = std::string(100, 'k') + ".";
  const auto samples = manager().synthesizeIpa(first + " " + second + " " + third, 40);
  // The seed rises by one per piece, from 40 to 42. The comma gives 2160 zeros, the question mark
  // 6720, and no pause follows the last piece.
  EXPECT_EQ(samples, joined({piece(first, 40), std::vector<float>(2160, 0.0f), piece(second, 41),
                             std::vector<float>(6720, 0.0f), piece(third, 42)}));

  // The seeds of later pieces wrap around; 0 is the generator's fixed start.
  const auto wrapped =
      manager().synthesizeIpa(first + " " + third, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(wrapped, joined({piece(first, std::numeric_limits<std::uint64_t>::max()),
                             std::vector<float>(2160, 0.0f), piece(third, 0x9E3779B97F4A7C15ull)}));
}

TEST_F(BrindleManagerTest, PausesFollowTheLastCharacterOfThePiece) {
  struct Row {
    std::string piece;
    int samples;
  };
  // Trailing blanks are skipped, so "a. \t" pauses like "a.". An empty piece, a letter and the
  // ellipsis character get the default of 1920.
  const Row rows[] = {{"a?", 6720}, {"a!", 5760}, {"a.", 5280},    {"a;", 3840}, {"a:", 3120},
                      {"a,", 2160}, {"a", 1920},  {"a. \t", 5280}, {"", 1920},   {"a…", 1920}};
  for (const auto& row : rows) EXPECT_EQ(BrindleManager::pauseSamples(row.piece), row.samples) << row.piece;
}

TEST_F(BrindleManagerTest, APieceWithoutKnownSymbolsIsSkippedButItsPauseStays) {
  // The digits have no ids, so their piece makes no audio. It still uses up seed 7, which leaves 8
  // for "ab", and it ends without punctuation, hence the 1920 zeros.
  const std::string digits(239, '1');
  EXPECT_EQ(manager().synthesizeIpa(digits + " ab", 7),
            joined({std::vector<float>(1920, 0.0f), piece("ab", 8)}));
  EXPECT_EQ(failureOf([&] { manager().synthesizeIpa("1234", 7); }),
            "Brindle input processing failed: synthesis produced no audio");
  // Blank input fails earlier and with another message than "1234", which does form a piece but
  // yields no samples.
  EXPECT_EQ(failureOf([&] { manager().synthesizeIpa(" \t ", 7); }),
            "Brindle input processing failed: no speakable phonemes in input");
}

TEST_F(BrindleManagerTest, TextGoesThroughThePhonemizerAndBlankTextRunsNoModel) {
  EXPECT_EQ(manager().synthesize("Hello world!", 5), piece("həloʊ wɜɹld !", 5));
  // Counted after the line above, because both the manager and piece() add calls there.
  const auto calls = models.synthesizerCalls().size();
  EXPECT_TRUE(manager().synthesize("", 5).empty());
  EXPECT_TRUE(manager().synthesize("  \n", 5).empty());
  EXPECT_EQ(models.synthesizerCalls().size(), calls);
}

TEST_F(BrindleManagerTest, WithoutItsFrontEndTheEngineStillSpeaksPhonemes) {
  // Capturing starts before the manager is built, since the warning is logged while it
  // initializes.
  testing_support::LogCapture log;
  manager(false);
  ASSERT_TRUE(manager().isAvailable());
  const auto lines = log.messages("BrindleManager");
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.starts_with("English frontend load failed (");
  }));
  EXPECT_FALSE(manager().synthesizeIpa("həloʊ", 1).empty());
  // rfind with position 0 can only match at the start, so this tests the prefix and leaves the
  // rest of the message open.
  EXPECT_EQ(failureOf([&] { manager().synthesize("hello", 1); }).rfind("Brindle phonemization failed: ", 0),
            0u);
}

TEST_F(BrindleManagerTest, NothingSpeaksBeforeInitializeOrAfterCleanup) {
  BrindleManager idle(BrindleVariant::nano, models.root(), ComputeUnits::all,
                      BrindleManager::Options{.loader = models.loader()});
  EXPECT_FALSE(idle.isAvailable());
  EXPECT_EQ(failureOf([&] { idle.synthesizeIpa("ab", 1); }),
            "Brindle backend is not initialized; call initialize() first.");
  manager().initialize();  // a second call loads nothing more
  const auto loaded = models.loadedFiles();
  EXPECT_EQ(std::count(loaded.begin(), loaded.end(), "encoder.mlmodelc"), 1);
  manager().cleanup();
  EXPECT_FALSE(manager().isAvailable());
  EXPECT_EQ(failureOf([&] { manager().synthesize("hello", 1); }),
            "Brindle backend is not initialized; call initialize() first.");
}

TEST_F(BrindleManagerTest, SpeaksTextIntoAWavFileFromTheTinySet) {
  testing_support::TemporaryDirectory copy;
  // Works on a copy, so nothing the engine might write reaches the tiny set in the source tree.
  std::filesystem::copy(testing::brindleTinySet(), copy.path(), std::filesystem::copy_options::recursive);
  const auto engine =
      BrindleManager::downloadAndCreate(BrindleVariant::nano, copy.path(), ComputeUnits::cpuOnly);
  ASSERT_TRUE(engine->isAvailable());
  const auto samples = engine->synthesize("Hello world, cab.", 11);
  // One piece: each interspersed id lasts 2 frames of 256 samples.
  const auto ids = [](std::string_view phonemes) {
    return BrindleSymbols::intersperse(BrindleSymbols::sequence(phonemes)).size();
  };
  // Interspersing turns n symbols into 2n + 1 ids. "ab" alone would give 5 ids, 10 frames and 2560
  // samples.
  EXPECT_EQ(samples.size(), ids("həloʊ wɜɹld , kæb .") * 2 * 256);
  EXPECT_LE(*std::max_element(samples.begin(), samples.end()), 0.8f);
  EXPECT_GE(*std::min_element(samples.begin(), samples.end()), -0.8f);
  // Silence would satisfy both limits above, so a real peak is required too.
  EXPECT_GT(*std::max_element(samples.begin(), samples.end()), 0.1f);

  const auto wav = AudioWAV::data(samples, BrindleManager::sampleRate, false);
  const auto file = copy / "spoken.wav";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(wav.data()), wav.size());
  // A 44-byte WAV header, then two bytes for each 16-bit mono sample.
  EXPECT_EQ(std::filesystem::file_size(file), 44 + 2 * samples.size());
  EXPECT_FALSE(std::filesystem::exists(defaultCache / "rivulet" / "Models" / "kokoro"));
}

}  // namespace
}  // namespace rivulet
