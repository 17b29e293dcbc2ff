// The keyword booster over a scripted spotter: which detections count, the order terms
// are tried in, replacement of the most similar run, insertion where a term was heard,
// and the vocabulary's CTC token ids.
#include <gtest/gtest.h>

#include "Rivulet/vocabulary/spotting/CanaryKeywordBooster.hpp"

namespace rivulet {
namespace {

class FixedEncoder : public CtcTokenEncoder {
 public:
  std::vector<std::int64_t> encode(std::string_view, bool) const override { return {4, 2}; }
};

KeywordDetection heard(const char* text, float score, double startTime = 0) {
  KeywordDetection detection{CustomVocabularyTerm(text)};
  detection.score = score;
  detection.startTime = startTime;
  return detection;
}

// Ten seconds of audio; insertion on miss from a score of -5.
CanaryKeywordBooster booster(std::vector<KeywordDetection> detections, bool insertOnMiss = true,
                             std::vector<CustomVocabularyContext>* seen = nullptr) {
  return CanaryKeywordBooster(
      [=](std::span<const float>, const CustomVocabularyContext& vocabulary, float) {
        if (seen) seen->push_back(vocabulary);
        return detections;
      },
      std::make_shared<FixedEncoder>(), -10.0f, 0.6f, 0.97f, insertOnMiss, -5.0f);
}

const std::vector<float> kTenSeconds(160000, 0.0f);
const CustomVocabularyContext kVocabulary = CustomVocabularyContext::withDefaults();

TEST(CanaryKeywordBoosterTest, ReplacesTheMostSimilarRunOrInsertsWhereTheTermWasHeard) {
  const std::string tenWords = "one two three four five six seven eight nine ten";
  const struct {
    std::string transcript;
    std::vector<KeywordDetection> detections;
    bool insertOnMiss;
    std::string text;
    std::vector<std::string> detected;
    std::vector<std::string> applied;
  } cases[] = {
      // Nothing at or above the minimum score: untouched, spaces and all.
      {"we  use it", {heard("Kubernetes", -11)}, true, "we  use it", {}, {}},
      // Spotted but already there in another case: rejoined, not written again.
      {"we  use kubernetes", {heard("Kubernetes", -1)}, true, "we use kubernetes", {"Kubernetes"}, {}},
      {"we use cubernetes daily",
       {heard("Kubernetes", -1)},
       true,
       "we use Kubernetes daily",
       {"Kubernetes"},
       {"Kubernetes"}},
      // The two-word term goes first, whatever the scores.
      {"ask jon snow about the cubernetes",
       {heard("Kubernetes", -1), heard("Jon Snowe", -9)},
       false,
       "ask Jon Snowe about the Kubernetes",
       {"Jon Snowe", "Kubernetes"},
       {"Jon Snowe", "Kubernetes"}},
      // Nothing similar: inserted at the time heard, or left out without insertion.
      {tenWords,
       {heard("Quedra", -1, 5.0)},
       true,
       "one two three four five Quedra six seven eight nine ten",
       {"Quedra"},
       {"Quedra"}},
      {tenWords, {heard("Quedra", -1, 50.0)}, true, (tenWords + " Quedra"), {"Quedra"}, {"Quedra"}},
      {tenWords, {heard("Quedra", -1, -2.0)}, true, ("Quedra " + tenWords), {"Quedra"}, {"Quedra"}},
      {tenWords, {heard("Quedra", -1, 5.0)}, false, tenWords, {"Quedra"}, {}},
      {tenWords, {heard("Quedra", -7, 5.0)}, true, tenWords, {"Quedra"}, {}},  // below the floor
      // Two detections of one term count once: the better one, with its time and spelling.
      {tenWords,
       {heard("Quedra", -9, 0.0), heard("quedra", -1, 10.0)},
       true,
       tenWords + " quedra",
       {"quedra"},
       {"quedra"}},
      // Too similar to replace, yet not there: inserted instead.
      {"abcdefghijklmnopqrstuvwxyzabcdefghiX end",
       {heard("abcdefghijklmnopqrstuvwxyzabcdefghij", -1, 0.0)},
       true,
       "abcdefghijklmnopqrstuvwxyzabcdefghij abcdefghijklmnopqrstuvwxyzabcdefghiX end",
       {"abcdefghijklmnopqrstuvwxyzabcdefghij"},
       {"abcdefghijklmnopqrstuvwxyzabcdefghij"}},
      // No words: nothing to insert into.
      {"", {heard("Quedra", -1, 5.0)}, true, "", {"Quedra"}, {}},
  };
  for (const auto& row : cases) {
    const auto result =
        booster(row.detections, row.insertOnMiss).boost(row.transcript, kTenSeconds, kVocabulary);
    EXPECT_EQ(result.text, row.text) << row.transcript;
    EXPECT_EQ(result.detected, row.detected) << row.transcript;
    EXPECT_EQ(result.applied, row.applied) << row.transcript;
  }
}

TEST(CanaryKeywordBoosterTest, TermsWithoutCtcIdsAreTokenizedAndTextIsNormalized) {
  std::vector<CustomVocabularyContext> seen;
  CustomVocabularyContext vocabulary = CustomVocabularyContext::withDefaults(
      {CustomVocabularyTerm("Quedra", 2.0f, std::vector<std::string>{"kedra"}, std::nullopt, std::nullopt,
                            0.5f),
       CustomVocabularyTerm("Rivulet", std::nullopt, std::nullopt, std::nullopt,
                            std::vector<std::int64_t>{9})});
  booster({}, true, &seen).boost("text", kTenSeconds, vocabulary);
  ASSERT_EQ(seen.size(), 1u);
  const auto& terms = seen[0].terms;
  EXPECT_EQ(terms[0].ctcTokenIds, (std::vector<std::int64_t>{4, 2}));
  EXPECT_EQ(terms[0].weight, 2.0f);
  EXPECT_EQ(terms[0].minSimilarity, std::nullopt);
  EXPECT_EQ(terms[1].ctcTokenIds, (std::vector<std::int64_t>{9}));

  EXPECT_EQ(CanaryKeywordBooster::normalize("Hello, World! \u00ABQuoted\u00BB 3+4"),
            "hello world quoted 3+4");
}

}  // namespace
}  // namespace rivulet
