/*
 * Checks when recognized words give way to a vocabulary term, using synthetic audio whose spoken
 * words can differ from the transcript. A Scene keeps frames, token timings and text consistent
 * with one another, `parts` gathers what a rescorer is built from so that a test can change it
 * first, and `rescore` runs the whole pass. Because the audio can agree with either the term or
 * the transcript, a test decides which side the acoustic comparison favours. Other tests bypass
 * the search by passing a hand-built candidate to the comparison, or call the lookup functions
 * directly.
 */
#include <gtest/gtest.h>

#include <string>

#include "Rivulet/vocabulary/VocabularyRescorer.hpp"
#include "tests/Rivulet/support/VocabularyFixture.hpp"

namespace rivulet {
namespace {

using testing::LetterTokenizer;
using testing::ScriptedKeywordSpotter;
using testing::SpokenAudio;
using Strings = std::vector<std::string>;

// The boost weight used in full passes. The comparison test passes 0 and 3 instead, to get a tie
// and then a win from the same candidate.
constexpr float kCbw = 4.5f;
constexpr double kMargin = 0.5;

// "deploy", the middle words spread over the time `spoken` is said, then "today".
struct Scene {
  Scene(const std::string& spoken, const Strings& heard) {
    audio.pause(3);
    const auto deploy = audio.say("deploy");
    audio.pause(2);
    const auto [start, end] = audio.say(spoken);
    audio.pause(2);
    const auto today = audio.say("today");
    audio.pause(3);
    tokens.push_back(testing::wordToken("deploy", deploy.first, deploy.second));
    // The heard words share the spoken interval equally, whatever their length. With two words
    // over 1.0 to 1.8, the first gets 1.0 to 1.4 and the second 1.4 to 1.8, so together they cover
    // exactly the audio of the spoken term.
    const double step = (end - start) / static_cast<double>(heard.size());
    for (std::size_t i = 0; i < heard.size(); ++i)
      tokens.push_back(testing::wordToken(heard[i], start + step * i, start + step * (i + 1)));
    tokens.push_back(testing::wordToken("today", today.first, today.second));
    // The text is joined from the same words as the tokens, in the same order and with single
    // spaces. Word i is therefore token i, which the expected word, token and byte ranges in the
    // evidence test depend on.
    transcript = "deploy";
    for (const auto& word : heard) transcript += " " + word;
    transcript += " today";
  }

  SpokenAudio audio;
  std::vector<TokenTiming> tokens;
  std::string transcript;
};

CustomVocabularyTerm termWithTokens(const std::string& text, std::optional<Strings> aliases = std::nullopt,
                                    std::optional<float> minSimilarity = std::nullopt) {
  // The term carries its letter tokens, encoded with the same flag as in oneWordCandidate. A term
  // built without tokens is not replaced, as the "no tokens" search case shows.
  return CustomVocabularyTerm(text, std::nullopt, std::move(aliases), std::nullopt,
                              LetterTokenizer().encode(text, true), minSimilarity);
}

VocabularyRescorer::Parts parts(
    std::vector<CustomVocabularyTerm> terms,
    std::shared_ptr<ScriptedKeywordSpotter> spotter = std::make_shared<ScriptedKeywordSpotter>()) {
  // The default spotter is created anew for each call, so detections scripted in one test cannot
  // reach another. Callers change fields of the returned value before moving it into a rescorer.
  VocabularyRescorer::Parts parts;
  parts.spotter = std::move(spotter);
  parts.vocabulary = CustomVocabularyContext::withDefaults(std::move(terms));
  parts.ctcTokenizer = std::make_shared<LetterTokenizer>();
  return parts;
}

RescoreOutput rescore(const VocabularyRescorer& rescorer, const Scene& scene, float minSimilarity = 0.5f) {
  return rescorer.ctcTokenRescore(scene.transcript, scene.tokens, scene.audio.frames(),
                                  SpokenAudio::kFrameDuration, kCbw, kMargin, minSimilarity);
}

// A one-word candidate: `phrase` heard from `start` to `end`, against `term` in letter tokens.
CTCMatchCandidate oneWordCandidate(std::string phrase, const std::string& term, double start, double end) {
  CTCMatchCandidate candidate;
  // spanIndices stays unset here; the one test that needs it fills it in itself.
  candidate.originalPhrase = std::move(phrase);
  candidate.vocabTerm = term;
  candidate.vocabTokens = LetterTokenizer().encode(term, true);
  candidate.spanLength = 1;
  candidate.spanStartTime = start;
  candidate.spanEndTime = end;
  return candidate;
}

TEST(VocabularyRescorerTest, ReplacesASplitTermWhereTheAudioSaysIt) {
  // The audio says the term while the transcript has two wrong pieces, so the frames should score
  // the term above the words.
  const Scene scene("kubernetes", {"kuber", "netties"});
  const VocabularyRescorer rescorer(parts({termWithTokens("Kubernetes")}));
  const auto output = rescore(rescorer, scene);
  EXPECT_EQ(output.text, "deploy Kubernetes today");
  ASSERT_EQ(output.replacements.size(), 1u);
  const auto& replacement = output.replacements[0];
  EXPECT_EQ(replacement.originalWord, "kuber netties");
  EXPECT_EQ(replacement.replacementWord, "Kubernetes");
  EXPECT_TRUE(replacement.shouldReplace);
  EXPECT_LT(replacement.originalScore, *replacement.replacementScore);
  // rfind with position 0 matches only at the start, so this tests the prefix and leaves the
  // scores that follow it open.
  EXPECT_EQ(replacement.reason.rfind("CTC-vs-CTC (multi-word): 'Kubernetes'=", 0), 0u) << replacement.reason;
  EXPECT_TRUE(output.wasModified);

  // The same transcript over audio that says what was recognized stays as it is.
  const Scene faithful("kuber netties", {"kuber", "netties"});
  const auto kept = rescore(rescorer, faithful);
  EXPECT_EQ(kept.text, faithful.transcript);
  EXPECT_FALSE(kept.wasModified);
}

TEST(VocabularyRescorerTest, EvidenceReportsEveryComparedCandidate) {
  const VocabularyRescorer rescorer(parts({termWithTokens("Kubernetes")}));
  // The same transcript is judged against two recordings, one saying the term and one saying the
  // recognized words, so only the audio can account for the different outcomes.
  for (const auto& [spoken, outcome] :
       {std::pair{"kubernetes", LegacyApplicationOutcome::applied},
        std::pair{"kuber netties", LegacyApplicationOutcome::rejectedByComparison}}) {
    const Scene scene(spoken, {"kuber", "netties,"});
    const auto output =
        rescorer.ctcTokenEvaluateCandidates(scene.transcript, scene.tokens, scene.audio.frames(),
                                            SpokenAudio::kFrameDuration, kCbw, kMargin, 0.5f);
    EXPECT_EQ(output.baseText, scene.transcript);
    EXPECT_EQ(output.baseWords, (Strings{"deploy", "kuber", "netties,", "today"}));
    // All three words run together resemble the term too; that candidate loses to the closer
    // two-word one, or to the audio.
    ASSERT_EQ(output.candidates.size(), 2u) << spoken;
    EXPECT_EQ(output.candidates[0].basePhrase, "deploy kuber netties,");
    // When the two-word candidate is applied, this wider one loses because both claim the words
    // "kuber netties,". When the audio backs the transcript, nothing is applied, so it fails on
    // its own comparison instead.
    EXPECT_EQ(output.candidates[0].legacyOutcome, outcome == LegacyApplicationOutcome::applied
                                                      ? LegacyApplicationOutcome::supersededByOverlap
                                                      : LegacyApplicationOutcome::rejectedByComparison);
    const auto& evidence = output.candidates[1];
    // The origin is the single-word kind although the span holds two words, so it does not tell
    // how many transcript words are covered.
    EXPECT_EQ(evidence.origin, CandidateOrigin::termCentricSingleWord);
    EXPECT_EQ(evidence.basePhrase, "kuber netties,");
    // Ranges are half-open: words 1 and 2 are covered, and 3 is the first one outside.
    EXPECT_EQ(evidence.wordRange, (IndexRange{1, 3}));
    EXPECT_EQ(evidence.tokenRange, (IndexRange{1, 3}));
    // The byte range leaves out the trailing comma that basePhrase keeps. "deploy " takes bytes 0
    // to 6, "kuber" starts at 7, and "netties" ends before the comma at byte 20.
    EXPECT_EQ(evidence.baseTextUTF8Range, (VocabularyText::ByteRange{7, 20}));
    EXPECT_TRUE(evidence.rawVocabularyCTCScore && evidence.rawOriginalCTCScore && evidence.effectiveBoost);
    EXPECT_EQ(evidence.legacyOutcome, outcome) << spoken;
  }
}

TEST(VocabularyRescorerTest, NoEvidenceMeansNoChange) {
  const Scene scene("kubernetes", {"kuber", "netties"});
  // Without a tokenizer the recognized words cannot be turned into tokens, so there is no score to
  // hold the term against. The rescorer keeps the text, yet evaluation still reports both
  // candidates with the reason.
  auto withoutTokenizer = parts({termWithTokens("Kubernetes")});
  withoutTokenizer.ctcTokenizer = nullptr;
  const VocabularyRescorer blind(std::move(withoutTokenizer));
  EXPECT_FALSE(rescore(blind, scene).wasModified);
  const auto evidence = blind.ctcTokenEvaluateCandidates(scene.transcript, scene.tokens, scene.audio.frames(),
                                                         SpokenAudio::kFrameDuration, kCbw, kMargin, 0.5f);
  ASSERT_EQ(evidence.candidates.size(), 2u);
  for (const auto& candidate : evidence.candidates) {
    EXPECT_EQ(candidate.reason, "No tokenizer available");
    EXPECT_EQ(candidate.legacyOutcome, LegacyApplicationOutcome::unavailableEvidence);
  }

  // Recognized words with more letters than their window has frames cannot be scored; a term
  // that fits must not replace them on that account.
  SpokenAudio audio;
  // The audio consists of the spoken word alone, with no pauses around it. The term's seven
  // letters fit its frames; the ten letters of "kubectlxyz" do not.
  const auto [start, end] = audio.say("kubectl");
  const std::vector<TokenTiming> tokens{testing::wordToken("kubectlxyz", start, end)};
  const VocabularyRescorer rescorer(parts({termWithTokens("Kubectl")}));
  CTCMatchCandidate candidate = oneWordCandidate("kubectlxyz", "Kubectl", start, end);
  candidate.spanIndices = {0};
  const auto result =
      rescorer.evaluateCTCMatch(candidate, audio.frames(), SpokenAudio::kFrameDuration, kCbw, 0);
  // The term has a score and the original has none. A missing original score must not count as a
  // very low one, or the term would win without a comparison.
  EXPECT_TRUE(result.rawVocabularyCTCScore);
  EXPECT_FALSE(result.rawOriginalCTCScore);
  EXPECT_FALSE(result.shouldReplace);
  EXPECT_FALSE(
      rescorer
          .ctcTokenRescore("kubectlxyz", tokens, audio.frames(), SpokenAudio::kFrameDuration, kCbw, 0, 0.5f)
          .wasModified);
}

TEST(VocabularyRescorerTest, ComparisonAddsTheAdaptiveBoostAndKeepsTies) {
  SpokenAudio audio;
  // Phrase and term have the same letters, so their raw scores are equal and the boost alone
  // decides the result.
  const auto [start, end] = audio.say("cube");
  const VocabularyRescorer rescorer(parts({termWithTokens("Cube")}));
  CTCMatchCandidate candidate = oneWordCandidate("Cube", "cube", start, end);
  // Equal scores without a boost keep the original.
  auto result =
      rescorer.evaluateCTCMatch(candidate, audio.frames(), SpokenAudio::kFrameDuration, 0.0f, kMargin);
  EXPECT_FALSE(result.shouldReplace);
  // Losing on a tie still counts as a comparison made, unlike a candidate for which no score could
  // be computed.
  EXPECT_TRUE(result.comparisonWasPerformed);
  EXPECT_NE(result.reason.find("'=-0.05 <= 'Cube'=-0.05"), std::string::npos) << result.reason;
  result = rescorer.evaluateCTCMatch(candidate, audio.frames(), SpokenAudio::kFrameDuration, 3.0f, kMargin);
  EXPECT_TRUE(result.shouldReplace);
  // The five tokens are four letters and the word mark. The factor is 1 + 0.3 * log2(5/3), about
  // 1.221, so a weight of 3 becomes about 3.663.
  EXPECT_NEAR(*result.effectiveBoost, 3.0f * (1 + 0.3f * std::log2(5.0f / 3.0f)), 1e-5);  // five tokens
  EXPECT_EQ(result.replacement, "Cube");  // the transcript's capital carries over
  // A span after the last frame has nothing to score.
  candidate.spanStartTime = 100;
  candidate.spanEndTime = 101;
  result = rescorer.evaluateCTCMatch(candidate, audio.frames(), SpokenAudio::kFrameDuration, 3.0f, kMargin);
  EXPECT_FALSE(result.shouldReplace);
  EXPECT_FALSE(result.rawVocabularyCTCScore);
}

TEST(VocabularyRescorerTest, TermSearchRulesDecideWhichSpansAreTried) {
  // Each row gives the vocabulary, what the audio says, what was recognized, and the text expected
  // after a full pass. In most rows the audio supports the term, so an unchanged text shows that
  // the search rules held the replacement back.
  const struct {
    std::string name;
    std::vector<CustomVocabularyTerm> terms;
    std::string spoken;
    Strings heard;
    std::string text;
  } cases[] = {
      {"split term",
       {termWithTokens("Kubernetes")},
       "kubernetes",
       {"kuber", "netties"},
       "deploy Kubernetes today"},
      // A five-word alias fits no span, but the term's own one-word form is still searched.
      {"long alias",
       {termWithTokens("Kubernetes", Strings{"the big container orchestration system"})},
       "kubernetes",
       {"kuber", "netties"},
       "deploy Kubernetes today"},
      {"two-word alias",
       {termWithTokens("Kubernetes", Strings{"cube nettis"})},
       "kubernetes",
       {"cube", "nettis"},
       "deploy Kubernetes today"},
      // A word that is another term's form is left to that term.
      {"other term",
       {termWithTokens("Kubernetes"), termWithTokens("Kuber")},
       "kubernetes",
       {"kuber"},
       "deploy kuber today"},
      // Three pieces run together, the first of them a word that was recognized right.
      {"three pieces",
       {termWithTokens("Kubernetes"), termWithTokens("Kuber")},
       "kubernetes",
       {"kuber", "netties"},
       "Kubernetes today"},
      {"already said",
       {termWithTokens("Kubernetes")},
       "kubernetes",
       {"Kubernetes"},
       "deploy Kubernetes today"},
      {"stopword", {termWithTokens("They")}, "they", {"the"}, "deploy the today"},
      {"too short", {termWithTokens("Ku")}, "ku", {"ka"}, "deploy ka today"},
      {"no tokens",
       {CustomVocabularyTerm("Kubernetes")},
       "kubernetes",
       {"kuber", "netties"},
       "deploy kuber netties today"},
  };
  for (const auto& c : cases) {
    auto setup = parts(c.terms);
    // With rescue off, candidates can come only from comparing spellings, which is what these rows
    // are about.
    setup.config.spotterRescueEnabled = false;
    const VocabularyRescorer rescorer(std::move(setup));
    EXPECT_EQ(rescore(rescorer, Scene(c.spoken, c.heard)).text, c.text) << c.name;
  }
}

TEST(VocabularyRescorerTest, SpotterDetectionsRescueWordsThatLookNothingLikeTheTerm) {
  // "cooper" has a similarity of only 0.1 to "kubernetes", far below the 0.5 passed in, so
  // spelling alone proposes nothing and any candidate must come from a detection.
  const Scene scene("kubernetes", {"cooper"});
  const auto span = std::pair{scene.tokens[1].startTime, scene.tokens[1].endTime};
  auto spotter = std::make_shared<ScriptedKeywordSpotter>();
  const auto term = termWithTokens("Kubernetes");
  // Both detections lie on the word at index 1, the second starting 0.01 later, so they name the
  // same term for the same word and must give one candidate.
  spotter->detections = {{term, -1.0f, span.first, span.second},
                         {term, -2.0f, span.first + 0.01, span.second}};
  const VocabularyRescorer rescuing(parts({term}, spotter));
  const auto evidence = rescuing.ctcTokenEvaluateCandidates(
      scene.transcript, scene.tokens, scene.audio.frames(), SpokenAudio::kFrameDuration, kCbw, kMargin, 0.5f);
  ASSERT_EQ(evidence.candidates.size(), 1u);  // the second detection covers the same word
  EXPECT_EQ(evidence.candidates[0].origin, CandidateOrigin::spotterRescue);
  EXPECT_EQ(rescore(rescuing, scene).text, "deploy Kubernetes today");

  auto off = parts({term}, spotter);
  off.config.spotterRescueEnabled = false;
  EXPECT_FALSE(rescore(VocabularyRescorer(std::move(off)), scene).wasModified);
  auto floor = parts({term}, spotter);
  // A floor of 0.3 lies above the pair's similarity of 0.1, so the detection is ignored despite
  // the matching audio.
  floor.config.spotterRescueMinSimilarity = 0.3f;
  EXPECT_FALSE(rescore(VocabularyRescorer(std::move(floor)), scene).wasModified);
  // The same term and detections that rescued the word in a vocabulary of one do nothing once ten
  // filler terms join it: rescue depends on vocabulary size.
  std::vector<CustomVocabularyTerm> eleven{term};
  for (int i = 0; i < 10; ++i)
    eleven.push_back(termWithTokens("filler" + std::string(1, static_cast<char>('a' + i))));
  EXPECT_FALSE(rescore(VocabularyRescorer(parts(eleven, spotter)), scene).wasModified);
}

TEST(VocabularyRescorerTest, DetectionSpansMapOntoTranscriptWords) {
  std::vector<RescorerWordTiming> words;
  // Word i runs from i to i + 0.5, leaving gaps of half a second. Word 4 is then moved to 10.0,
  // out of time order, to show what interrupts a run.
  for (int i = 0; i < 7; ++i) words.push_back({"w", i * 1.0, i * 1.0 + 0.5, std::nullopt});
  words[4] = {"gap", 10.0, 10.5, std::nullopt};
  // From 2.6 to 2.9 nothing overlaps; the midpoint 2.75 is 0.5 away from those of words 2 and 3,
  // and the earlier word wins. From 0.0 to 6.5 the result stops before the displaced word 4,
  // although words 5 and 6 lie inside the interval. A detection of zero length maps to no word,
  // even at the start of word 3.
  const struct {
    double start, end;
    std::vector<std::int64_t> indices;
  } cases[] = {
      {2.1, 3.2, {2, 3}},       {0.5, 1.0, {0, 1}},  // touching at one instant counts
      {2.6, 2.9, {2}},          {5.6, 5.8, {5}},     // nearest midpoint when nothing overlaps
      {0.0, 6.5, {0, 1, 2, 3}}, {3.0, 3.0, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(VocabularyRescorer::wordIndices(words, c.start, c.end), c.indices) << c.start << "-" << c.end;
  EXPECT_TRUE(VocabularyRescorer::wordIndices({}, 0, 1).empty());
}

TEST(VocabularyRescorerTest, WordCentricPassFindsTheSameTermWithOrWithoutTheTree) {
  const Scene scene("kubernetes", {"kuber", "netties"});
  const std::vector<CustomVocabularyTerm> terms{termWithTokens("Kubernetes"), termWithTokens("Postgres")};
  for (const bool tree : {false, true}) {
    auto setup = parts(terms);
    // The flag is on in both rounds and only the tree's presence changes. A rescorer asked to use
    // a tree it was not given must still find the term.
    setup.useBKTree = true;
    if (tree) setup.bkTree.emplace(terms);
    const auto output = rescore(VocabularyRescorer(std::move(setup)), scene);
    EXPECT_EQ(output.text, "deploy Kubernetes today") << tree;
  }
}

TEST(VocabularyRescorerTest, CandidateLookupRanksBySimilarityThenLongerSpan) {
  const VocabularyRescorer rescorer(parts({termWithTokens("kubernetes"), termWithTokens("new york"),
                                           termWithTokens("Strict", std::nullopt, 0.9f)}));
  const auto matches = rescorer.findCandidateTermsForWord("cooper", {"netties"}, 0.0f, std::nullopt);
  // "coopernetties" is 6 edits from "kubernetes" over 13 letters, and the square root of the
  // length ratio 10/13 lowers 0.538 to about 0.472. The two-word term is compared with "cooper
  // netties", space included, which gives 2/14. "Strict" is absent because its own 0.9 threshold
  // applies even though the call asks for 0.0.
  const std::vector<std::tuple<std::string, std::int64_t, float>> expected{
      {"kubernetes", 2, (1 - 6.0f / 13) * std::sqrt(10.0f / 13)},
      {"new york", 2, 1 - 12.0f / 14},
      {"kubernetes", 1, 0.1f}};
  ASSERT_EQ(matches.size(), expected.size());
  for (std::size_t i = 0; i < matches.size(); ++i) {
    EXPECT_EQ(matches[i].term.text, std::get<0>(expected[i]));
    EXPECT_EQ(matches[i].spanLength, std::get<1>(expected[i]));
    EXPECT_NEAR(matches[i].similarity, std::get<2>(expected[i]), 1e-5);
  }
  EXPECT_TRUE(rescorer.findCandidateTermsForWord("new", {}, 0.99f, std::nullopt).empty());
  // A term's own threshold is inclusive and overrides the call's.
  EXPECT_EQ(rescorer.findCandidateTermsForWord("stricx", {}, 0.5f, std::nullopt).size(), 0u);  // 0.83
  // The neighbour "ab" offers a two-word span as well, but the exact single word must come first.
  const auto exact = rescorer.findCandidateTermsForWord("strict", {"ab"}, 0.5f, std::nullopt);
  ASSERT_FALSE(exact.empty());
  EXPECT_EQ(exact.front().term.text, "Strict");
  EXPECT_EQ(exact.front().spanLength, 1);
}

TEST(VocabularyRescorerTest, EmptyInputReturnsTheTranscriptUnchanged) {
  const VocabularyRescorer rescorer(parts({termWithTokens("Kubernetes")}));
  const Scene scene("kubernetes", {"kuber", "netties"});
  // With no frames nothing can be scored, so the transcript comes back as it was, odd spacing
  // included, instead of being rebuilt from the words.
  const auto noFrames =
      rescorer.ctcTokenRescore("  kuber  netties ", scene.tokens, {}, 0.08, kCbw, kMargin, 0.5f);
  EXPECT_EQ(noFrames.text, "  kuber  netties ");
  const auto noWords = rescorer.ctcTokenRescore("as is", {}, scene.audio.frames(), 0.08, kCbw, kMargin, 0.5f);
  EXPECT_EQ(noWords.text, "as is");
  EXPECT_FALSE(noWords.wasModified);
  // With words, the text comes from the words even when nothing changes.
  EXPECT_EQ(rescorer
                .ctcTokenRescore("Deploy,  today!", {testing::wordToken("deploy", 0, 0.5)},
                                 scene.audio.frames(), 0.08, kCbw, kMargin, 0.5f)
                .text,
            "deploy");
}

// A store that needs no disk or model: it hands out the letter tokenizer and fails for one agreed
// path. The two variants have different default folders, so the recorded path reveals which
// variant was asked for.
class FolderStore : public CtcModelStore {
 public:
  std::filesystem::path download(CtcModelVariant) override { return {}; }
  std::shared_ptr<const CtcModels> load(const std::filesystem::path&, CtcModelVariant) override {
    return nullptr;
  }
  std::filesystem::path defaultCacheDirectory(CtcModelVariant variant) const override {
    return variant == CtcModelVariant::ctc06b ? "/models/ctc-06b" : "/models/ctc-110m";
  }
  std::shared_ptr<const CtcTokenEncoder> loadTokenizer(const std::filesystem::path& folder) override {
    // The request is recorded before the failure check, so `folders` lists failed requests too, in
    // call order.
    folders.push_back(folder);
    if (folder == "/missing") throw std::runtime_error("tokenizer.json not found at /missing");
    return std::make_shared<LetterTokenizer>();
  }
  std::vector<std::filesystem::path> folders;
};

TEST(VocabularyRescorerTest, CreateReadsTheTokenizerOfTheSpottersModel) {
  FolderStore store;
  const auto spotter =
      std::make_shared<ScriptedKeywordSpotter>(testing::kLetterBlank, CtcModelVariant::ctc06b);
  const auto vocabulary = CustomVocabularyContext::withDefaults({termWithTokens("Kubernetes")});
  // No folder is given, so create must ask the store for the default folder of the spotter's
  // variant, here ctc06b. The later calls pass a folder, which is used as it is.
  const auto rescorer = VocabularyRescorer::create(spotter, vocabulary, {}, std::nullopt, store);
  EXPECT_TRUE(rescorer.hasTokenizer());
  EXPECT_FALSE(rescorer.useBKTree());
  VocabularyRescorer::create(spotter, vocabulary, {}, std::filesystem::path("/given"), store);
  EXPECT_EQ(store.folders, (std::vector<std::filesystem::path>{"/models/ctc-06b", "/given"}));
  // The store's exception leaves create instead of yielding a rescorer without a tokenizer.
  EXPECT_THROW(VocabularyRescorer::create(spotter, vocabulary, {}, std::filesystem::path("/missing"), store),
               std::runtime_error);
}

}  // namespace
}  // namespace rivulet
