/*
 * Pins how metadata.json becomes a streaming configuration and how the tokenizer turns ids into
 * text and a language. The configuration tests write JSON to a temporary file and read it back
 * through `fromFile`, looking at derived defaults, refused values and the lookup of prompt ids.
 * The tokenizer test builds a small piece table in memory and decodes id lists that mix words with
 * language tags.
 */
#include <gtest/gtest.h>

#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/asr/streaming/StreamingAsrError.hpp"
#include "Rivulet/asr/streaming/multilingual/NemotronMultilingualStreamingConfig.hpp"
#include "Rivulet/asr/streaming/multilingual/NemotronMultilingualTokenizer.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace rivulet {
namespace {

using testing_support::TemporaryDirectory;
using testing_support::writeFile;

// The directory goes away on return, so the configuration has to be complete by then and may not
// read the file later.
NemotronMultilingualStreamingConfig read(const std::string& json) {
  TemporaryDirectory directory;
  writeFile(directory.path() / "metadata.json", json);
  return NemotronMultilingualStreamingConfig::fromFile(directory.path() / "metadata.json");
}

TEST(NemotronMultilingualStreamingConfigTest, DefaultsFollowTheValuesRead) {
  const NemotronMultilingualStreamingConfig builtIn;
  const auto empty = read("{}");
  EXPECT_EQ(empty.chunkMs, builtIn.chunkMs);
  EXPECT_EQ(empty.totalMelFrames, 121);
  EXPECT_EQ(empty.blankIdx, 13087);
  EXPECT_EQ(empty.cacheChannelShape, (std::vector<std::int64_t>{1, 24, 56, 1024}));
  EXPECT_EQ(empty.promptDictionary, builtIn.promptDictionary);
  // 112 new mel frames of 160 samples each; the total of 121 adds the 9 cached ones.
  EXPECT_EQ(builtIn.chunkSamples(), 17920);

  // With no "chunk_ms" given, the duration follows from the frames: 56 at 10 ms each.
  const auto half = read(R"({"chunk_mel_frames": 56, "pre_encode_cache": 4})");
  EXPECT_EQ(half.chunkMs, 560);
  EXPECT_EQ(half.totalMelFrames, 65);  // + 9 whatever the cache reads
  // The blank defaults to the id right after the vocabulary. An explicit 0 is a value of its own
  // and does not count as missing.
  EXPECT_EQ(read(R"({"vocab_size": 4096})").blankIdx, 4096);
  EXPECT_EQ(read(R"({"vocab_size": 4096, "blank_idx": 0})").blankIdx, 0);
  // One entry that is no number discards the whole dictionary, "en" included, and leaves only
  // "auto".
  EXPECT_EQ(read(R"({"prompt_dictionary": {"en": 3, "de": "x"}})").promptDictionary,
            (std::map<std::string, std::int64_t>{{"auto", 101}}));
  // The repeated 7 collapses because the tag ids are a set.
  EXPECT_EQ(read(R"({"lang_tag_token_ids": [7, 8, 7], "num_prompts": 2.0})").langTagTokenIds,
            (std::set<std::int64_t>{7, 8}));
}

// JSON that parses but is no object gives an ASRError with a fixed text; bad values and broken
// JSON give a StreamingAsrError. The large numbers, such as 2^62 and 2^32, all fit 64 bits and are
// still refused.
TEST(NemotronMultilingualStreamingConfigTest, UnusableMetadataIsRefused) {
  try {
    read("[1, 2]");
    FAIL();
  } catch (const ASRError& error) {
    EXPECT_STREQ(error.what(), "ASR processing failed: Invalid multilingual metadata.json format");
  }
  // Values the recognizer could not size its arrays or hold its ids with.
  for (const char* json : {R"({"chunk_mel_frames": 0})", R"({"chunk_mel_frames": 4611686018427387904})",
                           R"({"blank_idx": 4294967296})", R"({"default_prompt_id": 3000000000})",
                           R"({"mel_features": -1})", R"({"cache_time_shape": [1, 0]})", "{"})
    EXPECT_THROW(read(json), StreamingAsrError) << json;
}

TEST(NemotronMultilingualStreamingConfigTest, PromptIdsTryTheCodeThenItsNormalFormsThenTheBaseLanguage) {
  NemotronMultilingualStreamingConfig config;
  config.promptDictionary = {{"auto", 101}, {"en", 3}, {"en-US", 5}};
  // "EN_us" is normalised to "en-US" and gives 5. "en-GB" has no entry and falls back to "en".
  // "de" has neither, so it takes the id of "auto", as do a missing and an empty code. In "-en"
  // the empty part before the hyphen is passed over.
  const std::vector<std::pair<std::optional<std::string>, std::int64_t>> cases{
      {"en_US", 5},        {"EN_us", 5}, {"en-GB", 3},  {"EN", 3}, {"de", 101},
      {std::nullopt, 101}, {"", 101},    {"auto", 101}, {"-en", 3}};
  for (const auto& [code, id] : cases) EXPECT_EQ(config.promptId(code), id) << code.value_or("(none)");
}

std::shared_ptr<const Tokenizer> pieces(std::unordered_map<std::int64_t, std::string> table) {
  return std::make_shared<const Tokenizer>(std::move(table));
}

TEST(NemotronMultilingualTokenizerTest, TagsNeverReachTheTextAndTheFirstNamesTheLanguage) {
  // Id 10 is declared a tag but has no piece, and id 9 is a tag with nothing between its brackets.
  const NemotronMultilingualTokenizer tokenizer(pieces({{7, "<fr>"},
                                                        {8, "<de>"},
                                                        {9, "<>"},
                                                        {20, "\u2581bon"},
                                                        {21, "jour"},
                                                        {30, "\u2581a"},
                                                        {31, "\u2581\u2581b"},
                                                        {32, "\u2581"},
                                                        {33, "\t\u00A0x\u00A0"}}),
                                                {7, 8, 9, 10});
  struct Case {
    std::vector<std::int64_t> ids;
    std::string text;
    std::optional<std::string> language;
  };
  // In the first case 7 sets "fr" and the later 8 is dropped without changing it. Pieces 30, 31
  // and 32 join to a, two marks, b and a mark: the run becomes one space and the outer ones are
  // trimmed. Tag 9 yields an empty language, which differs from none at all. Id 99 is unknown and
  // adds nothing.
  const std::vector<Case> cases{
      {{7, 20, 21, 8}, "bonjour", "fr"},
      {{10, 8, 7}, "", "de"},  // a tag without a piece leaves detection
                               // open
      {{30, 31, 32}, "a b", std::nullopt},
      {{9, 30}, "a", ""},
      {{33}, "x", std::nullopt},
      {{99, 30}, "a", std::nullopt},
  };
  for (const Case& c : cases) {
    const NemotronMultilingualDecoded decoded = tokenizer.decode(c.ids);
    EXPECT_EQ(decoded.text, c.text);
    EXPECT_EQ(decoded.detectedLanguage, c.language);
  }
  EXPECT_EQ(tokenizer.langTagTokenId("de"), 8);
  // The lookup by language is case-sensitive.
  EXPECT_EQ(tokenizer.langTagTokenId("DE"), std::nullopt);
  EXPECT_EQ(tokenizer.rawToken(20), "\u2581bon");
  EXPECT_EQ(NemotronMultilingualTokenizer::stripAngleBrackets("<en>"), "en");
  // A lone bracket is kept: both are needed before anything is stripped.
  EXPECT_EQ(NemotronMultilingualTokenizer::stripAngleBrackets("<"), "<");
  EXPECT_EQ(NemotronMultilingualTokenizer::stripAngleBrackets("<>"), "");
}

}  // namespace
}  // namespace rivulet
