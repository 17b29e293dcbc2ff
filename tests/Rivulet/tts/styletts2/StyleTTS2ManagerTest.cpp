/*
 * Drives StyleTTS2Manager from text and a reference clip to samples, and checks the errors it
 * reports when files, input or state are wrong. The first fixture puts the hub offline and points
 * the cache at an empty folder; its tests run a tiny model set copied into a temporary folder. The
 * second fixture adds scripted models that record their calls, so a test can compare the ids and
 * noise that reached a model with what the cleaner and chunker give. Its manager is created and
 * initialized on first use, so files on disk must be changed before that.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "Rivulet/audio/AudioWAV.hpp"
#include "Rivulet/hub/ModelHub.hpp"
#include "Rivulet/models/ModelNamesSynthesis.hpp"
#include "Rivulet/tts/common/PhonemeChunker.hpp"
#include "Rivulet/tts/common/StyleTTS2Error.hpp"
#include "Rivulet/tts/styletts2/StyleTTS2Manager.hpp"
#include "Rivulet/tts/styletts2/StyleTTS2TextCleaner.hpp"
#include "platform/core/Unicode.hpp"
#include "tests/Rivulet/tts/styletts2/support/ScriptedStyleTTS2.hpp"
#include "tests/Rivulet/tts/styletts2/support/StyleTTS2TestModels.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/ScopedEnvironment.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace rivulet {
namespace {

using platform::ComputeUnits;
namespace Names = ModelNames::StyleTTS2;

// The tiny set answers a piece of N ids with 900 N - 50 samples.
std::size_t samplesFor(std::string_view phonemes) {
  // Encoding with true puts a 0 in front of the symbols' ids, and that 0 counts in N: two symbols
  // make 3 ids and so 900 * 3 - 50 = 2650 samples.
  return 900 * StyleTTS2TextCleaner::encode(phonemes, true).size() - 50;
}

// Nothing of the test may reach the network, and the default cache is an empty folder of its own.
class StyleTTS2ManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    environment.set("XDG_CACHE_HOME", defaultCache.path().string());
    ModelHub::setOfflineMode(true);
    // The length matters to later checks: at 300 samples a frame, 12000 samples give a reference
    // mel of 41 frames.
    testing::writeReferenceClip(clip, 12000);
  }
  // Offline mode is a static switch on ModelHub, so it outlives the fixture and would leak into
  // later tests of the same process. GoogleTest calls TearDown even after a fatal assertion in the
  // test body.
  void TearDown() override { ModelHub::setOfflineMode(false); }

  // Runs the call and hands back a copy of its error, so that a test can check kind, message and
  // token count together. An exception of another type is not caught here and fails the test by
  // itself.
  StyleTTS2Error failureOf(const std::function<void()>& call) {
    try {
      call();
    } catch (const StyleTTS2Error& error) {
      return error;
    }
    // ADD_FAILURE records the failure but does not leave the function, so a placeholder error is
    // still returned; the test has failed by then, whatever is compared afterwards.
    ADD_FAILURE() << "no error";
    return StyleTTS2Error::textTooLong(0, 0);
  }

  // Declaration order counts from here on: clip is built from folder in its initializer, so folder
  // has to stay above it.
  testing_support::ScopedEnvironment environment;
  testing_support::TemporaryDirectory defaultCache;
  testing_support::TemporaryDirectory folder;
  std::filesystem::path clip = folder / "reference.wav";
};

TEST_F(StyleTTS2ManagerTest, SpeaksTextIntoAWavFileFromAFolderOfItsOwn) {
  testing_support::TemporaryDirectory models;
  testing::copyStyleTTS2TinySet(models.path());
  StyleTTS2Manager manager(models.path(), ComputeUnits::cpuOnly);
  EXPECT_FALSE(manager.isAvailable());
  manager.initialize();
  ASSERT_TRUE(manager.isAvailable());

  // "cab" is in no lexicon: the folder's own grapheme-to-phoneme model says it.
  const auto samples = manager.synthesize("Hello world, cab.", clip, 0.3f, 0.7f, 1);
  // The expected size comes from the phonemes, so a word that was dropped or phonemized to another
  // length shows up as a different sample count.
  EXPECT_EQ(samples.size(), samplesFor("həloʊ wɜɹld , kæb ."));
  EXPECT_LE(*std::max_element(samples.begin(), samples.end()), 0.5f);
  EXPECT_GE(*std::min_element(samples.begin(), samples.end()), -0.5f);
  // The upper and lower bounds alone would pass for silence; this line demands an audible peak.
  EXPECT_GT(*std::max_element(samples.begin(), samples.end()), 0.1f);
  // Same text, clip and seed on the same manager: the samples must match exactly, so no state of
  // the first call may leak into the second.
  EXPECT_EQ(manager.synthesize("Hello world, cab.", clip, 0.3f, 0.7f, 1), samples);

  const auto wav = AudioWAV::data(samples, 24000.0, false);
  const auto file = folder / "spoken.wav";
  // The stream is a temporary, closed at the end of this statement; the size read below therefore
  // counts flushed bytes.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(wav.data()), wav.size());
  // A 44-byte WAV header, then two bytes for each sample of the single channel.
  EXPECT_EQ(std::filesystem::file_size(file), 44 + 2 * samples.size());
  // Nothing was fetched into, or read from, the default cache.
  EXPECT_FALSE(std::filesystem::exists(defaultCache / "rivulet" / "Models" / "kokoro"));
}

// Offline, the front-end files that are missing fail initialize with an error of the
// package that names them, their folder and the repository they come from.
TEST_F(StyleTTS2ManagerTest, MissingFrontEndFilesAreNamedWithWhereTheyComeFrom) {
  struct Case {
    std::vector<std::string> removed;  // from the set's "kokoro" folder
    std::string start;                 // of the message, before the folder
    std::string origin;                // after the folder, before the cause
  };
  // The expected message is put together as start, folder, origin. The folder differs from case to
  // case because each one gets its own temporary directory.
  const std::string hub = " and could not be fetched from the model hub's RivuletLabs/kokoro-82m-coreml";
  const std::string g2p = hub + " (its g2p-only files): ";
  const std::string assets = "StyleTTS2 download failed: kokoro G2P assets: ";
  // In the fourth case the lexicon is gone too, yet the expected message names just the three G2P
  // files: they are reported before the lexicon is. Their names come in byte order, capitals
  // first, and not in the order of removal.
  const std::vector<Case> cases = {
      {{"g2p_vocab.json"}, assets + "G2P file g2p_vocab.json is missing from ", g2p},
      {{"G2PEncoder.mlmodelc"}, assets + "G2P file G2PEncoder.mlmodelc is missing from ", g2p},
      {{"G2PDecoder.mlmodelc"}, assets + "G2P file G2PDecoder.mlmodelc is missing from ", g2p},
      {{"g2p_vocab.json", "G2PEncoder.mlmodelc", "G2PDecoder.mlmodelc", "us_lexicon_cache.json"},
       assets + "G2P files G2PDecoder.mlmodelc, G2PEncoder.mlmodelc, g2p_vocab.json are missing from ",
       g2p},
      {{"us_lexicon_cache.json"},
       "StyleTTS2 download failed: us_lexicon_cache.json is missing from ",
       hub + ": "},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.start);
    // A fresh copy for each case keeps one case's removals from showing up in the next one's
    // message.
    testing_support::TemporaryDirectory models;
    testing::copyStyleTTS2TinySet(models.path());
    // remove_all deletes plain files and whole directories alike, so the same line serves the JSON
    // files and the .mlmodelc entries.
    for (const auto& file : entry.removed) std::filesystem::remove_all(models / "kokoro" / file);
    StyleTTS2Manager manager(models.path(), ComputeUnits::cpuOnly);
    try {
      manager.initialize();
      ADD_FAILURE() << "no error";
    } catch (const StyleTTS2Error& error) {
      EXPECT_EQ(error.kind(), StyleTTS2Error::Kind::downloadFailed);
      const std::string prefix = entry.start + (models / "kokoro").string() + entry.origin;
      // rfind with position 0 can match only at the start, so this is a prefix test. The cause
      // that follows the prefix is left open.
      EXPECT_EQ(std::string(error.what()).rfind(prefix, 0), 0u) << error.what();
    }
    // A failed initialize must not leave the manager looking ready.
    EXPECT_FALSE(manager.isAvailable());
  }
}

// Fixture whose manager loads scripted models through an injected loader, while the front-end
// files are real ones written under the same root. The scripted set records the inputs of each
// run, which the tests read back.
class ScriptedManagerTest : public StyleTTS2ManagerTest {
 protected:
  void SetUp() override {
    // GoogleTest calls only the most derived SetUp; without this line the clip, the cache folder
    // and offline mode would not be set up.
    StyleTTS2ManagerTest::SetUp();
    testing::writeStyleTTS2FrontEnd(models.root());
  }
  // Creates and initializes the manager on the first call and returns that same object afterwards.
  // A test that wants a damaged file must write it before the first call, and one that has called
  // cleanup() gets the cleaned-up manager back, not a new one.
  StyleTTS2Manager& manager() {
    if (!manager_) {
      manager_ = std::make_unique<StyleTTS2Manager>(models.root(), ComputeUnits::all,
                                                    StyleTTS2Manager::Options{.loader = models.loader()});
      manager_->initialize();
    }
    return *manager_;
  }
  // One entry for each run of the text encoder, in call order, which makes it one entry for each
  // spoken piece. The ids are converted to float so that they compare directly with literal float
  // vectors.
  std::vector<std::vector<float>> textEncoderTokens() const {
    std::vector<std::vector<float>> pieces;
    for (const auto& call : models.callsOf(std::string(Names::textEncoderFile))) {
      const auto& tokens = call.inputs.at("tokens");
      std::vector<float> ids;
      for (std::int64_t i = 0; i < tokens.count(); ++i) ids.push_back(static_cast<float>(tokens.value(i)));
      pieces.push_back(ids);
    }
    return pieces;
  }

  testing::ScriptedStyleTTS2 models;
  // Declared after models, so it is destroyed first, while the scripted set behind its loader
  // still exists.
  std::unique_ptr<StyleTTS2Manager> manager_;
};

TEST_F(ScriptedManagerTest, ALongTextIsSpokenPieceByPieceWithOneSeed) {
  std::string text, phonemes;
  // Thirty phrases of 13 symbols joined by 29 spaces make 30 * 13 + 29 = 419 symbols, more than
  // the 255 a piece may hold, so the text has to be split.
  for (int i = 0; i < 30; ++i) {
    text += "hello world, ";
    phonemes += std::string(i ? " " : "") + "həloʊ wɜɹld ,";
  }
  // The limit is 255 and not 256 because encoding adds the leading 0: 255 symbols become 256 ids,
  // which just fit the largest bucket.
  const auto pieces = PhonemeChunker::chunk(phonemes, 255);
  ASSERT_GE(pieces.size(), 2u);
  const auto samples = manager().synthesize(text, clip, 0.3f, 0.7f, 5);

  const auto calls = textEncoderTokens();
  ASSERT_EQ(calls.size(), pieces.size());
  std::size_t expected = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const auto ids = StyleTTS2TextCleaner::encode(pieces[i], true);
    EXPECT_EQ(calls[i], std::vector<float>(ids.begin(), ids.end()));
    EXPECT_LE(platform::unicode::graphemeClusters(pieces[i]).size(), 255u);
    expected += 300 * ids.size() - 50;  // one frame a token in the scripted set
  }
  EXPECT_EQ(samples.size(), expected);
  // Every piece's sampler, bucketed or not, draws the same noise.
  std::vector<std::vector<float>> noises;
  // Calls are picked by input name and not by file, since the length of a piece decides which
  // sampler file runs.
  for (const auto& call : models.calls())
    if (call.inputs.contains("noise_init")) {
      const auto& noise = call.inputs.at("noise_init");
      std::vector<float> values;
      for (std::int64_t i = 0; i < noise.count(); ++i) values.push_back(static_cast<float>(noise.value(i)));
      noises.push_back(values);
    }
  ASSERT_EQ(noises.size(), pieces.size());
  // The noise starts again from the seed for each piece; one generator carried through the text
  // would give the later pieces other values.
  for (const auto& noise : noises) EXPECT_EQ(noise, noises.front());
}

TEST_F(ScriptedManagerTest, AShortTextIsOnePieceAndBlankTextRunsNoModel) {
  manager().synthesize("Hello world.", clip, 0.3f, 0.7f, 5);
  const auto ids = StyleTTS2TextCleaner::encode("həloʊ wɜɹld .", true);
  EXPECT_EQ(textEncoderTokens(),
            (std::vector<std::vector<float>>{std::vector<float>(ids.begin(), ids.end())}));

  // The total over all models is compared, so a run of any stage for blank text would be noticed.
  const auto before = models.calls().size();
  // A missing clip shows the reference is not even read.
  EXPECT_TRUE(manager().synthesize(" \n\t", folder / "absent.wav", 0.3f, 0.7f, 5).empty());
  EXPECT_TRUE(manager().synthesize("", folder / "absent.wav", 0.3f, 0.7f, 5).empty());
  EXPECT_EQ(models.calls().size(), before);
}

TEST_F(ScriptedManagerTest, PhonemesAndIdsSkipThePhonemizerAndAreNotCut) {
  // Phonemes still pass through the cleaner, which adds the leading 0. Ids given directly reach
  // the encoder as they are: {4, 5} gets no 0 in front.
  manager().synthesizeIpa("ðə", clip, 0.3f, 0.7f, 1);
  EXPECT_EQ(textEncoderTokens().back(), (std::vector<float>{0, 81, 83}));
  manager().synthesizeTokens({4, 5}, clip, 0.3f, 0.7f, 1);
  EXPECT_EQ(textEncoderTokens().back(), (std::vector<float>{4, 5}));
  const auto mel = manager().referenceMel(clip);
  EXPECT_EQ(mel.frames, 12000 / 300 + 1);
  // A mel computed once can be passed back in place of the clip; the reference encoder then
  // receives it as 80 bands by 41 frames.
  manager().synthesizeTokens({6}, mel.mel, mel.frames, 0.3f, 0.7f, 1);
  EXPECT_EQ(models.callsOf(std::string(Names::refEncoderFile)).back().inputs.at("mel").shape(),
            (std::vector<std::int64_t>{1, 1, 80, 41}));

  // Direct phonemes are not chunked: 300 symbols plus the leading 0 are 301 ids, beyond the
  // largest bucket of 256, so the call fails where synthesize() would have split the text.
  const auto error = failureOf([&] { manager().synthesizeIpa(std::string(300, 'a'), clip, 0.3f, 0.7f, 1); });
  EXPECT_EQ(error.kind(), StyleTTS2Error::Kind::noBucketAvailable);
  EXPECT_EQ(error.tokenCount(), 301);
}

TEST_F(ScriptedManagerTest, AnUnreadableReferenceIsRefusedByName) {
  std::ofstream(folder / "noise.wav") << "not audio";
  const auto error = failureOf([&] { manager().synthesize("hello", folder / "noise.wav", 0.3f, 0.7f, 1); });
  EXPECT_EQ(error.kind(), StyleTTS2Error::Kind::unsupportedReferenceAudio);
  EXPECT_EQ(std::string(error.what()).rfind("StyleTTS2 reference audio could not be loaded: ", 0), 0u);
}

TEST_F(ScriptedManagerTest, AnUnreadableLexiconLeavesTheModelToPhonemize) {
  std::ofstream(models.root() / "kokoro" / "us_lexicon_cache.json") << "{ not json";
  // The capture has to exist before manager() is first called, because the warning is logged
  // during initialize.
  testing_support::LogCapture log;
  manager();
  const auto warnings = log.messages("StyleTTS2Manager");
  // Only the two ends of the line are compared; the text in the brackets is the cause and may
  // vary.
  EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [](const std::string& line) {
    return line.starts_with("Lexicon cache load failed (") &&
           line.ends_with("); falling back to G2P-only path");
  }));
  manager().synthesize("cab", clip, 0.3f, 0.7f, 1);
  const auto ids = StyleTTS2TextCleaner::encode("kæb", true);
  EXPECT_EQ(textEncoderTokens().back(), std::vector<float>(ids.begin(), ids.end()));
}

TEST_F(ScriptedManagerTest, NothingSpeaksBeforeInitializeOrAfterCleanup) {
  // A manager of its own is needed here, since manager() initializes the one it returns.
  StyleTTS2Manager idle(models.root(), ComputeUnits::all,
                        StyleTTS2Manager::Options{.loader = models.loader()});
  const auto error = failureOf([&] { idle.synthesize("hello", clip, 0.3f, 0.7f, 1); });
  EXPECT_EQ(error.kind(), StyleTTS2Error::Kind::notInitialized);
  EXPECT_STREQ(error.what(), "StyleTTS2 manager has not been initialized. Call initialize() first.");
  EXPECT_EQ(failureOf([&] { idle.referenceMel(clip); }).kind(), StyleTTS2Error::Kind::notInitialized);

  manager().cleanup();
  // manager() finds its pointer still set and does not initialize again, so this really looks at
  // the state after cleanup.
  EXPECT_FALSE(manager().isAvailable());
  EXPECT_EQ(failureOf([&] { manager().synthesizeIpa("ə", clip, 0.3f, 0.7f, 1); }).kind(),
            StyleTTS2Error::Kind::notInitialized);
  manager().initialize();  // offline: the cached files are enough
  EXPECT_FALSE(manager().synthesizeIpa("ə", clip, 0.3f, 0.7f, 1).empty());
}

}  // namespace
}  // namespace rivulet
