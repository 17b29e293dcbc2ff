/*
 * Pins how custom vocabulary terms steer token choice in the multilingual recognizer. `make` turns
 * terms into piece forms with a boost, `observe` appends each emitted piece to a bounded tail, and
 * `candidates` lists the pieces that could start a term or continue one the tail has begun.
 * `boostedPick` then weighs those candidates against the plain arg-max. The bias is stateful, so
 * the order of `observe` calls matters and `resetMatchState` is needed to forget earlier text. The
 * last test covers the trace switch and its output line.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "Rivulet/asr/streaming/multilingual/NemotronVocabularyBias.hpp"
#include "Rivulet/asr/streaming/multilingual/detail/BiasedChoice.hpp"
#include "Rivulet/asr/streaming/multilingual/detail/MultilingualSwitches.hpp"
#include "platform/core/Unicode.hpp"

namespace rivulet {
namespace {

using Candidate = NemotronVocabularyBias::Candidate;
using Pieces = std::unordered_map<std::int64_t, std::string>;

// Without a weight the term takes the default boost that is passed to `make`.
CustomVocabularyTerm term(std::string text, std::optional<float> weight = std::nullopt,
                          std::optional<std::vector<std::string>> aliases = std::nullopt) {
  return CustomVocabularyTerm(std::move(text), weight, std::move(aliases));
}

std::string utf8(const std::u32string& scalars) { return platform::unicode::encodeUtf8(scalars); }

// Keeps the order, so the comparisons below also pin that candidates come in ascending id order,
// with starts and continuations merged.
std::vector<std::int64_t> ids(const std::vector<Candidate>& candidates) {
  std::vector<std::int64_t> out;
  for (const Candidate& candidate : candidates) out.push_back(candidate.tokenId);
  return out;
}

TEST(NemotronVocabularyBiasTest, TermsBecomePieceFormsWithTheirBoostOrAreDropped) {
  struct Case {
    std::string name;
    std::vector<CustomVocabularyTerm> terms;
    std::vector<std::pair<std::string, float>> entries;  // piece form, boost; none: no bias at all
  };
  // NaN is neither above the ceiling nor at or below zero, so plain comparisons would let it
  // through as a boost.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Spaces do not count towards a term's length: "a b" is as short as "AI", and both are dropped,
  // while two Han characters suffice. The first word decides about marks for the whole term, so
  // the same Han word carries one behind "iPhone" and none when it leads. Aliases share the weight
  // of their term, here 2.0, and are dropped one by one when too short.
  const std::vector<Case> cases{
      {"a mark before every word", {term("New  York")}, {{"\u2581new\u2581york", 4.5f}}},
      {"a weight above the ceiling takes the default",
       {term("Kubernetes", 10.0f)},
       {{"\u2581kubernetes", 4.5f}}},
      {"the ceiling itself is a weight", {term("Kubernetes", 6.0f)}, {{"\u2581kubernetes", 6.0f}}},
      {"no number takes the default", {term("Kubernetes", nan)}, {{"\u2581kubernetes", 4.5f}}},
      {"a zero weight drops the term", {term("Kubernetes", 0.0f)}, {}},
      {"a negative weight drops the term", {term("Kubernetes", -1.0f)}, {}},
      {"two Latin letters are too short", {term("AI")}, {}},
      {"two single letters are two characters", {term("a b")}, {}},
      {"two Han characters are enough", {term("\u6771\u4eac")}, {{"\u6771\u4eac", 4.5f}}},
      {"East-Asian first: no marks, no spaces",
       {term("\u6771\u4eac \u30bf\u30ef\u30fc")},
       {{"\u6771\u4eac\u30bf\u30ef\u30fc", 4.5f}}},
      {"Latin first: marks before every word",
       {term("iPhone \u6771\u4eac")},
       {{"\u2581iphone\u2581\u6771\u4eac", 4.5f}}},
      {"a line break separates words", {term("ab\ncd")}, {{"\u2581ab\u2581cd", 4.5f}}},
      {"a decomposed accent is composed", {term("Cafe\u0301")}, {{"\u2581caf\u00e9", 4.5f}}},
      {"aliases follow the text, short ones dropped",
       {term("Quedra", 2.0f, std::vector<std::string>{"Kweedra", "Qu", "Kwedra"})},
       {{"\u2581quedra", 2.0f}, {"\u2581kweedra", 2.0f}, {"\u2581kwedra", 2.0f}}},
      {"terms in order",
       {term("AI"), term("Rivulet"), term("Tallow", 3.0f)},
       {{"\u2581rivulet", 4.5f}, {"\u2581tallow", 3.0f}}},
  };
  for (const Case& c : cases) {
    // The single piece has no influence on the entries, which are made from the terms alone.
    const auto bias = NemotronVocabularyBias::make(c.terms, {{1, "\u2581a"}}, 4.5f);
    // When no term survives, `make` returns nothing rather than a bias without entries.
    if (c.entries.empty()) {
      EXPECT_FALSE(bias) << c.name;
      continue;
    }
    ASSERT_TRUE(bias) << c.name;
    std::vector<std::pair<std::string, float>> entries;
    std::size_t longest = 0;
    for (const auto& entry : bias->entries()) {
      entries.emplace_back(utf8(entry.pieceForm), entry.boost);
      // Counts Unicode scalars, not UTF-8 bytes, because the piece form is a string of scalars.
      // For "Quedra" with its aliases the longest form is the mark and "kweedra", 8.
      longest = std::max(longest, entry.pieceForm.size());
    }
    EXPECT_EQ(entries, c.entries) << c.name;
    EXPECT_EQ(bias->tailCap(), longest) << c.name;
  }
}

// The vocabulary of the worked example: "New York" with ▁n, ▁ne, ▁new, ▁yo and rk, a case
// variant of ▁new, an unrelated word and two angle-bracket tokens.
const Pieces kNewYorkPieces{{0, "\u2581n"}, {1, "\u2581ne"}, {2, "\u2581new"}, {3, "\u2581yo"}, {4, "rk"},
                            {5, "<en>"},    {6, "<blank>"},  {7, "\u2581New"}, {8, "\u2581the"}};

TEST(NemotronVocabularyBiasTest, CandidatesFollowTheTermThroughTheEmittedPieces) {
  auto bias = NemotronVocabularyBias::make({term("New York")}, kNewYorkPieces, 4.5f);
  ASSERT_TRUE(bias);
  // "New York" becomes a mark and three letters, then a mark and four letters.
  EXPECT_EQ(bias->tailCap(), 9u);
  // ▁n is the mark and one letter: too unspecific at a word start. Case variants share a piece.
  EXPECT_EQ(ids(bias->candidates()), (std::vector<std::int64_t>{1, 2, 7}));
  for (const Candidate& candidate : bias->candidates()) EXPECT_EQ(candidate.boost, 4.5f);

  // The tail now ends with the first four scalars of the term, leaving a mark and "york", of which
  // piece 3 is a prefix. The starts stay on offer because a new occurrence may begin at any time.
  bias->observe(2);  // ▁new
  EXPECT_EQ(utf8(bias->tail()), "\u2581new");
  EXPECT_EQ(ids(bias->candidates()), (std::vector<std::int64_t>{1, 2, 3, 7}));
  bias->observe(3);  // ▁yo
  const std::vector<Candidate> afterYo = bias->candidates();
  // Only "rk" is left of the term, so piece 4 replaces piece 3.
  EXPECT_EQ(ids(afterYo), (std::vector<std::int64_t>{1, 2, 4, 7}));

  // A tag, the blank or an unknown id is no text: nothing changes.
  for (const std::int64_t silent : {5, 6, 99}) {
    bias->observe(silent);
    EXPECT_EQ(bias->candidates(), afterYo) << silent;
  }
  EXPECT_EQ(utf8(bias->tail()), "\u2581new\u2581yo");

  bias->observe(4);  // rk: the term is complete and proposes nothing more
  EXPECT_EQ(ids(bias->candidates()), (std::vector<std::int64_t>{1, 2, 7}));
}

TEST(NemotronVocabularyBiasTest, ResetForgetsTheTailAndTheTailKeepsOnlyTheLongestTermsLength) {
  auto bias = NemotronVocabularyBias::make({term("New York")}, kNewYorkPieces, 4.5f);
  ASSERT_TRUE(bias);
  const std::vector<Candidate> fresh = bias->candidates();
  for (int i = 0; i < 3; ++i) bias->observe(2);  // ▁new▁new▁new, 12 scalars
  // Of the 12 scalars the last 9 are kept, which cuts the first word down to its "w". A longer
  // tail could not help, since no term is longer than the cap.
  EXPECT_EQ(utf8(bias->tail()), "w\u2581new\u2581new");
  // The tail still ends with the start of the term, so its continuation is on offer too.
  EXPECT_NE(bias->candidates(), fresh);

  // Clears only the emitted text; the terms and their boosts stay.
  bias->resetMatchState();
  EXPECT_TRUE(bias->tail().empty());
  EXPECT_EQ(bias->candidates(), fresh);
  // The start of a word matches again only once the term's start is emitted again.
  bias->observe(3);
  EXPECT_EQ(bias->candidates(), fresh);
}

TEST(NemotronVocabularyBiasTest, MatchesStartInsidePiecesAndTheLargestBoostWins) {
  // East-Asian terms carry no marks, so one character is a start and a match may begin
  // inside an emitted piece.
  const Pieces pieces{{0, "\u6771"}, {1, "\u5927\u6771\u4eac"}, {2, "\u30bf\u30ef\u30fc"}, {3, "\u4eac"}};
  auto tokyo = NemotronVocabularyBias::make({term("\u6771\u4eac\u30bf\u30ef\u30fc")}, pieces, 4.5f);
  ASSERT_TRUE(tokyo);
  // Only piece 0 is a prefix of the term. Piece 1 contains its beginning but starts with another
  // character, and piece 3 is the term's second character.
  EXPECT_EQ(ids(tokyo->candidates()), (std::vector<std::int64_t>{0}));
  tokyo->observe(1);  // 大東京 ends with the term's first two characters
  EXPECT_EQ(ids(tokyo->candidates()), (std::vector<std::int64_t>{0, 2}));

  // Two terms propose ▁new: it comes once, with the larger boost.
  auto both = NemotronVocabularyBias::make({term("Newton", 3.0f), term("Newark", 5.0f)},
                                           {{0, "\u2581new"}, {1, "ton"}, {2, "ark"}}, 4.5f);
  ASSERT_TRUE(both);
  EXPECT_EQ(both->candidates(), (std::vector<Candidate>{{0, 5.0f}}));
  both->observe(0);
  // Both terms have been started by the shared piece, and each now proposes its own ending with
  // its own boost, next to the shared start at 5.0.
  EXPECT_EQ(both->candidates(), (std::vector<Candidate>{{0, 5.0f}, {1, 3.0f}, {2, 5.0f}}));
}

// Which token one step picks from scripted logits, without a bias (the plain arg-max) and
// with the bias of the terms, after the given tokens were emitted.
TEST(NemotronVocabularyBiasTest, TheBoostDecidesBetweenScriptedLogits) {
  // Ids 0 to 5 are pieces; 6 is a tag and 7 the blank, which is no piece of the vocabulary.
  const Pieces pieces{{0, "\u2581kw"},  {1, "\u2581que"}, {2, "dra"}, {3, "\u2581the"},
                      {4, "\u2581cat"}, {5, ","},         {6, "<de>"}};
  // Lies one past the last piece, so the logits have 8 classes.
  constexpr std::int64_t kBlankId = 7;
  struct Case {
    std::string name;
    std::vector<CustomVocabularyTerm> terms;
    std::vector<std::int64_t> emitted;
    std::vector<float> logits;
    std::int64_t plain, biased;
  };
  const std::vector<CustomVocabularyTerm> quedra{term("Quedra")};
  // With the default boost of 4.5, the start of "Quedra" scores 2.0 + 4.5 = 6.5, which beats 5.0
  // but not 8.0. After piece 1, "dra" reaches 3.0 + 4.5 = 7.5 against 6.0; after piece 4 it gets
  // no boost and loses. Against the blank, 2.0 + 4.5 = 6.5 wins over 6.0 and only ties with 6.5,
  // so the blank stays. A weight of 1.0 lifts 2.0 to just 3.0.
  const std::vector<Case> cases{
      {"the term's start beats a close word", quedra, {}, {5.0f, 2.0f, 0, 0, 0, 0, 0, 1.0f}, 0, 1},
      {"a word far ahead stays", quedra, {}, {8.0f, 2.0f, 0, 0, 0, 0, 0, 1.0f}, 0, 0},
      {"its continuation follows its start", quedra, {1}, {0, 0, 3.0f, 6.0f, 0, 0, 0, 1.0f}, 3, 2},
      {"no continuation without the start", quedra, {4}, {0, 0, 3.0f, 6.0f, 0, 0, 0, 1.0f}, 3, 3},
      {"a tag between keeps the match", quedra, {1, 6}, {0, 0, 3.0f, 6.0f, 0, 0, 0, 1.0f}, 3, 2},
      {"a token where the model says blank", quedra, {1}, {0, 0, 2.0f, 0, 0, 0, 0, 6.0f}, kBlankId, 2},
      {"a tie keeps the plain choice", quedra, {1}, {0, 0, 2.0f, 0, 0, 0, 0, 6.5f}, kBlankId, kBlankId},
      {"a small weight boosts little", {term("Quedra", 1.0f)}, {}, {5.0f, 2.0f, 0, 0, 0, 0, 0, 1.0f}, 0, 0},
      {"an unrelated term changes nothing", {term("Tallow")}, {1}, {0, 0, 3.0f, 6.0f, 0, 0, 0, 1.0f}, 3, 3},
  };
  for (const Case& c : cases) {
    auto bias = NemotronVocabularyBias::make(c.terms, pieces, 4.5f);
    ASSERT_TRUE(bias) << c.name;
    // Must run before `candidates` is called, because the continuations depend on the tail these
    // ids build.
    for (const std::int64_t id : c.emitted) bias->observe(id);
    const auto logitAt = [&c](std::int64_t id) { return c.logits[static_cast<std::size_t>(id)]; };
    // Gives the first of equal maxima, the token a step would pick without a bias.
    const auto plain = std::max_element(c.logits.begin(), c.logits.end()) - c.logits.begin();
    EXPECT_EQ(plain, c.plain) << c.name;
    const auto classes = static_cast<std::int64_t>(c.logits.size());
    EXPECT_EQ(detail::boostedPick(plain, classes, bias->candidates(), logitAt), c.biased) << c.name;
  }
}

TEST(NemotronVocabularyBiasTest, ThePickVisitsCandidatesInOrderInsideTheLogitsOnly) {
  const std::vector<float> logits{0.0f, 5.0f, 4.0f};
  const auto logitAt = [&logits](std::int64_t id) { return logits[static_cast<std::size_t>(id)]; };
  // Scores are logit plus boost: `small` makes 4.0 + 1.0, `enough` 4.0 + 1.5, and `equal` brings
  // ids 0 and 2 both to 5.5. The ids in `outside` are not below the 3 classes and must be skipped
  // before `logitAt` is asked, since it would index past the vector.
  const std::vector<Candidate> small{{2, 1.0f}}, enough{{2, 1.5f}}, outside{{3, 100.0f}, {7, 100.0f}},
      equal{{0, 5.5f}, {2, 1.5f}};
  EXPECT_EQ(detail::boostedPick(1, 3, small, logitAt), 1);  // 5.0 is not exceeded
  EXPECT_EQ(detail::boostedPick(1, 3, enough, logitAt), 2);
  EXPECT_EQ(detail::boostedPick(1, 3, outside, logitAt), 1);
  EXPECT_EQ(detail::boostedPick(1, 3, equal, logitAt), 0);  // equal scores: the earlier candidate
  // Without candidates the plain choice is returned.
  EXPECT_EQ(detail::boostedPick(0, 2, {}, [](std::int64_t) { return 1.0f; }), 0);
}

TEST(NemotronVocabularyBiasTest, TheTraceSwitchAndItsLine) {
  // Only an unset or empty value, "0" and "false" in either case shown turn the trace off. Other
  // text turns it on, even "no" and "00".
  const std::vector<std::pair<std::optional<std::string>, bool>> switches{
      {std::nullopt, false}, {"", false},    {"0", false},  {"false", false}, {"FALSE", false},
      {"1", true},           {"true", true}, {"yes", true}, {"no", true},     {"00", true}};
  for (const auto& [value, on] : switches)
    EXPECT_EQ(detail::parseBiasLogSwitch(value), on) << value.value_or("unset");

  // The newline is part of the line. Numbers are printed short: 0.1f gives 0.1 without the digits
  // of its binary value, and 1e10f takes an exponent.
  EXPECT_EQ(detail::biasFlipLine("<blank>", 12.5f, "\u2581new", -3.0f),
            "bias-flip: '<blank>'(12.5) -> '\u2581new'(-3.0)\n");
  EXPECT_EQ(detail::biasFlipLine("?", 0.1f, "rk", 1e10f), "bias-flip: '?'(0.1) -> 'rk'(1e+10)\n");
}

}  // namespace
}  // namespace rivulet
