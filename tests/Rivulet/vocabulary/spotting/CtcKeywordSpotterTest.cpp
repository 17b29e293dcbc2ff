/*
 * Runs the CTC keyword spotter on synthetic speech whose words start at known frames and compares
 * the detections with those frames. With the tiny model set, audio goes through the models to a
 * table of log-probabilities, in which the token ids of a term are then searched. The test of
 * skipped terms computes that table once and searches it again for each combination of ids and
 * threshold. The error test puts fakes in place of both models, to reach the failures for
 * malformed answers and the rank-4 output layout.
 */
#include <gtest/gtest.h>

#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/vocabulary/spotting/CtcKeywordSpotter.hpp"
#include "tests/Rivulet/support/CtcTestModels.hpp"
#include "tests/support/ml/FakeModel.hpp"

namespace rivulet {
namespace {

using testing::ctcLetterIds;
using testing::CtcSpeech;

// The constructor takes the recognizer's ids before the CTC ids, the reverse of this helper's
// parameters. Both have the same type, so swapping them would still compile.
CustomVocabularyTerm term(const std::string& text, std::optional<std::vector<std::int64_t>> ctcIds,
                          std::optional<std::vector<std::int64_t>> tokenIds = std::nullopt) {
  return CustomVocabularyTerm(text, std::nullopt, std::nullopt, std::move(tokenIds), std::move(ctcIds));
}

CustomVocabularyContext vocabularyOf(std::vector<CustomVocabularyTerm> terms) {
  auto context = CustomVocabularyContext::withDefaults(std::move(terms));
  // Set here so that skipping the two-character "ke" does not hang on the default length.
  context.minTermLength = 3;
  return context;
}

class CtcKeywordSpotterTest : public ::testing::Test {
 protected:
  CtcKeywordSpotter spotter() const {
    auto models = std::make_shared<const CtcModels>(
        CtcModels::loadDirect(testing::tinyCtcSet(), CtcModelVariant::ctc110m));
    // The pointer is copied, not moved: arguments are evaluated in no fixed order, so a move could
    // empty it before blankId() is read.
    return CtcKeywordSpotter(models, models->blankId());
  }
};

// The thresholds below are strict (-1 relaxed by one per token beyond three): the default
// -15 also accepts a letter word with two of its letters read wrong.
TEST_F(CtcKeywordSpotterTest, ShortAudioIsOneTrimmedWindowWithItsTermsFound) {
  CtcSpeech speech;
  speech.pause(10);
  const std::int64_t kestrel = speech.say("kestrel");
  speech.pause(5);
  const std::int64_t wren = speech.say("wren");
  speech.pause(10);
  // Owl is never spoken. Its four tokens include an o costing about -20, so it scores at best -20
  // / 4 = -5, under its relaxed limit of -1 - 1 = -2.
  const auto result = spotter().spotKeywordsWithLogProbs(
      speech.samples(),
      vocabularyOf({term("Kestrel", ctcLetterIds("kestrel")), term("Owl", ctcLetterIds("owl")),
                    term("Wren", ctcLetterIds("wren"))}),
      -1.0f);
  EXPECT_EQ(result.totalFrames, speech.frames());
  EXPECT_NEAR(result.frameDuration, 0.1, 1e-12);
  ASSERT_EQ(result.detections.size(), 2u);
  EXPECT_EQ(result.detections[0].term.text, "Kestrel");
  EXPECT_EQ(result.detections[0].startFrame, kestrel);
  // The end frame is exclusive: eight tokens on one frame each, the word's seven letters and the
  // id ahead of them.
  EXPECT_EQ(result.detections[0].endFrame, kestrel + 8);
  EXPECT_NEAR(result.detections[0].startTime, static_cast<double>(kestrel) * 0.1, 1e-9);
  EXPECT_EQ(result.detections[0].totalFrames, speech.frames());
  EXPECT_GT(result.detections[0].score, -0.01f);
  EXPECT_EQ(result.detections[1].term.text, "Wren");
  EXPECT_EQ(result.detections[1].startFrame, wren);
}

TEST_F(CtcKeywordSpotterTest, LongAudioRunsOverlappingWindowsAndKeepsTimes) {
  // 25 s: windows [0, 15 s) and [13 s, 25 s); one word before the overlap, one inside it,
  // one in the second window only.
  CtcSpeech speech;
  speech.pause(20);
  const std::int64_t early = speech.say("kestrel");
  // Padding by the difference puts the next word on an exact frame whatever the length of the one
  // before. At 0.1 s a frame the windows share frames 130 to 149, so a word starting at 135 lies
  // in both.
  speech.pause(135 - speech.frames());
  const std::int64_t overlapping = speech.say("heron");
  speech.pause(200 - speech.frames());
  const std::int64_t late = speech.say("wren");
  speech.pause(250 - speech.frames());
  const auto result = spotter().spotKeywordsWithLogProbs(
      speech.samples(),
      vocabularyOf({term("Kestrel", ctcLetterIds("kestrel")), term("Heron", ctcLetterIds("heron")),
                    term("Wren", ctcLetterIds("wren"))}),
      -1.0f);
  // 150 frames of the first window, then the second's 120 less the 20 it shares.
  EXPECT_EQ(result.totalFrames, 250);
  // Heron is heard by both windows and must still come out once.
  ASSERT_EQ(result.detections.size(), 3u);
  EXPECT_EQ(result.detections[0].startFrame, early);
  EXPECT_EQ(result.detections[1].startFrame, overlapping);
  // Frame 200 is only frame 70 of the second window, so this fails if the window's offset of 130
  // is not added.
  EXPECT_EQ(result.detections[2].startFrame, late);
  EXPECT_NEAR(result.detections[2].startTime, static_cast<double>(late) * result.frameDuration, 1e-9);
}

TEST_F(CtcKeywordSpotterTest, TermsAreSkippedWhenTooShortOrWithoutIdsAndThresholdsGrowWithLength) {
  CtcSpeech speech;
  speech.pause(5);
  speech.say("kestrel");
  speech.pause(5);
  const CtcKeywordSpotter spot = spotter();
  // An empty vocabulary still yields the table, which the cases below search without running the
  // models again.
  const auto logProbs =
      spot.spotKeywordsWithLogProbs(speech.samples(), vocabularyOf({}), std::nullopt).logProbs;
  // With an empty table the cases that expect no detection would pass without testing anything.
  ASSERT_FALSE(logProbs.empty());
  struct Case {
    const char* name;
    CustomVocabularyTerm term;
    std::optional<float> minScore;
    std::size_t found;
  };
  // "kestrel" (8 tokens) with two letters read wrong, about -20 each: a score near -5, which
  // -3 relaxed by one per token beyond three (-8) accepts and 2 (-3) refuses.
  std::vector<std::int64_t> misread = ctcLetterIds("kestrel");
  // Index 0 is the id ahead of the letters, so index 1 of "z" is the letter itself, and 3 and 5
  // are the s and the r of "kestrel". Two misses at about -20 over eight tokens give -40 / 8 = -5.
  misread[3] = misread[5] = ctcLetterIds("z")[1];
  // An id list that is present but empty counts as given and the term is skipped; only nullopt
  // falls back to the recognizer's ids.
  const std::vector<Case> cases{
      {"two characters are too short", term("ke", ctcLetterIds("ke")), std::nullopt, 0},
      {"no ids", term("kestrel", std::nullopt), std::nullopt, 0},
      {"empty CTC ids are not replaced by the others",
       term("kestrel", std::vector<std::int64_t>{}, ctcLetterIds("kestrel")), std::nullopt, 0},
      {"CTC ids before the others", term("kestrel", ctcLetterIds("kestrel"), ctcLetterIds("wren")),
       std::nullopt, 1},
      {"the recognizer's ids when there are no CTC ids",
       term("kestrel", std::nullopt, ctcLetterIds("kestrel")), std::nullopt, 1},
      {"a misreading above -3 relaxed to -8", term("kestrel", misread), -3.0f, 1},
      {"a misreading below 2 relaxed to -3", term("kestrel", misread), 2.0f, 0},
  };
  // Only the number of detections is compared, so the frame duration of 0.08 need not match the
  // table's 0.1.
  for (const Case& c : cases)
    EXPECT_EQ(spot.spotKeywordsFromLogProbs(logProbs, 0.08, vocabularyOf({c.term}), c.minScore).size(),
              c.found)
        << c.name;
  // The term is one that the speech above contains, so the empty result comes from the missing
  // audio. No audio is not an error: the table is empty and the duration 0.
  const auto none = spot.spotKeywordsWithLogProbs(
      {}, vocabularyOf({term("kestrel", ctcLetterIds("kestrel"))}), std::nullopt);
  EXPECT_TRUE(none.logProbs.empty());
  EXPECT_EQ(none.frameDuration, 0);
}

TEST(CtcKeywordSpotterErrorsTest, ModelAnswersOfTheWrongFormAreProcessingErrors) {
  const auto description = platform::ModelDescription{};
  const auto melAnswer = [](bool withMel) {
    // Captured by value, since the returned function is called by the fake model after this
    // factory has returned.
    return [withMel](const platform::FeatureProvider&, testing_support::FakeModelState*) {
      platform::FeatureDictionary out;
      if (withMel)
        out.emplace("melspectrogram_features",
                    platform::MultiArray({1, 1, 10}, platform::MultiArrayDataType::float32));
      return out;
    };
  };
  const auto encoderAnswer = [](std::vector<std::int64_t> shape, const char* name) {
    return [shape, name](const platform::FeatureProvider&, testing_support::FakeModelState*) {
      platform::FeatureDictionary out;
      // A null name leaves the dictionary empty, which stands for an encoder without any CTC
      // output.
      if (name) out.emplace(name, platform::MultiArray(shape, platform::MultiArrayDataType::float32));
      return out;
    };
  };
  struct Case {
    bool withMel;
    std::vector<std::int64_t> shape;
    const char* output;
    std::string message;
  };
  // Each row gets one stage further than the row before: no mel features, then no encoder output,
  // then an output of rank 2. The shape in the second row goes unused because its output has no
  // name.
  const std::vector<Case> cases{
      {false, {}, nullptr, "Missing melspectrogram_features from CTC MelSpectrogram model"},
      {true,
       {1, 4, 5},
       nullptr,
       "Missing CTC head output from encoder model (expected ctc_head_raw_output or ctc_head_output)"},
      {true, {4, 5}, "ctc_head_raw_output", "Unexpected CTC output rank: [4, 5]"},
  };
  for (const Case& c : cases) {
    auto models = std::make_shared<const CtcModels>(
        CtcModels{std::make_shared<testing_support::FakeModel>(description, melAnswer(c.withMel)),
                  std::make_shared<testing_support::FakeModel>(description, encoderAnswer(c.shape, c.output)),
                  CtcModels::defaultConfiguration(),
                  {{0, "a"}},
                  CtcModelVariant::ctc110m,
                  {}});
    const CtcKeywordSpotter spotter(models, 1);
    try {
      // The audio must not be empty, or the spotter could return its empty result without asking
      // the models.
      spotter.spotKeywordsWithLogProbs(std::vector<float>(1000, 0.0f),
                                       CustomVocabularyContext::withDefaults(), std::nullopt);
      // Records a failure without throwing, so the handler below sees only what the spotter threw.
      ADD_FAILURE() << c.message;
    } catch (const ASRError& error) {
      EXPECT_EQ(std::string(error.what()), "ASR processing failed: " + c.message);
    }
  }
  // The rank-4 [1, V, 1, T] layout is read frame by frame.
  auto rank4 = std::make_shared<const CtcModels>(
      CtcModels{std::make_shared<testing_support::FakeModel>(description, melAnswer(true)),
                std::make_shared<testing_support::FakeModel>(
                    description,
                    [](const platform::FeatureProvider&, testing_support::FakeModelState*) {
                      // Two classes and three frames: the sizes differ, so swapped axes would show
                      // in the table's row count.
                      platform::MultiArray logits({1, 2, 1, 3}, platform::MultiArrayDataType::float32);
                      logits.fill(0);
                      // Raises class 1 on frame 2 alone. The other frames keep equal logits, so
                      // their two classes must come out equally likely.
                      logits.setValue({0, 1, 0, 2}, 5.0);
                      return platform::FeatureDictionary{{"ctc_head_output", logits}};
                    }),
                CtcModels::defaultConfiguration(),
                {{0, "a"}},
                CtcModelVariant::ctc110m,
                {}});
  // A full window of 240000 samples, so that trimming to the real audio keeps all three frames.
  const auto table =
      CtcKeywordSpotter(rank4, 1).computeWithStagedModels(std::vector<float>(240000, 0.0f)).logProbs;
  ASSERT_EQ(table.size(), 3u);
  EXPECT_GT(table[2][1], table[2][0]);
  EXPECT_FLOAT_EQ(table[0][0], table[0][1]);
}

}  // namespace
}  // namespace rivulet
