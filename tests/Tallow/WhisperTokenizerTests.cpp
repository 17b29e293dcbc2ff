/*
 * Runs a whole Whisper-style tokenizer, built from the shared fixtures, from text to ids and back.
 * Some tests load it from a temporary folder through the hub wrapper, the others construct it
 * directly from JSON. They cover the prompt template, merges, space clean-up, random Unicode round
 * trips and the errors for incomplete configurations.
 */
#include <gtest/gtest.h>

#include <random>

#include "Tallow/tokenizers/PreTrainedTokenizer.hpp"
#include "Tallow/tokenizers/TokenizerError.hpp"
#include "Tallow/tokenizers/TokenizerWrapper.hpp"
#include "Tallow/tokenizers/UnicodeText.hpp"
#include "tests/Tallow/TokenizerFixtures.hpp"

namespace tallow {
namespace {

// Keeps the cache inside the test's own folder and points the endpoint at the local machine, so
// loading does not rely on a remote server.
HubApiWrapper offlineHub(const std::filesystem::path& folder) {
  return HubApiWrapper(folder / "cache", std::string(), std::string("http://127.0.0.1:1"), false);
}

PreTrainedTokenizer whisper(bool cleanUp = true) {
  return PreTrainedTokenizer(Config::fromJsonTree(fixtures::whisperTokenizerConfig(cleanUp)),
                             Config::fromJsonTree(fixtures::whisperTokenizerData()), true);
}

TEST(WhisperTokenizer, LoadsFromFolderEncodesPromptAndDecodesTimestamps) {
  testing_support::TemporaryDirectory folder;
  fixtures::writeFolder(folder.path(), fixtures::whisperTokenizerConfig(), fixtures::whisperTokenizerData());
  const auto tokenizer =
      auto_tokenizer_wrapper::fromModelFolder(folder.path(), offlineHub(folder.path()), true);

  // Special tokens written in the text get their ids even with the template off. No merge joins a
  // space with H, so the space stays as byte 32 before 262, while the space in " the" merges into
  // 258.
  EXPECT_EQ(
      tokenizer.encode("<|startoftranscript|><|en|><|transcribe|><|notimestamps|> Hello the world", false),
      (std::vector<int>{264, 265, 266, 267, 32, 262, 258, 32, 119, 111, 114, 108, 100}));
  // The template puts the start and no-timestamps tokens in front and the end token behind.
  EXPECT_EQ(tokenizer.encode("Hello"), (std::vector<int>{264, 267, 262, 263}));
  EXPECT_EQ(tokenizer.encode("Hello"), tokenizer.encode("Hello", true));

  const std::vector<int> withTimestamps{264, 265, 266, 268, 262, 258, 263};
  EXPECT_EQ(tokenizer.decode(withTimestamps),
            "<|startoftranscript|><|en|><|transcribe|><|0.00|>Hello the<|endoftext|>");
  // The timestamp 268 is marked special in the fixture, so it disappears along with the prompt
  // tokens.
  EXPECT_EQ(tokenizer.decode(withTimestamps, true), "Hello the");
  EXPECT_EQ(tokenizer.convertTokenToId("<|en|>"), 265);
  EXPECT_EQ(tokenizer.convertIdToToken(268), "<|0.00|>");
  EXPECT_EQ(tokenizer.convertIdToToken(9999), std::nullopt);
  EXPECT_EQ(tokenizer.eosTokenId(), 263);
}

TEST(WhisperTokenizer, TokenizesThroughMergesAndAddedTokens) {
  const auto tokenizer = whisper();
  const std::string g = "\xC4\xA0";  // Ġ
  struct Case {
    std::string text;
    std::vector<std::string> tokens;
  };
  // Each byte appears as its byte-level character: the newline becomes Ċ, and the two bytes of é
  // become Ã and ©, two separate tokens.
  const Case cases[] = {
      {"", {}},
      {"Hello the", {"Hello", g + "the"}},
      {"hehe", {"he", "he"}},
      {"<|en|>Hello", {"<|en|>", "Hello"}},
      {"a\n", {"a", "\xC4\x8A"}},
      {"\xC3\xA9", {"\xC3\x83", "\xC2\xA9"}},
      {"x<|endoftext|>y", {"x", "<|endoftext|>", "y"}},
  };
  for (const auto& c : cases) EXPECT_EQ(tokenizer.tokenize(c.text), c.tokens) << c.text;
}

TEST(WhisperTokenizer, CleanUpFollowsTheConfiguration) {
  // One id list serves both decoders, since the setting acts on decoding alone.
  const auto ids = whisper().encode("Hello , world !", false);
  EXPECT_EQ(whisper(true).decode(ids), "Hello, world!");
  EXPECT_EQ(whisper(false).decode(ids), "Hello , world !");
  EXPECT_EQ(whisper().decode({}), "");
}

std::string randomText(std::mt19937& random) {
  // Both ends of each range are included. A range is picked first and a point within it second, so
  // small ranges such as the zero-width characters turn up as often as large ones. No range
  // touches the surrogates, which have no valid UTF-8 form.
  static const std::vector<std::pair<char32_t, char32_t>> ranges = {
      {0x20, 0x7E},     {0x09, 0x0D},       {0xA0, 0x24F},  {0x300, 0x36F},   {0x391, 0x3C9},
      {0x4E00, 0x4E80}, {0x1F600, 0x1F64F}, {0x600, 0x6FF}, {0x200B, 0x200D}, {0xAC00, 0xAC40}};
  std::uniform_int_distribution<std::size_t> length(0, 24);
  std::uniform_int_distribution<std::size_t> pick(0, ranges.size() - 1);
  std::u32string points;
  for (std::size_t n = length(random); n > 0; --n) {
    const auto [low, high] = ranges[pick(random)];
    points.push_back(std::uniform_int_distribution<char32_t>(low, high)(random));
  }
  return unicode_text::fromCodePoints(points);
}

TEST(WhisperTokenizer, EncodeDecodeRoundTripsArbitraryUnicode) {
  // Clean-up must be off, as it would remove spaces before punctuation and change the text. All
  // 256 byte values have ids, so no input is unknown.
  const auto tokenizer = whisper(false);
  std::mt19937 random(20261212);
  for (int i = 0; i < 400; ++i) {
    const auto text = randomText(random);
    const auto ids = tokenizer.encode(text, false);
    EXPECT_EQ(tokenizer.decode(ids), text) << "case " << i;
    // With special tokens around it, skipping them gives the text back as well.
    EXPECT_EQ(tokenizer.decode(tokenizer.encode(text), true), text) << "case " << i;
  }
}

TEST(WhisperTokenizer, ConstructionFailures) {
  auto data = fixtures::whisperTokenizerData();
  struct Case {
    nlohmann::json config;
    nlohmann::json data;
    std::string message;
  };
  // These are copies, so erasing a key leaves data intact for the other cases.
  auto noVocab = data;
  noVocab["model"].erase("vocab");
  auto noMerges = data;
  noMerges["model"].erase("merges");
  auto badDecoder = data;
  badDecoder["decoder"] = {{"type", "Nope"}};
  // The Fast suffix is dropped before the class is looked up, so the messages name FooTokenizer
  // and, for Fast alone, an empty string. The last three use a supported class to get as far as
  // the errors in the data.
  const Case cases[] = {
      {{{"clean_up_tokenization_spaces", true}},
       data,
       "The tokenizer class is not specified in the configuration."},
      {{{"tokenizer_class", "FooTokenizerFast"}},
       data,
       "The tokenizer type 'FooTokenizer' is not supported."},
      {{{"tokenizer_class", "Fast"}}, data, "The tokenizer type '' is not supported."},
      {{{"tokenizer_class", "GPT2Tokenizer"}},
       noVocab,
       "Vocabulary file is missing from the tokenizer configuration."},
      {{{"tokenizer_class", "GPT2Tokenizer"}}, noMerges, "BPETokenizer requires merges"},
      {{{"tokenizer_class", "GPT2Tokenizer"}}, badDecoder, "Unsupported Decoder type: Nope"},
  };
  for (const auto& c : cases) {
    try {
      PreTrainedTokenizer(Config::fromJsonTree(c.config), Config::fromJsonTree(c.data), true);
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const Error& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

TEST(WhisperTokenizer, MissingTokenizerConfigurationIsReported) {
  testing_support::TemporaryDirectory folder;
  // Writes tokenizer.json without tokenizer_config.json, so the configuration is the one part that
  // is absent.
  testing_support::writeFile(folder / "tokenizer.json", fixtures::whisperTokenizerData().dump());
  try {
    auto_tokenizer_wrapper::fromModelFolder(folder.path(), offlineHub(folder.path()), true);
    ADD_FAILURE();
  } catch (const TokenizerError& error) {
    EXPECT_EQ(error.code(), TokenizerError::Code::missingConfig);
  }
}

}  // namespace
}  // namespace tallow
