/*
 * Runs VocabularyBoostingSession against synthetic speech that a tiny CTC model set can decode. A
 * recording pairs audio samples with word timings such as a recognizer would report, one word
 * misspelled on purpose, and the session has to correct the transcript from both. One set, loaded
 * once for the suite, serves the tests that need real detection, while scripted or altered copies
 * serve those where the model must stay idle, fail or lack its tokenizer. The last test needs no
 * model and reads the session's configuration from environment variables.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "Rivulet/vocabulary/spotting/CtcModelFolderStore.hpp"
#include "Rivulet/vocabulary/spotting/CtcTokenizerError.hpp"
#include "Rivulet/vocabulary/spotting/VocabularyBoostingSession.hpp"
#include "tests/Rivulet/support/CtcTestModels.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/ScopedEnvironment.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/ml/FakeModel.hpp"

namespace rivulet {
namespace {

using testing::ctcLetterIds;
using testing::CtcSpeech;

constexpr double kFrame = 0.1;  // seconds per frame of the tiny set

// Each term arrives with its token ids already filled in, as loadWithCtcTokens leaves them; its
// three optional settings stay empty.
CustomVocabularyContext vocabularyOf(const std::vector<std::string>& texts) {
  std::vector<CustomVocabularyTerm> terms;
  for (const std::string& text : texts)
    terms.emplace_back(text, std::nullopt, std::nullopt, std::nullopt, ctcLetterIds(text));
  return CustomVocabularyContext::withDefaults(std::move(terms));
}

// Turns frame positions into seconds: first frame 5 with 4 frames gives 0.5 to 0.9. The leading
// character is the SentencePiece mark for the start of a word.
TokenTiming word(const std::string& text, std::int64_t firstFrame, std::int64_t frames) {
  return {"\u2581" + text, 0, static_cast<double>(firstFrame) * kFrame,
          static_cast<double>(firstFrame + frames) * kFrame, 0.9f};
}

// "the kestrel flew" spoken to the keyword model; the recognizer heard "kestral".
struct Recording {
  std::vector<float> samples;
  std::vector<TokenTiming> timings;
};

// Each say() result serves as the first frame of its word, so words and pauses must be added in
// spoken order. The lengths are one frame more than the word has letters: 4 for "the", 8 for
// "kestral", 5 for "flew". Only the timing carries the misspelling; the audio spells the term
// correctly.
Recording kestrelRecording() {
  CtcSpeech speech;
  speech.pause(5);
  const std::int64_t the = speech.say("the");
  speech.pause(3);
  const std::int64_t kestrel = speech.say("kestrel");
  speech.pause(3);
  const std::int64_t flew = speech.say("flew");
  speech.pause(5);
  return {speech.samples(), {word("the", the, 4), word("kestral", kestrel, 8), word("flew", flew, 5)}};
}

class VocabularyBoostingSessionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The set is const and shared by the tests; one that needs a variation copies the struct and
    // changes the copy.
    models_ = new std::shared_ptr<const CtcModels>(std::make_shared<const CtcModels>(
        CtcModels::loadDirect(testing::tinyCtcSet(), CtcModelVariant::ctc110m)));
  }
  // Drops only the suite's own reference; the set itself goes with the last shared_ptr to it.
  static void TearDownTestSuite() { delete models_; }

  static std::shared_ptr<const CtcModels>* models_;
};
std::shared_ptr<const CtcModels>* VocabularyBoostingSessionTest::models_ = nullptr;

TEST_F(VocabularyBoostingSessionTest, AMisrecognizedTermIsReplacedWhenTheKeywordModelHeardIt) {
  const Recording recording = kestrelRecording();
  // "Heron" is never spoken. It must count in termCount() yet appear in neither the detected nor
  // the applied terms below.
  const auto session = VocabularyBoostingSession::create(vocabularyOf({"Kestrel", "Heron"}), *models_);
  // Has to exist before rescore() runs, or the line it logs would be missed.
  testing_support::LogCapture logs;
  const auto output = session->rescore("the kestral flew", recording.timings, recording.samples);
  ASSERT_TRUE(output);
  EXPECT_EQ(output->text, "the Kestrel flew");
  EXPECT_TRUE(output->wasModified);
  const auto lines = logs.messages("VocabBoosting");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Vocabulary rescoring applied 1 replacement(s)"),
            lines.end());

  // The same session is used a second time, now through the call that also reports which terms
  // were detected and applied.
  const auto rescoring = session->rescoreTranscript("the kestral flew", recording.timings, recording.samples);
  ASSERT_TRUE(rescoring);
  EXPECT_EQ(rescoring->text, "the Kestrel flew");
  EXPECT_EQ(rescoring->appliedTerms, std::vector<std::string>{"Kestrel"});
  EXPECT_EQ(rescoring->detectedTerms, std::vector<std::string>{"Kestrel"});
  EXPECT_EQ(session->termCount(), 2);
}

TEST_F(VocabularyBoostingSessionTest, AUsersVocabularyFileAndAConvertedSetInTheModelsFolderTurnBoostingOn) {
  testing_support::TemporaryDirectory data;
  testing_support::ScopedEnvironment environment;
  // Must come before the folder is asked for, because the default cache directory is derived from
  // this variable.
  environment.set("XDG_DATA_HOME", data.path().string());
  const auto folder = CtcModels::defaultCacheDirectory(CtcModelVariant::ctc110m);
  ASSERT_EQ(folder, data.path() / "Rivulet" / "Models" / "parakeet-ctc-110m-coreml");
  testing::writeTinyCtcSet(folder);
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before it is loaded. The "#" line must not become a term, which is why two terms are expected.
  std::ofstream(data.path() / "terms.txt") << "# birds\nKestrel\nHeron\n";

  CtcModelFolderStore store;
  const CtcVocabulary loaded =
      CustomVocabularyContext::loadWithCtcTokens(data.path() / "terms.txt", CtcModelVariant::ctc110m, store);
  ASSERT_EQ(loaded.vocab.terms.size(), 2u);
  // The term keeps its capital letter, but its ids are those of the lower-case spelling.
  EXPECT_EQ(loaded.vocab.terms[0].ctcTokenIds, ctcLetterIds("kestrel"));
  const auto session = VocabularyBoostingSession::create(loaded.vocab, loaded.models);
  const Recording recording = kestrelRecording();
  const auto output = session->rescore("the kestral flew", recording.timings, recording.samples);
  ASSERT_TRUE(output);
  EXPECT_EQ(output->text, "the Kestrel flew");
}

TEST_F(VocabularyBoostingSessionTest, NothingIsReturnedWhenThereIsNothingToRescoreOrNothingChanges) {
  const Recording recording = kestrelRecording();
  const auto session = VocabularyBoostingSession::create(vocabularyOf({"Kestrel"}), *models_);
  // The recognizer heard the term right: nothing to replace.
  std::vector<TokenTiming> right = recording.timings;
  // The timing now agrees with the audio. It differs from the term "Kestrel" only in case, and
  // that alone must not count as a change.
  right[1].token = "\u2581kestrel";
  EXPECT_FALSE(session->rescore("the kestrel flew", right, recording.samples));
  // No word of the transcript resembles the term.
  EXPECT_FALSE(VocabularyBoostingSession::create(vocabularyOf({"Heron"}), *models_)
                   ->rescore("the kestral flew", recording.timings, recording.samples));

  // No timings or no audio: nothing runs.
  int runs = 0;
  testing_support::TemporaryDirectory folder;
  // Every call of the scripted function raises the counter, so zero at the end shows that both
  // calls returned before reaching the model.
  const auto counted = testing::scriptedCtcModels(folder.path(), [&](const std::vector<float>&) {
    ++runs;
    return std::vector<std::int64_t>{};
  });
  const auto idle = VocabularyBoostingSession::create(vocabularyOf({"Kestrel"}), counted);
  EXPECT_FALSE(idle->rescore("the kestral flew", {}, recording.samples));
  EXPECT_FALSE(idle->rescore("the kestral flew", recording.timings, {}));
  EXPECT_EQ(runs, 0);
}

TEST_F(VocabularyBoostingSessionTest, AFailingKeywordModelLeavesTheTranscriptAndSaysWhy) {
  testing_support::TemporaryDirectory folder;
  // Copying the scripted set gives a non-const object whose encoder can be swapped. The
  // replacement answers with an empty dictionary, so neither expected output name is found.
  auto broken = std::make_shared<CtcModels>(*testing::scriptedCtcModels(folder.path(), {}));
  broken->encoder = std::make_shared<testing_support::FakeModel>(
      platform::ModelDescription{}, [](const platform::FeatureProvider&, testing_support::FakeModelState*) {
        return platform::FeatureDictionary{};
      });
  const auto session = VocabularyBoostingSession::create(vocabularyOf({"Kestrel"}), broken);
  const Recording recording = kestrelRecording();
  testing_support::LogCapture logs;
  // The failure comes back as an empty result plus one log line, not as an exception, so a caller
  // simply keeps its transcript.
  EXPECT_FALSE(session->rescore("the kestral flew", recording.timings, recording.samples));
  const auto lines = logs.messages("VocabBoosting");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0],
            "Vocabulary rescoring failed: ASR processing failed: Missing CTC head output from encoder model "
            "(expected ctc_head_raw_output or ctc_head_output)");
}

TEST_F(VocabularyBoostingSessionTest, TheSimilarityFloorFollowsTheVocabularySize) {
  struct Case {
    std::size_t terms;
    float ownFloor;
    float floor;
  };
  // The result is the larger of the vocabulary's own floor and one that depends on its size. With
  // 150 terms 0.52 rises to 0.60, with 50 to 0.55; with 5 terms 0.7 stands, while 0.3 rises to
  // 0.5.
  for (const Case& c :
       std::vector<Case>{{150, 0.52f, 0.60f}, {50, 0.52f, 0.55f}, {5, 0.7f, 0.7f}, {5, 0.3f, 0.5f}}) {
    std::vector<std::string> texts;
    // Names repeat after 26 terms, so 50 and 150 terms hold the same distinct texts. Their
    // different floors show that entries are counted, duplicates included.
    for (std::size_t k = 0; k < c.terms; ++k)
      texts.push_back("term" + std::string(1, static_cast<char>('a' + k % 26)));
    CustomVocabularyContext vocabulary = vocabularyOf(texts);
    vocabulary.minSimilarity = c.ownFloor;
    const auto session = VocabularyBoostingSession::create(vocabulary, *models_);
    EXPECT_FLOAT_EQ(session->similarityFloor(), c.floor) << c.terms << " terms";
    EXPECT_FLOAT_EQ(session->cbw(), 4.5f);
  }
}

TEST_F(VocabularyBoostingSessionTest, TheTokenizerComesFromTheModelsFolderAndItsLackStopsTheBuild) {
  testing_support::TemporaryDirectory folder;
  // The loaded models stay usable; only the directory changes, to an empty folder where no
  // tokenizer can be found.
  auto elsewhere = std::make_shared<CtcModels>(**models_);
  elsewhere->directory = folder.path();
  try {
    VocabularyBoostingSession::create(vocabularyOf({"Kestrel"}), elsewhere);
    // Without this line the test would pass when create() throws nothing.
    ADD_FAILURE() << "built without a tokenizer";
  } catch (const CtcTokenizerError& error) {
    EXPECT_EQ(error.kind(), CtcTokenizerError::Kind::tokenizerNotFound);
  }
}

TEST(VocabularyBoostingSessionConfigTest, TheUnifiedRecognizersConfigurationReadsThreeVariables) {
  struct Case {
    std::optional<std::string> pivot, exponent, rescue;
    std::int64_t expectedPivot;
    float expectedExponent;
    bool expectedRescue;
  };
  // Unset variables give 1, 2.0 and true, and so do unreadable ones: "2.5" is no whole number, "x"
  // no number, "maybe" no switch. A negative pivot such as -3 is accepted as it is.
  const std::vector<Case> cases{
      {std::nullopt, std::nullopt, std::nullopt, 1, 2.0f, true},
      {"4", "1.5", "off", 4, 1.5f, false},
      {"2.5", "x", "maybe", 1, 2.0f, true},
      {"-3", "3", "YES", -3, 3.0f, true},
  };
  for (const Case& c : cases) {
    testing_support::ScopedEnvironment environment;
    // Every row passes all three, nullopt included, before the configuration is read, so no row
    // depends on the one before.
    environment.set("RIVL_CBW_TAPER_PIVOT", c.pivot)
        .set("RIVL_CBW_TAPER_EXP", c.exponent)
        .set("RIVL_SPOTTER_RESCUE", c.rescue);
    const auto config = VocabularyBoostingSession::itnConfigFromEnvironment();
    EXPECT_EQ(config.shortTermCbwTaperPivot, c.expectedPivot);
    EXPECT_EQ(config.shortTermCbwTaperExponent, c.expectedExponent);
    EXPECT_EQ(config.spotterRescueEnabled, c.expectedRescue);
    // These values must be the same in every row, whatever the three variables say.
    EXPECT_TRUE(config.useAdaptiveThresholds);
    EXPECT_EQ(config.referenceTokenCount, 3);
    EXPECT_EQ(config.spotterRescueMinSimilarity, 0.3f);
    EXPECT_EQ(config.spotterRescueMultiWordMinSimilarity, 0.5f);
  }
}

}  // namespace
}  // namespace rivulet
