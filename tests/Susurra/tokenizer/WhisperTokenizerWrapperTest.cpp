/*
 * Checks how WhisperTokenizerWrapper turns a vocabulary into special token ids, language ids and
 * word splits, and how dominantLanguageCode picks a language from a text's script. The wrappers
 * come from whisper(), which can drop vocabulary entries, so one helper serves both complete and
 * gapped vocabularies. Table rows run under SCOPED_TRACE, so a failure names its row. The
 * splitting test builds its expected tokens with the wrapper under test and so leans on the
 * encoding that the forwarding test pins down.
 */
#include <gtest/gtest.h>

#include "Susurra/tokenizer/DominantLanguage.hpp"
#include "Susurra/tokenizer/WhisperTokenizerWrapper.hpp"
#include "tests/Susurra/tokenizer/WhisperTokenizerFiles.hpp"

namespace susurra {
namespace {

using Ids = std::vector<std::int64_t>;

}  // namespace

// Stays outside the unnamed namespace because GoogleTest finds PrintTo by argument-dependent
// lookup in the namespace of the printed type. It gives a failed comparison readable fields.
void PrintTo(const SpecialTokens& t, std::ostream* os) {
  *os << "{end " << t.endToken << ", en " << t.englishToken << ", nospeech " << t.noSpeechToken
      << ", notimestamps " << t.noTimestampsToken << ", begin " << t.specialTokenBegin << ", prev "
      << t.startOfPreviousToken << ", sot " << t.startOfTranscriptToken << ", time " << t.timeTokenBegin
      << ", transcribe " << t.transcribeToken << ", translate " << t.translateToken << ", space "
      << t.whitespaceToken << "}";
}

namespace {

// Texts in leftOut are missing from the vocabulary. With unknownIsEndOfText set, looking one up
// answers the end-of-text id rather than no id, so the wrapper can't spot the gap by an empty
// answer.
WhisperTokenizerWrapper whisper(const std::set<std::string>& leftOut = {}, bool unknownIsEndOfText = false) {
  return WhisperTokenizerWrapper(test::loadWhisperTokenizer(leftOut, unknownIsEndOfText));
}

TEST(WhisperTokenizerWrapper, ResolvesSpecialTokensFromTheVocabulary) {
  const auto tokenizer = whisper();
  const SpecialTokens expected{.endToken = 257,
                               .englishToken = 259,
                               .noSpeechToken = 266,
                               .noTimestampsToken = 267,
                               .specialTokenBegin = 257,
                               .startOfPreviousToken = 265,
                               .startOfTranscriptToken = 258,
                               .timeTokenBegin = 268,
                               .transcribeToken = 264,
                               .translateToken = 263,
                               .whitespaceToken = 220};
  EXPECT_EQ(tokenizer.specialTokens(), expected);
}

struct MissingToken {
  std::string text;
  // A pointer to member lets one loop patch a different field for each row.
  std::int64_t SpecialTokens::*field;
  std::int64_t fallback;
};

TEST(WhisperTokenizerWrapper, MissingSpecialTokenTakesItsFallbackAndLeavesTheOthers) {
  const std::vector<MissingToken> cases = {
      {"<|endoftext|>", &SpecialTokens::endToken, 50257},
      {"<|en|>", &SpecialTokens::englishToken, 50259},
      {"<|nospeech|>", &SpecialTokens::noSpeechToken, 50362},
      {"<|notimestamps|>", &SpecialTokens::noTimestampsToken, 50363},
      {"<|startofprev|>", &SpecialTokens::startOfPreviousToken, 50361},
      {"<|startoftranscript|>", &SpecialTokens::startOfTranscriptToken, 50258},
      {"<|0.00|>", &SpecialTokens::timeTokenBegin, 50364},
      {"<|transcribe|>", &SpecialTokens::transcribeToken, 50359},
      {"<|translate|>", &SpecialTokens::translateToken, 50358},
  };
  // Each expectation starts from these resolved ids and changes only what the missing text
  // affects, so a fallback that spills into another field fails as well.
  const SpecialTokens complete = whisper().specialTokens();
  for (const auto& missing : cases) {
    SCOPED_TRACE(missing.text);
    SpecialTokens expected = complete;
    expected.*missing.field = missing.fallback;
    // specialTokenBegin has no row of its own because it follows endToken: without "<|endoftext|>"
    // both become 50257, while in the other rows both stay 257.
    if (missing.field == &SpecialTokens::endToken) expected.specialTokenBegin = missing.fallback;
    const SpecialTokens actual = whisper({missing.text}).specialTokens();
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(actual.endToken, actual.specialTokenBegin);
  }
}

TEST(WhisperTokenizerWrapper, LanguageTokensAreThoseAboveTheFirstSpecialToken) {
  // "<|fr|>" lies below the end-of-text token and so is no language token.
  EXPECT_EQ(whisper().allLanguageTokens(), (std::set<std::int64_t>{259, 260, 261, 262}));
  // "<|ja|>" is 260, so losing both texts takes 260 and 262 out of the full set. In the
  // end-of-text variant the lookups answer 257, which isn't above the first special id 257 and so
  // must not show up.
  EXPECT_EQ(whisper({"<|ja|>", "<|th|>"}).allLanguageTokens(), (std::set<std::int64_t>{259, 261}));
  // A tokenizer answering the end-of-text id for unknown texts adds nothing for them.
  EXPECT_EQ(whisper({"<|ja|>", "<|th|>"}, true).allLanguageTokens(), (std::set<std::int64_t>{259, 261}));
}

TEST(WhisperTokenizerWrapper, ForwardsEncodingDecodingAndConversions) {
  const auto tokenizer = whisper();
  EXPECT_EQ(tokenizer.encode("Hi"), (Ids{'H', 'i'}));
  EXPECT_EQ(tokenizer.decode({258, 'H', 'i', 268}), "<|startoftranscript|>Hi<|0.00|>");
  EXPECT_EQ(tokenizer.convertTokenToId("<|ja|>"), 260);
  EXPECT_EQ(tokenizer.convertTokenToId("<|xx|>"), std::nullopt);
  EXPECT_EQ(tokenizer.convertIdToToken(268), "<|0.00|>");
  // Ids beyond the wrapped tokenizer's id range are in no vocabulary.
  EXPECT_EQ(tokenizer.convertIdToToken(std::int64_t{1} << 40), std::nullopt);
  // An id without a token is skipped in the middle of a sequence; its neighbours still decode and
  // join up.
  EXPECT_EQ(tokenizer.decode({'H', std::int64_t{1} << 40, 'i'}), "Hi");
}

// Joins raw special ids with encoded text, which lets a row mix both in one token list.
Ids concat(std::initializer_list<Ids> parts) {
  Ids all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// words and wordTokens run in parallel: entry i of one is the text of entry i of the other. In
// each row the wordTokens joined in order give back tokens, so splitting neither drops nor
// reorders an id.
struct SplitCase {
  std::string name;
  Ids tokens;
  std::vector<std::string> words;
  std::vector<Ids> wordTokens;
};

TEST(WhisperTokenizerWrapper, SplitsIntoWords) {
  const auto tokenizer = whisper();
  auto enc = [&](const std::string& text) { return tokenizer.encode(text); };
  // In "a,b c" the comma opens a word, "b" has no leading space and joins it as ",b", and " c"
  // starts anew. The same rule turns {258, 'H', 'i'} into one word, whereas " Hi" after 259 stands
  // alone. The Chinese row holds no language token, so the text itself has to select splitting by
  // character.
  const std::vector<SplitCase> cases = {
      {"empty", {}, {}, {}},
      {"spaces, with special and timestamp tokens as words of their own",
       concat({{258, 259}, enc(" Hi you."), {268}}),
       {"<|startoftranscript|>", "<|en|>", " Hi", " you", ".", "<|0.00|>"},
       {{258}, {259}, enc(" Hi"), enc(" you"), enc("."), {268}}},
      {"a text token without a leading space is glued even to a special token",
       concat({{258}, enc("Hi")}),
       {"<|startoftranscript|>Hi"},
       {concat({{258}, enc("Hi")})}},
      {"the first special id is left out of the language text but still a word",
       concat({enc("ok"), {257}}),
       {"ok", "<|endoftext|>"},
       {enc("ok"), {257}}},
      {"a subword without a leading space is glued, also after lone punctuation",
       enc("a,b c"),
       {"a", ",b", " c"},
       {enc("a"), enc(",b"), enc(" c")}},
      {"a two-byte character waits for its second byte and stays in its word",
       enc(" caf\xC3\xA9 au"),
       {" caf\xC3\xA9", " au"},
       {enc(" caf\xC3\xA9"), enc(" au")}},
      {"Japanese splits per decodable character",
       concat({{258, 260}, enc("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E")}),
       {"<|startoftranscript|>", "<|ja|>", "\xE6\x97\xA5", "\xE6\x9C\xAC", "\xE8\xAA\x9E"},
       {{258}, {260}, enc("\xE6\x97\xA5"), enc("\xE6\x9C\xAC"), enc("\xE8\xAA\x9E")}},
      {"Chinese splits per decodable character",
       enc("\xE4\xBD\xA0\xE5\xA5\xBD"),
       {"\xE4\xBD\xA0", "\xE5\xA5\xBD"},
       {enc("\xE4\xBD\xA0"), enc("\xE5\xA5\xBD")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const WordTokens split = tokenizer.splitToWordTokens(c.tokens);
    EXPECT_EQ(split.words, c.words);
    EXPECT_EQ(split.wordTokens, c.wordTokens);
  }
}

// Latin letters, digits and punctuation yield no code, not even "en". The last row puts "ok "
// before the bytes of the fourth and still expects "zh", so a few Latin letters don't hide the
// main script.
TEST(DominantLanguage, RecognizesLanguagesByTheirScript) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"", std::nullopt},
      {"Hello world", std::nullopt},
      {"123 ...", std::nullopt},
      {"\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB8\x96\xE7\x95\x8C", "zh"},
      {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xA7\xE3\x81\x99", "ja"},
      {"\xE3\x82\xAB\xE3\x82\xBF\xE3\x82\xAB\xE3\x83\x8A", "ja"},
      {"\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5", "th"},
      {"\xEC\x95\x88\xEB\x85\x95", "ko"},
      {"ok \xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB8\x96\xE7\x95\x8C", "zh"},
  };
  for (const auto& [text, code] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(dominantLanguageCode(text), code);
  }
}

}  // namespace
}  // namespace susurra
