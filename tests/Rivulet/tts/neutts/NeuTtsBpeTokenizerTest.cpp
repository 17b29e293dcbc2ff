// The NeuTTS byte-level BPE tokenizer: the byte alphabet, the split pattern's pieces, the
// merge order, the file's forms (merges as strings or pairs, skipped entries keeping their
// ranks, added tokens before the vocabulary, a pattern nested in a sequence) and the
// layout errors, each on a small tokenizer file written by the test.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "Rivulet/tts/neutts/NeuTtsBpeTokenizer.hpp"
#include "Rivulet/tts/neutts/NeuTtsError.hpp"
#include "Rivulet/tts/neutts/detail/NeuTtsSplitPattern.hpp"
#include "platform/core/Error.hpp"
#include "platform/core/Unicode.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace rivulet {
namespace {

using Json = nlohmann::json;
using testing_support::TemporaryDirectory;

// Every printable ASCII symbol and the space symbol U+0120 as single-symbol tokens (id =
// byte value), so any unmerged ASCII text encodes byte by byte.
Json byteVocab() {
  Json vocab = Json::object();
  for (int byte = 32; byte < 127; ++byte) vocab[NeuTtsBpeTokenizer::byteChars()[byte]] = byte;
  return vocab;
}

Json tokenizerFile(Json vocab, Json merges) {
  return Json{{"model", {{"type", "BPE"}, {"vocab", std::move(vocab)}, {"merges", std::move(merges)}}}};
}

class NeuTtsBpeTokenizerTest : public ::testing::Test {
 protected:
  std::unique_ptr<NeuTtsBpeTokenizer> load(const Json& root) { return loadText(root.dump()); }
  std::unique_ptr<NeuTtsBpeTokenizer> loadText(const std::string& text) {
    const auto path = folder_ / ("tokenizer" + std::to_string(files_++) + ".json");
    testing_support::writeFile(path, text);
    return std::make_unique<NeuTtsBpeTokenizer>(path);
  }

 private:
  TemporaryDirectory folder_;
  int files_ = 0;
};

TEST(NeuTtsByteCharsTest, PrintableBytesKeepTheirCodePointOthersMoveAbove0x100) {
  const struct {
    int byte;
    char32_t codePoint;
  } cases[] = {{0, 0x100}, {32, 0x120}, {33, 33},     {126, 126}, {127, 0x121}, {160, 0x142},
               {161, 161}, {172, 172},  {173, 0x143}, {174, 174}, {255, 255}};
  for (const auto& c : cases)
    EXPECT_EQ(platform::unicode::decodeUtf8(NeuTtsBpeTokenizer::byteChars()[c.byte]),
              std::u32string(1, c.codePoint))
        << c.byte;
  std::set<std::string> distinct(NeuTtsBpeTokenizer::byteChars().begin(),
                                 NeuTtsBpeTokenizer::byteChars().end());
  EXPECT_EQ(distinct.size(), 256U);
}

TEST(NeuTtsSplitPatternTest, DefaultPatternCutsWordsSpacesDigitsAndContractions) {
  const neutts_detail::NeuTtsSplitPattern pattern(NeuTtsBpeTokenizer::kDefaultSplitPattern);
  const struct {
    std::string text;
    std::vector<std::string> pieces;
  } cases[] = {
      {"", {}},
      {"hello world", {"hello", " world"}},
      {"I'LL go", {"I", "'LL", " go"}},
      {"a  b", {"a", " ", " b"}},
      {"x123", {"x", "1", "2", "3"}},
      {"Hi!!\n\nyes", {"Hi", "!!\n\n", "yes"}},
      {"end  ", {"end", "  "}},
      {"caf\u00e9 \u0434\u0430", {"caf\u00e9", " \u0434\u0430"}},
      {"(ok)", {"(ok", ")"}},
      // Phonemes are read by code point, as the publisher's tokenizer does: a combining mark
      // (syllabic U+0329, nasal U+0303) is no letter, so it leaves its base letter's piece
      // and leads the next letters' piece, or stands alone at the end.
      {"bˈʌʔn\u0329", {"bˈʌʔn", "\u0329"}},
      {"bɔ\u0303ʒˈuʁ", {"bɔ", "\u0303ʒˈuʁ"}},
  };
  for (const auto& c : cases) EXPECT_EQ(pattern.pieces(c.text), c.pieces) << c.text;
}

// A downloaded tokenizer.json brings its own pattern: one that backtracks without end on a
// text is refused with a typed error instead of holding synthesis, while the tokenizer's
// own pattern still cuts long texts whole.
TEST(NeuTtsSplitPatternTest, SearchesThatRunAwayAreRefusedAndLongTextsStillCut) {
  const std::string letters(40, 'a');
  const struct {
    const char* name;
    std::string pattern;
    std::string text;
  } runaways[] = {
      {"NestedRepeats", "(\\p{L}+)+!", letters},
      {"RepeatedAlternatives", "(a|a|aa)*b", letters},
      {"OverlappingAlternatives", "(\\w|\\p{L})+!", letters},
  };
  for (const auto& c : runaways) {
    SCOPED_TRACE(c.name);
    const neutts_detail::NeuTtsSplitPattern pattern(c.pattern);
    try {
      static_cast<void>(pattern.pieces(c.text));
      ADD_FAILURE() << "cut";
    } catch (const NeuTtsError& error) {
      EXPECT_EQ(error.kind(), NeuTtsError::Kind::splitPatternRunaway);
    }
  }
  const neutts_detail::NeuTtsSplitPattern standard(NeuTtsBpeTokenizer::kDefaultSplitPattern);
  const std::string word(200000, 'a');
  EXPECT_EQ(standard.pieces(word), std::vector<std::string>{word});
  const std::string spaces(200000, ' ');
  EXPECT_EQ(standard.pieces(spaces + "x").size(), 2U);
}

TEST_F(NeuTtsBpeTokenizerTest, MergesByRankLeftmostFirstAndLooksUpTheVocabulary) {
  Json vocab = byteVocab();
  vocab["he"] = 1000;
  vocab["hel"] = 1001;
  vocab["\u0120w"] = 1002;
  vocab["aa"] = 1003;
  vocab["aaa"] = 1004;
  // Rank 0 "h e", rank 1 skipped (a number), rank 2 "he l" as a pair, rank 3 skipped (three
  // strings), rank 4 "Ġ w", rank 5 "a a"; "a a" listed again later would take that rank.
  const auto tokenizer = load(tokenizerFile(
      vocab,
      Json::array({"h e", 7, Json::array({"he", "l"}), Json::array({"x", "y", "z"}), "\u0120 w", "a a"})));
  const struct {
    std::string text;
    std::vector<std::int64_t> ids;
  } cases[] = {
      {"", {}},
      {"hello", {1001, 'l', 'o'}},
      {"hello world", {1001, 'l', 'o', 1002, 'o', 'r', 'l', 'd'}},
      // One occurrence per pass, leftmost first: "aaa" becomes "aa" + "a", never "a" + "aa".
      {"aaa", {1003, 'a'}},
      {"aaaa", {1003, 1003}},
      // Special-token text is ordinary text here.
      {"<he>", {'<', 1000, '>'}},
  };
  for (const auto& c : cases) EXPECT_EQ(tokenizer->encode(c.text), c.ids) << c.text;
}

TEST_F(NeuTtsBpeTokenizerTest, SymbolsMissingFromTheVocabularyAreDropped) {
  const auto tokenizer =
      load(tokenizerFile(Json{{"a", 1}, {"ab", 2}, {"skipped", "text"}}, Json::array({"a b"})));
  // "c" and the space symbol have no id; "ab" merges into a known token.
  EXPECT_EQ(tokenizer->encode("ab c a"), (std::vector<std::int64_t>{2, 1}));
  EXPECT_EQ(tokenizer->tokenId("skipped"), std::nullopt);
}

TEST_F(NeuTtsBpeTokenizerTest, LaterRankOfARepeatedMergeWins) {
  Json vocab = byteVocab();
  vocab["ab"] = 500;
  vocab["bc"] = 501;
  // "a b" first at rank 0, listed again at rank 2 behind "b c" (rank 1): "bc" merges first.
  const auto tokenizer = load(tokenizerFile(vocab, Json::array({"a b", "b c", Json::array({"a", "b"})})));
  EXPECT_EQ(tokenizer->encode("abc"), (std::vector<std::int64_t>{'a', 501}));
}

TEST_F(NeuTtsBpeTokenizerTest, TokenIdPrefersAddedTokensThenTheVocabulary) {
  Json root = tokenizerFile(Json{{"<|speech_0|>", 10}, {"<|HAPPY|>", 11}, {"plain", 12}}, Json::array());
  root["added_tokens"] = Json::array({Json{{"content", "<|speech_0|>"}, {"id", 99}},
                                      Json{{"content", "<|A|>"}, {"id", "7"}}, Json{{"id", 5}}, 3});
  const auto tokenizer = load(root);
  EXPECT_EQ(tokenizer->tokenId("<|speech_0|>"), 99);
  EXPECT_EQ(tokenizer->tokenId("<|HAPPY|>"), 11);
  EXPECT_EQ(tokenizer->tokenId("<|A|>"), std::nullopt);
  EXPECT_EQ(tokenizer->tokenId("absent"), std::nullopt);

  // Without "added_tokens" only the vocabulary answers.
  const auto bare = load(tokenizerFile(Json{{"<|speech_0|>", 10}}, Json::array()));
  EXPECT_EQ(bare->tokenId("<|speech_0|>"), 10);
}

TEST_F(NeuTtsBpeTokenizerTest, SplitPatternComesFromTheFileOrFallsBackToTheDefault) {
  Json vocab = byteVocab();
  const Json digitsOnly = {{"type", "Split"}, {"pattern", {{"Regex", "\\p{N}+"}}}, {"behavior", "Isolated"}};
  const struct {
    const char* name;
    Json preTokenizer;
    std::vector<std::int64_t> ids;  // of "ab 12"
  } cases[] = {
      {"own split", digitsOnly, {'1', '2'}},
      {"inside a sequence",
       Json{{"type", "Sequence"}, {"pretokenizers", Json::array({Json{{"type", "ByteLevel"}}, digitsOnly})}},
       {'1', '2'}},
      {"string pattern", Json{{"type", "Split"}, {"pattern", {{"String", "b"}}}}, {'a', 'b', ' ', '1', '2'}},
      {"other type", Json{{"type", "ByteLevel"}}, {'a', 'b', ' ', '1', '2'}},
  };
  for (const auto& c : cases) {
    Json root = tokenizerFile(vocab, Json::array());
    root["pre_tokenizer"] = c.preTokenizer;
    // The space symbol U+0120 is id 32 in the byte vocabulary.
    std::vector<std::int64_t> expected = c.ids;
    for (auto& id : expected)
      if (id == ' ') id = 32;
    EXPECT_EQ(load(root)->encode("ab 12"), expected) << c.name;
  }
}

TEST_F(NeuTtsBpeTokenizerTest, MalformedFilesFailWithWhatIsWrong) {
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"[1, 2]", "Malformed tokenizer.json: root is not an object"},
      {"{}", "Malformed tokenizer.json: missing model.vocab"},
      {R"({"model": 3})", "Malformed tokenizer.json: missing model.vocab"},
      {R"({"model": {"vocab": []}})", "Malformed tokenizer.json: missing model.vocab"},
      {R"({"model": {"vocab": {}}})", "Malformed tokenizer.json: missing model.merges"},
      {R"({"model": {"vocab": {}, "merges": {}}})", "Malformed tokenizer.json: missing model.merges"},
  };
  for (const auto& c : cases) {
    try {
      loadText(c.text);
      ADD_FAILURE() << c.text;
    } catch (const NeuTtsError& error) {
      EXPECT_EQ(error.kind(), NeuTtsError::Kind::malformedTokenizerJson);
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
  try {
    loadText("{not json");
    ADD_FAILURE();
  } catch (const NeuTtsError& error) {
    EXPECT_EQ(error.kind(), NeuTtsError::Kind::malformedTokenizerJson);
  }
  Json root = tokenizerFile(Json::object(), Json::array());
  root["pre_tokenizer"] = {{"type", "Split"}, {"pattern", {{"Regex", "(unclosed"}}}};
  try {
    load(root);
    ADD_FAILURE();
  } catch (const NeuTtsError& error) {
    EXPECT_EQ(error.kind(), NeuTtsError::Kind::invalidSplitPattern);
  }
  TemporaryDirectory empty;
  EXPECT_THROW(NeuTtsBpeTokenizer(empty / "tokenizer.json"), platform::PosixError);
}

}  // namespace
}  // namespace rivulet
