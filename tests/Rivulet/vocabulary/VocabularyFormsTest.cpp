/*
 * Checks how vocabulary terms and their aliases become normalized match forms, and how spans of
 * recognized words are screened before any similarity score counts. Forms hold normalized text, a
 * word count and the raw alias they came from, or nullopt for the term's own text. The screening
 * rules return a similarity threshold that is either the caller's or a stricter one.
 */
#include <gtest/gtest.h>

#include "Rivulet/vocabulary/VocabularyForms.hpp"

namespace rivulet {
namespace {

using Strings = std::vector<std::string>;

TEST(VocabularyFormsTest, FormsDropEmptyAndRepeatedNormalizations) {
  // The alias "wi-fi" normalizes to the text the term already gave, so it adds no form, while
  // "WiFi" becomes "wifi" and keeps its raw spelling.
  EXPECT_EQ(VocabularyForms::normalizedForms("Wi-Fi", {"wi-fi", "WiFi"}),
            (std::vector<NormalizedForm>{{"wi-fi", 1, std::nullopt}, {"wifi", 1, "WiFi"}}));
  // "!!!" normalizes to nothing, so the result starts with an alias form and has no nullopt entry.
  EXPECT_EQ(VocabularyForms::normalizedForms("!!!", {"New  York!", "?"}),
            (std::vector<NormalizedForm>{{"new york", 2, "New  York!"}}));
  EXPECT_TRUE(VocabularyForms::normalizedForms("...", {}).empty());
}

TEST(VocabularyFormsTest, FormsGatherAliasesOfTermsWithTheSameText) {
  CustomVocabularyContext vocabulary = CustomVocabularyContext::withDefaults(
      {CustomVocabularyTerm("Quedra", std::nullopt, Strings{"Kedra"}), CustomVocabularyTerm("quedra"),
       CustomVocabularyTerm("QUEDRA", std::nullopt, Strings{"Q-Dra"}),
       CustomVocabularyTerm("Other", std::nullopt, Strings{"x"})});
  // The middle entry has no aliases of its own; "Kedra" and "Q-Dra" come from the two entries that
  // differ from it by case alone.
  const auto forms = VocabularyForms::buildNormalizedForms(vocabulary, vocabulary.terms[1]);
  EXPECT_EQ(forms, (std::vector<NormalizedForm>{
                       {"quedra", 1, std::nullopt}, {"kedra", 1, "Kedra"}, {"q-dra", 1, "Q-Dra"}}));
  const auto set = VocabularyForms::buildVocabularyNormalizedSet(vocabulary);
  EXPECT_EQ(set, (std::unordered_set<std::string>{"quedra", "kedra", "q-dra", "other", "x"}));
}

TEST(VocabularyFormsTest, StopwordAndLengthRules) {
  EXPECT_TRUE(VocabularyForms::isStopword("the"));
  EXPECT_TRUE(VocabularyForms::isStopword("go"));
  EXPECT_FALSE(VocabularyForms::isMultiWordStopword("go"));
  EXPECT_TRUE(VocabularyForms::isMultiWordStopword("the"));
  // "go" is a stopword alone but does not raise the threshold of a longer span; "the" does both,
  // lifting 0.5 to 0.85.
  const struct {
    Strings span;
    bool skip;
    float threshold;
  } spans[] = {{{"the"}, true, 0.5f},
               {{"cube"}, false, 0.5f},
               {{"the", "cube"}, false, 0.85f},
               {{"go", "kart"}, false, 0.5f},
               {{"cube", "of", "the"}, false, 0.85f}};
  for (const auto& c : spans) {
    const auto verdict = VocabularyForms::checkStopwordRules(c.span, 0.5f);
    EXPECT_EQ(verdict.shouldSkip, c.skip) << c.span.front();
    EXPECT_EQ(verdict.adjustedMinSimilarity, c.threshold) << c.span.front();
  }
  const struct {
    std::string word, term;
    float threshold;
  } lengths[] = {{"teh", "there", 0.8f},          // ratio 0.6 and three letters
                 {"tehr", "there", 0.5f},         // ratio 0.8
                 {"cooper", "kubernetes", 0.5f},  // long enough to be judged on similarity
                 {"ab", "", 0.5f},
                 {"kub", "kubernetes", 0.8f}};
  for (const auto& c : lengths)
    EXPECT_EQ(VocabularyForms::checkLengthRatioRules(c.word, c.term, 0.5f), c.threshold) << c.word;
  // The stricter 0.8 is a floor, so a caller already asking for 0.9 keeps 0.9.
  EXPECT_EQ(VocabularyForms::checkLengthRatioRules("teh", "there", 0.9f), 0.9f);
}

}  // namespace
}  // namespace rivulet
