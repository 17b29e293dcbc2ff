// The Kokoro and StyleTTS2 sets the fixture converts from synthetic checkpoints of the
// published layouts (QUEDRA_CONVERTED_TTS/Models), run through the engines' own API: English
// text in, 24 kHz audio out whose length is the durations the engine predicted. StyleTTS2
// speaks in the voice of real read speech (Debian's pocketsphinx-testdata). With synthetic
// weights the sound is made up; what counts is that every stage loads and runs as the chain
// expects and the numbers stay finite.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <regex>

#include "Rivulet/audio/AudioWAV.hpp"
#include "Rivulet/hub/ModelHub.hpp"
#include "Rivulet/tts/kokoro/KokoroAneManager.hpp"
#include "Rivulet/tts/styletts2/StyleTTS2Manager.hpp"
#include "platform/core/Unicode.hpp"
#include "tests/Rivulet/tts/styletts2/support/StyleTTS2TestModels.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/ScopedEnvironment.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kSamplesPerFrame = 600;
const fs::path kReadSpeech =
    "/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-0880.wav";

fs::path convertedModels() {
  const char* home = std::getenv("QUEDRA_CONVERTED_TTS");
  return fs::path(home ? home : "") / "Models";
}

bool allFinite(const std::vector<float>& samples) {
  return std::all_of(samples.begin(), samples.end(), [](float sample) { return std::isfinite(sample); });
}

class ConvertedSynthesisTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ModelHub::setOfflineMode(true); }  // the converted sets are all there is
  static void TearDownTestSuite() { ModelHub::setOfflineMode(false); }
};

// A lexicon for the words spoken, in phonemes of the checkpoint's vocabulary; other words
// go to the fallback.
KokoroAneManager::Options kokoroOptions(const fs::path& lexicon) {
  std::ofstream(lexicon / "us_lexicon_cache.json")
      << R"({"lower": {"hello": ["h", "ə", "l", "o"], "world": ["w", "ɜ", "ɹ", "l", "d"]}, "caseSensitive": {}})";
  KokoroAneManager::Options options;
  options.directory = convertedModels();
  options.computeUnits = KokoroAneComputeUnits::cpuOnly();
  options.englishFallback = [](const std::string&) -> std::optional<std::vector<std::string>> {
    return std::vector<std::string>{"k", "æ", "b"};
  };
  options.englishLexiconFolder = [lexicon] { return std::optional<fs::path>(lexicon); };
  return options;
}

TEST_F(ConvertedSynthesisTest, KokoroSpeaksTextForAsLongAsItsPredictedDurations) {
  const testing_support::TemporaryDirectory lexicon;
  KokoroAneManager manager(KokoroAneVariant::english, kokoroOptions(lexicon.path()));

  const std::size_t phonemes =
      platform::unicode::graphemeClusters(manager.phonemes("Hello world, cab.")).size();
  const KokoroAneSynthesisResult result = manager.synthesizeDetailed("Hello world, cab.");
  // Every phoneme is in the checkpoint's vocabulary; the boundary id frames them.
  const long tokens = static_cast<long>(phonemes) + 2;
  EXPECT_EQ(result.encoderTokens, tokens);
  ASSERT_EQ(result.predictedDurations.size(), static_cast<std::size_t>(tokens));
  const long frames = std::accumulate(result.predictedDurations.begin(), result.predictedDurations.end(), 0L);
  EXPECT_EQ(result.acousticFrames, frames);
  EXPECT_GE(*std::min_element(result.predictedDurations.begin(), result.predictedDurations.end()), 1);
  EXPECT_EQ(result.samples.size(), kSamplesPerFrame * static_cast<std::size_t>(frames));
  EXPECT_TRUE(allFinite(result.samples));
  EXPECT_GT(*std::max_element(result.samples.begin(), result.samples.end()), 0.0f);

  // Twice the speed: each duration halved before rounding, so no more frames than half as
  // many plus one a token; the WAV holds exactly the frames' samples.
  const KokoroAneSynthesisResult fast = manager.synthesizeDetailed("Hello world, cab.", std::nullopt, 2.0f);
  EXPECT_LT(fast.acousticFrames, frames);
  EXPECT_LE(fast.acousticFrames, frames / 2 + tokens);
  const std::vector<std::uint8_t> wav = manager.synthesize("Hello world, cab.", std::nullopt, 2.0f);
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  const std::size_t samples = (wav.size() - 44) / 2;
  EXPECT_EQ(samples % kSamplesPerFrame, 0u);
  EXPECT_LE(samples, kSamplesPerFrame * static_cast<std::size_t>(frames / 2 + tokens));
}

// The README's examples as written, on what its synthetic writer makes: both engines on
// their defaults, in a cache whose Models folder is the writer's. A front-end file taken
// away first fails initialize with a Rivulet error that names it and where it comes from.
TEST_F(ConvertedSynthesisTest, TheReadmeExamplesSpeakFromTheWritersFolderAndNameAMissingFile) {
  ASSERT_TRUE(fs::is_regular_file(kReadSpeech))
      << "no read speech at " << kReadSpeech << ": run scripts/install-deps.sh";
  const testing_support::TemporaryDirectory cache;
  fs::create_directories(cache / "rivulet" / "Models");
  for (const auto& entry : fs::directory_iterator(convertedModels()))
    fs::create_directory_symlink(entry.path(), cache / "rivulet" / "Models" / entry.path().filename());
  testing_support::ScopedEnvironment environment;
  environment.set("XDG_CACHE_HOME", cache.path().string());
  const fs::path frontEnd = cache / "rivulet" / "Models" / "kokoro";
  const fs::path aside = cache / "G2PEncoder.mlmodelc";
  fs::remove(frontEnd);  // a folder of its own, so that a file can be taken away
  fs::copy(convertedModels() / "kokoro", frontEnd, fs::copy_options::recursive);
  fs::rename(frontEnd / "G2PEncoder.mlmodelc", aside);
  try {
    rivulet::KokoroAneManager kokoro(rivulet::KokoroAneVariant::english);
    kokoro.initialize();
    ADD_FAILURE() << "no error";
  } catch (const rivulet::Error& error) {
    EXPECT_EQ(std::string(error.what())
                  .rfind("StyleTTS2 download failed: kokoro G2P assets: G2P file G2PEncoder.mlmodelc is "
                         "missing from " +
                             frontEnd.string() +
                             " and could not be fetched from the model hub's "
                             "RivuletLabs/kokoro-82m-coreml (its g2p-only files): ",
                         0),
              0u)
        << error.what();
  }
  fs::rename(aside, frontEnd / "G2PEncoder.mlmodelc");

  rivulet::KokoroAneManager kokoro(rivulet::KokoroAneVariant::english);
  kokoro.initialize();
  const std::vector<std::uint8_t> wav = kokoro.synthesize("Hello world", "af_heart");
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_GT(wav.size(), 44u);
  rivulet::StyleTTS2Manager styletts2(std::nullopt, platform::ComputeUnits::cpuOnly);
  styletts2.initialize();
  const std::vector<float> samples = styletts2.synthesize("Hello world", kReadSpeech, 0.3f, 0.7f, 7);
  EXPECT_FALSE(samples.empty());
  EXPECT_TRUE(allFinite(samples));
}

// The synthesizer logs "StyleTTS2 alignment: N tokens → F frames" for each piece.
std::vector<long> loggedFrames(const testing_support::LogCapture& log) {
  std::vector<long> frames;
  const std::regex line("StyleTTS2 alignment: ([0-9]+) tokens \u2192 ([0-9]+) frames");
  for (const auto& message : log.messages("StyleTTS2Synthesizer")) {
    std::smatch match;
    if (std::regex_match(message, match, line)) frames.push_back(std::stol(match[2]));
  }
  return frames;
}

TEST_F(ConvertedSynthesisTest, StyleTTS2SpeaksTextInTheVoiceOfReadSpeech) {
  ASSERT_TRUE(fs::is_regular_file(kReadSpeech))
      << "no read speech at " << kReadSpeech << ": run scripts/install-deps.sh";
  // The converted models beside a front end of their own (its lexicon and the copying
  // grapheme-to-phoneme pair).
  const testing_support::TemporaryDirectory root;
  fs::create_directory_symlink(convertedModels() / "styletts2", root.path() / "styletts2");
  testing::writeStyleTTS2FrontEnd(root.path());
  StyleTTS2Manager manager(root.path(), platform::ComputeUnits::cpuOnly);
  manager.initialize();
  ASSERT_TRUE(manager.isAvailable());

  testing_support::LogCapture log;
  const std::vector<float> samples =
      manager.synthesize("Hello world, the quick fox.", kReadSpeech, 0.3f, 0.7f, 7);
  const std::vector<long> frames = loggedFrames(log);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(samples.size(), kSamplesPerFrame * static_cast<std::size_t>(frames[0]) - 50);
  EXPECT_TRUE(allFinite(samples));
  EXPECT_LE(*std::max_element(samples.begin(), samples.end()), 1.0f);  // the vocoder ends in tanh
  EXPECT_GE(*std::min_element(samples.begin(), samples.end()), -1.0f);

  const auto wav = AudioWAV::data(samples, 24000.0, false);
  EXPECT_EQ(wav.size(), 44 + 2 * samples.size());
}

}  // namespace
}  // namespace rivulet
