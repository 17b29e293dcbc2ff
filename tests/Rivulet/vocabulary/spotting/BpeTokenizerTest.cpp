/*
 * Checks byte-pair encoding against a tiny hand-made vocabulary, from JSON loading to the ids
 * produced, and then the folder-based tokenizer built on top of it. Each test derives its JSON
 * from one valid document and changes only what it is about. Merge order matters throughout, since
 * a pair's position in the list is its rank and decides which neighbours join first.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "Rivulet/vocabulary/spotting/BpeTokenizer.hpp"
#include "Rivulet/vocabulary/spotting/BpeTokenizerError.hpp"
#include "Rivulet/vocabulary/spotting/CtcTokenizer.hpp"
#include "Rivulet/vocabulary/spotting/CtcTokenizerError.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace rivulet {
namespace {

using Ids = std::vector<std::int64_t>;

// "▁" 1, letters a-e 2-6, "é" 11 and merged pieces; the merges given by the caller;
// "<unk>" 0 and "e" 99 are added tokens ("e" also in the vocabulary as 6).
nlohmann::json tokenizerJson(nlohmann::json merges) {
  // The "orphan" entry has no id; it is there to show that an incomplete added token does not stop
  // the load. Merges are a parameter because their order and notation are what the tests vary.
  return {{"added_tokens",
           nlohmann::json::array(
               {{{"id", 0}, {"content", "<unk>"}}, {{"id", 99}, {"content", "e"}}, {{"content", "orphan"}}})},
          {"model",
           {{"type", "BPE"},
            {"vocab",
             {{"\u2581", 1},
              {"a", 2},
              {"b", 3},
              {"c", 4},
              {"d", 5},
              {"e", 6},
              {"aa", 7},
              {"\u2581b", 8},
              {"bc", 9},
              {"\u2581bc", 10},
              {"\u00e9", 11}}},
            {"merges", std::move(merges)}}}};
}

std::shared_ptr<const BpeTokenizer> tokenizer() {
  // Earlier merges win. In "a▁bc" the pair "▁ b" joins before "b c", and "▁b c" then completes
  // "▁bc", so the ids are 2 and 10.
  return BpeTokenizer::fromJson(tokenizerJson({"a a", "\u2581 b", "b c", "\u2581b c"}));
}

TEST(BpeTokenizerTest, EncodingNormalizesMarksWordsAndMergesByRank) {
  struct Case {
    const char* name;
    std::string text;
    bool boundary;
    Ids ids;
  };
  const std::vector<Case> cases{
      {"empty", "", false, {}},
      {"empty with the mark", "", true, {1}},
      {"lower-cased, the space a mark; the best-ranked pair first", "A BC", false, {2, 10}},
      {"the same behind one more mark", "A BC", true, {1, 2, 10}},
      {"two spaces are two marks", "a  b", false, {2, 1, 8}},
      {"occurrences from the left never overlap", "aaa", false, {7, 2}},
      {"a tab is a piece of its own, unknown", "a\tb", false, {2, 0, 3}},
      {"a no-break space becomes a mark", "a\u00a0b", false, {2, 8}},
      {"full-width capitals become ASCII letters", "\uff21\uff22", false, {2, 3}},
      {"composed and decomposed forms are one piece", "e\u0301", false, {11}},
      {"an added token wins over the vocabulary", "e", false, {99}},
      {"the special-tokens flag adds nothing", "d", false, {5}},
  };
  const auto bpe = tokenizer();
  for (const Case& c : cases) EXPECT_EQ(bpe->encode(c.text, c.boundary), c.ids) << c.name;
}

TEST(BpeTokenizerTest, UnknownPiecesFallBackToUnkThenZero) {
  auto json = tokenizerJson(nlohmann::json::array());
  // The usual "<unk>" has id 0, which looks the same as the final fallback. Removing the added
  // tokens and giving the vocabulary entry 42 tells the two steps apart.
  json["added_tokens"] = nlohmann::json::array();
  json["model"]["vocab"]["<unk>"] = 42;
  EXPECT_EQ(BpeTokenizer::fromJson(json)->encode("z", false), (Ids{42}));
  json["model"]["vocab"].erase("<unk>");
  EXPECT_EQ(BpeTokenizer::fromJson(json)->encode("z", false), (Ids{0}));
}

TEST(BpeTokenizerTest, MergesLoadFromStringsAndFromPairsAlike) {
  const Ids expected = tokenizer()->encode("aa bc", true);
  // The arrays are spelled out because the JSON library reads a braced list of pairs that start
  // with strings as an object, not as a list of lists.
  const auto pairs = BpeTokenizer::fromJson(tokenizerJson(
      nlohmann::json::array({nlohmann::json::array({"a", "a"}), nlohmann::json::array({"\u2581", "b"}),
                             nlohmann::json::array({"b", "c"}), nlohmann::json::array({"\u2581b", "c"})})));
  EXPECT_EQ(pairs->encode("aa bc", true), expected);
  // Broken entries are dropped and do not take a rank: "b c" then outranks "▁ b".
  const auto dropped = BpeTokenizer::fromJson(
      tokenizerJson({"a", "a ", "", "  b c", "\u2581 b", nlohmann::json::array({"a", ""})}));
  // "b" and "c" join first and no merge attaches the mark to "bc", hence 1 and 9. Had "▁ b" ranked
  // higher, the ids would be 8 and 4.
  EXPECT_EQ(dropped->encode("bc", true), (Ids{1, 9}));
  // Two spaces: the second belongs to the right piece, so "a  a" names the pair ("a", " a").
  EXPECT_EQ(BpeTokenizer::fromJson(tokenizerJson({"a  a"}))->encode("aa", false), (Ids{2, 2}));
}

TEST(BpeTokenizerTest, MalformedFilesAreRefusedWithTheirReason) {
  using Kind = BpeTokenizerError::Kind;
  // `change` breaks one thing in an otherwise valid document, so the error can only be about that.
  // A field of the wrong type is reported as missing, and the model type is compared with regard
  // to case.
  struct Case {
    const char* name;
    std::function<void(nlohmann::json&)> change;
    Kind kind;
    std::string message;
  };
  const std::vector<Case> cases{
      {"root is an array", [](nlohmann::json& j) { j = nlohmann::json::array(); }, Kind::invalidJSON,
       "Invalid JSON: Root is not a dictionary"},
      {"no model", [](nlohmann::json& j) { j.erase("model"); }, Kind::missingField,
       "Missing required field: model"},
      {"no type", [](nlohmann::json& j) { j["model"].erase("type"); }, Kind::missingField,
       "Missing required field: model.type"},
      {"another type", [](nlohmann::json& j) { j["model"]["type"] = "bpe"; }, Kind::unsupportedTokenizerType,
       "Unsupported tokenizer type: bpe. Only 'BPE' is supported."},
      {"a vocabulary id that is text", [](nlohmann::json& j) { j["model"]["vocab"]["a"] = "2"; },
       Kind::missingField, "Missing required field: model.vocab"},
      {"merges that are no list", [](nlohmann::json& j) { j["model"]["merges"] = "a a"; }, Kind::missingField,
       "Missing required field: model.merges"},
      {"a merge that is a number", [](nlohmann::json& j) { j["model"]["merges"] = {1}; }, Kind::missingField,
       "Missing required field: model.merges"},
  };
  for (const Case& c : cases) {
    nlohmann::json json = tokenizerJson({"a a"});
    c.change(json);
    // Kind and message are both checked, so the exception has to be caught by hand; ADD_FAILURE
    // covers the case where nothing is thrown.
    try {
      BpeTokenizer::fromJson(json);
      ADD_FAILURE() << c.name << ": loaded";
    } catch (const BpeTokenizerError& error) {
      EXPECT_EQ(error.kind(), c.kind) << c.name;
      EXPECT_EQ(std::string(error.what()), c.message) << c.name;
    }
  }
}

TEST(BpeTokenizerTest, TheCtcTokenizerReadsItsFolderAndWrapsLoadErrors) {
  testing_support::TemporaryDirectory folder;
  // The folder is still empty here, so this check has to come before the first write.
  try {
    CtcTokenizer::load(folder.path());
    ADD_FAILURE() << "loaded without a file";
  } catch (const CtcTokenizerError& error) {
    EXPECT_EQ(error.kind(), CtcTokenizerError::Kind::tokenizerNotFound);
    EXPECT_EQ(std::string(error.what()), "tokenizer.json not found at " + folder.path().string());
  }
  // The temporary stream closes at the end of the statement, so the content is on disk before load
  // reads it. Each later write replaces the previous file.
  std::ofstream(folder.path() / "tokenizer.json") << "{\"model\": {\"type\": \"Unigram\"}}";
  try {
    CtcTokenizer::load(folder.path());
    ADD_FAILURE() << "loaded another model type";
  } catch (const CtcTokenizerError& error) {
    EXPECT_EQ(error.kind(), CtcTokenizerError::Kind::initializationFailed);
    // The inner tokenizer's message is kept after a prefix, so the reason for the refusal is not
    // lost in the wrapping.
    EXPECT_EQ(
        std::string(error.what()),
        "Failed to initialize HuggingFace tokenizer: Unsupported tokenizer type: Unigram. Only 'BPE' is "
        "supported.");
  }
  std::ofstream(folder.path() / "tokenizer.json") << "{not json";
  EXPECT_THROW(CtcTokenizer::load(folder.path()), CtcTokenizerError);

  std::ofstream(folder.path() / "tokenizer.json")
      << tokenizerJson({"a a", "\u2581 b", "b c", "\u2581b c"}).dump();
  const auto ctc = CtcTokenizer::load(folder.path());
  // encode puts the word mark in front, so "bc" becomes the single piece "▁bc"; without the mark
  // it is "bc". The variants list the marked form first.
  EXPECT_EQ(ctc->encode("bc"), (Ids{10}));
  EXPECT_EQ(ctc->encodeWithoutBoundary("bc"), (Ids{9}));
  EXPECT_EQ(ctc->encodeVariants("bc"), (std::vector<Ids>{{10}, {9}}));
}

}  // namespace
}  // namespace rivulet
