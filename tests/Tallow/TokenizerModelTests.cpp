/*
 * Tests the BPE, unigram and WordPiece models by themselves, then the pre-trained and Llama
 * tokenizers that wrap such a model in normalizing, splitting, post-processing and decoding steps.
 * Inline JSON is parsed into Config values and handed to a constructor, and the tokens, ids or
 * errors that come out are compared with expected ones. Each test builds its own tokenizers, so no
 * test depends on another having run.
 */
#include <gtest/gtest.h>

#include "Tallow/tokenizers/BPETokenizer.hpp"
#include "Tallow/tokenizers/BertTokenizer.hpp"
#include "Tallow/tokenizers/PreTrainedTokenizer.hpp"
#include "Tallow/tokenizers/TokenizerError.hpp"
#include "Tallow/tokenizers/UnigramTokenizer.hpp"
#include "tests/Tallow/TokenizerFixtures.hpp"

namespace tallow {
namespace {
using fixtures::config;
using Tokens = std::vector<std::string>;

// Splices merges and vocab unquoted into the model object, so each must be valid JSON by itself. A
// test can thus pass merges as strings or pairs, and ids of the wrong type.
BPETokenizer bpe(const std::string& merges, const std::string& vocab,
                 const std::string& tokenizerConfig = "{}", const AddedTokenIds& added = {}) {
  return BPETokenizer(config(tokenizerConfig),
                      config(R"({"model": {"merges": )" + merges + R"(, "vocab": )" + vocab + "}}"), added);
}

TEST(BPEModel, MergeLoop) {
  const std::string vocab = R"({"a": 0, "b": 1, "c": 2, "ab": 3, "bc": 4, "abc": 5, "aa": 6})";
  struct Case {
    std::string merges;
    std::string piece;
    Tokens tokens;
  };
  // The applicable rule that stands earliest in the list merges first, and equal pairs merge from
  // the left, so aaa gives aa and a. With b c repeated, its rank is 2, so a b at rank 1 goes first
  // and no rule joins ab with c. A symbol without an id, such as é, becomes one hex token per
  // UTF-8 byte.
  const Case cases[] = {
      {R"(["a b", "ab c"])", "abc", {"abc"}},
      {R"([["a", "b"], ["ab", "c"]])", "abc", {"abc"}},
      {R"(["b c"])", "abc", {"a", "bc"}},
      {R"(["a a"])", "aaa", {"aa", "a"}},
      {R"(["b c", "a b", "b c"])", "abc", {"ab", "c"}},  // the repeated rule keeps its last rank
      {R"(["a  b"])", "ab", {"a", "b"}},                 // second symbol empty: never matches
      {R"(["a b"])", "", {}},
      {R"(["a b"])", "c", {"c"}},
      {R"(["a b"])", "é", {"<0xC3>", "<0xA9>"}},
      {R"(["a b"])", "\n", {"<0x0A>"}},
      {R"(["a b"])", "a b", {"a", "b"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(bpe(c.merges, vocab).tokenize(c.piece), c.tokens) << c.merges << c.piece;
}

TEST(BPEModel, VocabularyAndSpecialTokens) {
  const auto model = bpe(
      R"([])", R"({"a": 0, "<unk>": 1, "x": 1, "bad": "7", "<s>": 2})",
      R"({"unk_token": {"content": "<unk>"}, "bos_token": "<s>", "eos_token": "</s>", "fuse_unk": "true"})",
      {{"a", 9}});
  EXPECT_EQ(model.convertTokenToId("a"), 9);           // the added token's id wins
  EXPECT_EQ(model.convertTokenToId("bad"), 1);         // not a token: the unknown id
  EXPECT_EQ(model.tokenize("x"), (Tokens{"<0x78>"}));  // its id is the unknown id
  EXPECT_EQ(model.bosTokenId(), 2);
  EXPECT_EQ(model.eosToken(), "</s>");
  // Unlike convertTokenToId, this does not fall back to the unknown id 1, so a caller can tell
  // that the end token has no entry.
  EXPECT_EQ(model.eosTokenId(), std::nullopt);
  EXPECT_TRUE(model.fuseUnknownTokens());
  EXPECT_EQ(bpe("[]", R"({"a": 0})").convertTokenToId("zz"), std::nullopt);
}

// The vocabulary is a list of [token, score] pairs. A token's id is its position there, and unk_id
// is such a position too.
std::string unigramData(const std::string& vocab, int unkId = 0) {
  return R"({"model": {"type": "Unigram", "unk_id": )" + std::to_string(unkId) + R"(, "vocab": )" + vocab +
         "}}";
}

TEST(UnigramModel, ViterbiSegmentation) {
  struct Case {
    std::string vocab;
    std::string text;
    Tokens tokens;
  };
  // The segmentation with the highest score sum wins. a plus b totals -2, so ab wins at -1.5, also
  // wins the tie at -2, and loses at -3. Characters without an entry become one token each, so x
  // and y stay separate in axya.
  const Case cases[] = {
      {R"([["<unk>", 0], ["a", -1], ["b", -1], ["ab", -1.5]])", "ab", {"ab"}},
      {R"([["<unk>", 0], ["a", -1], ["b", -1], ["ab", -2]])", "ab", {"ab"}},
      {R"([["<unk>", 0], ["a", -1], ["b", -1], ["ab", -3]])", "ab", {"a", "b"}},
      {R"([["<unk>", 0], ["a", -1]])", "", {}},
      {R"([["<unk>", 0], ["a", -1]])", "axya", {"a", "x", "y", "a"}},
      {R"([["<unk>", 0], ["a", 3], ["▁he", -2], ["llo", -2], ["▁hello", -3]])", "▁hello", {"▁hello"}},
  };
  for (const auto& c : cases) {
    const UnigramTokenizer model(config("{}"), config(unigramData(c.vocab)), {});
    EXPECT_EQ(model.tokenize(c.text), c.tokens) << c.vocab << " " << c.text;
  }
  // Ids by position are <unk> 0, space 1, </s> 2 and x 3. The beginning token is the space
  // although the configuration names none. The unknown score lies 10 below the lowest score: -5 -
  // 10 = -15.
  const UnigramTokenizer model(config(R"({"eos_token": "</s>"})"),
                               config(unigramData(R"([["<unk>", 0], [" ", -1], ["</s>", -2], ["x", -5]])")),
                               {});
  EXPECT_EQ(model.bosTokenId(), 1);
  EXPECT_EQ(model.eosTokenId(), 2);
  EXPECT_FLOAT_EQ(model.unknownTokenScore(), -15);
  EXPECT_EQ(model.convertTokenToId("zz"), 0);
  EXPECT_EQ(model.convertIdToToken(3), "x");
  EXPECT_EQ(model.convertIdToToken(4), std::nullopt);
}

TEST(UnigramModel, MalformedVocabularies) {
  struct Case {
    std::string data;
    TokenizerError::Code code;
  };
  // In order: no vocab, an entry without a score, a number as token, no unk_id, and unk_id 5 with
  // a single entry.
  const Case cases[] = {
      {R"({"model": {"unk_id": 0}})", TokenizerError::Code::missingVocab},
      {unigramData(R"([["x"]])"), TokenizerError::Code::malformedVocab},
      {unigramData(R"([[1, 2.0]])"), TokenizerError::Code::malformedVocab},
      {R"({"model": {"vocab": [["x", 1]]}})", TokenizerError::Code::malformedVocab},
      {unigramData(R"([["x", 1]])", 5), TokenizerError::Code::malformedVocab},
  };
  for (const auto& c : cases) {
    try {
      UnigramTokenizer(config("{}"), config(c.data), {});
      ADD_FAILURE() << c.data;
    } catch (const TokenizerError& error) {
      EXPECT_EQ(error.code(), c.code) << c.data;
    }
  }
  EXPECT_NO_THROW(UnigramTokenizer(config("{}"), config(unigramData(R"([["x", 3]])")), {}));
}

TEST(WordPieceModel, Examples) {
  const std::string data = R"({"model": {"vocab": {"[UNK]": 0, "un": 1, "##aff": 2, "##able": 3, "hello": 4,
      ",": 5, "world": 6, "!": 7, "你": 8, "好": 9, "[MASK]": 10, "a": 11, "héllo": 12, "Héllo": 13}}})";
  struct Case {
    std::string tokenizerConfig;
    std::string text;
    Tokens tokens;
  };
  // Words are matched from the left, longest piece first, with ## before later pieces. By default
  // case and accents are removed, so Héllo finds hello and not héllo. The newline does not
  // separate words: a split would have given the token a, but the whole word fails instead.
  const Case cases[] = {
      {"{}", "unaffable", {"un", "##aff", "##able"}},
      {"{}", "hello,world!", {"hello", ",", "world", "!"}},
      {"{}", "Héllo", {"hello"}},
      {R"({"do_lower_case": false})", "Héllo", {"Héllo"}},
      {"{}", "你好", {"你", "好"}},
      {"{}", "[MASK] a", {"[MASK]", "a"}},
      {"{}", "a\nb", {"[UNK]"}},
      {"{}", std::string(101, 'a'), {"[UNK]"}},
  };
  for (const auto& c : cases) {
    const BertTokenizer model(config(c.tokenizerConfig), config(data), {});
    EXPECT_EQ(model.tokenize(c.text), c.tokens) << c.text;
  }
  // One unmatched rest turns the whole word into [UNK]; the pieces un and ##aff already found are
  // discarded.
  const BertTokenizer partial(config("{}"), config(R"({"model": {"vocab": {"un": 1, "##aff": 2}}})"), {});
  EXPECT_EQ(partial.tokenize("unaffable"), (Tokens{"[UNK]"}));
  EXPECT_EQ(partial.convertTokenToId("x"), std::nullopt);
  // The 100-letter word is known through the added ids alone, so these must take part in matching.
  const BertTokenizer exact(config("{}"), config(R"({"model": {"vocab": {"[UNK]": 0}}})"),
                            {{std::string(100, 'a'), 5}});
  EXPECT_EQ(exact.tokenize(std::string(100, 'a')), (Tokens{std::string(100, 'a')}));
  EXPECT_THROW(BertTokenizer(config("{}"), config(R"({"model": {}})"), {}), TokenizerError);
}

// A pre-trained tokenizer over a WordPiece model with BERT components and fused unknowns.
TEST(PreTrainedPipeline, BertStyleWithFusedUnknownsAndAddedTokens) {
  const auto tokenizerConfig = config(R"({"tokenizer_class": "BertTokenizerFast", "fuse_unk": true})");
  const auto data = config(R"({
    "added_tokens": [{"id": 1, "content": "[CLS]", "special": true}, {"id": 2, "content": "[SEP]", "special": true},
                     {"id": 20, "content": "<a>"}, {"id": 21, "content": "<ab>"},
                     {"id": 22, "content": "<mask>", "lstrip": true}, {"content": "<nolabel>"}, {"id": 5}],
    "normalizer": {"type": "BertNormalizer"},
    "pre_tokenizer": {"type": "BertPreTokenizer"},
    "post_processor": {"type": "BertProcessing", "sep": ["[SEP]", 2], "cls": ["[CLS]", 1]},
    "decoder": {"type": "WordPiece", "prefix": "##", "cleanup": true},
    "model": {"type": "WordPiece", "vocab": {"[UNK]": 0, "x": 3, "y": 4, "hello": 6, "world": 7, ",": 8, "do": 9,
              "##n": 10, "'": 11, "t": 12, "a": 13, "b": 14}}})");
  const PreTrainedTokenizer tokenizer(tokenizerConfig, data, true);
  EXPECT_EQ(tokenizer.tokenize("x<ab>y"), (Tokens{"x", "<ab>", "y"}));
  EXPECT_EQ(tokenizer.tokenize("a <mask> b"), (Tokens{"a", "<mask>", "b"}));
  // "<nolabel>" has no id: it splits the text but is tokenized like any other section.
  EXPECT_EQ(tokenizer.tokenize("x<nolabel>y"), (Tokens{"x", "[UNK]", "y"}));
  // Unknown words fuse within a section, never across an added token.
  EXPECT_EQ(tokenizer.tokenize("qq zz"), (Tokens{"[UNK]"}));
  EXPECT_EQ(tokenizer.tokenize("qq<a>zz"), (Tokens{"[UNK]", "<a>", "[UNK]"}));
  // Hello, x gives 6, 8, 3. The brackets split <nolabel> into three unknown words, which fuse into
  // one 0. BertProcessing then puts 1 in front and 2 behind.
  EXPECT_EQ(tokenizer.encode("Hello, x<nolabel>"), (std::vector<int>{1, 6, 8, 3, 0, 2}));
  EXPECT_EQ(tokenizer.encode("Hello", false), (std::vector<int>{6}));
  EXPECT_EQ(tokenizer.decode({1, 6, 8, 7, 2}, true), "hello, world");
  // <a> is not marked special, so skipping special tokens leaves it in the text.
  EXPECT_EQ(tokenizer.decode({1, 6, 20, 2}, true), "hello <a>");
}

TEST(PreTrainedPipeline, UnregisteredClassWithoutStrictFallsBackToBPE) {
  const auto data = config(R"({"model": {"vocab": {"a": 0, "b": 1, "ab": 2}, "merges": ["a b"]}})");
  // The warning is printed during construction, so capturing must start before it.
  // GetCapturedStdout also ends the capture.
  testing::internal::CaptureStdout();
  const PreTrainedTokenizer tokenizer(config(R"({"tokenizer_class": "NewTokenizer"})"), data, false);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Warning: Tokenizer model class NewTokenizer is not registered, falling back to a standard BPE "
            "implementation.\n");
  EXPECT_EQ(tokenizer.encode("ab"), (std::vector<int>{2}));
  // "c" becomes the byte token <0x63>, which has no id and no unknown id to fall back on.
  EXPECT_EQ(tokenizer.encode("abc"), (std::vector<int>{2}));
}

TEST(LlamaTokenizer, NonLegacyMetaspaceAndSynthesisedTemplate) {
  // There is no post-processor here, so the leading 1 in the ids of Hi results from add_bos_token.
  // The normalizer would turn x into y, which makes its removal visible in the token ▁x.
  const auto data = config(R"({
    "added_tokens": [{"id": 1, "content": "<s>", "special": true}, {"id": 2, "content": "</s>", "special": true}],
    "normalizer": {"type": "Replace", "pattern": {"String": "x"}, "content": "y"},
    "decoder": {"type": "Sequence", "decoders": [{"type": "Replace", "pattern": {"String": "▁"}, "content": " "},
                {"type": "ByteFallback"}, {"type": "Fuse"}, {"type": "Strip", "content": " ", "start": 1, "stop": 0}]},
    "model": {"vocab": {"<unk>": 0, "▁": 3, "▁H": 4, "i": 5, "▁Hi": 6, "▁x": 7, "H": 8},
              "merges": ["▁ H", "▁H i", "▁ x"]}})");
  const auto tokenizerConfig =
      config(R"({"tokenizer_class": "LlamaTokenizer", "legacy": false, "add_bos_token": true,
      "bos_token": {"content": "<s>"}, "unk_token": "<unk>"})");
  const LlamaPreTrainedTokenizer tokenizer(tokenizerConfig, data, true);
  EXPECT_FALSE(tokenizer.isLegacy());
  EXPECT_EQ(tokenizer.tokenize("Hi x"), (Tokens{"▁Hi", "▁x"}));  // the normalizer is dropped
  // The section after an added token is not the first one, so it gets no "▁".
  EXPECT_EQ(tokenizer.tokenize("<s>Hi"), (Tokens{"<s>", "H", "i"}));
  EXPECT_EQ(tokenizer.encode("Hi"), (std::vector<int>{1, 6}));
  // The pieces fuse to a text with one leading space, which Strip removes because start is 1.
  EXPECT_EQ(tokenizer.decode({1, 6, 7}, true), "Hi x");

  try {
    LlamaPreTrainedTokenizer(config(R"({"tokenizer_class": "LlamaTokenizer", "add_bos_token": true})"), data,
                             true);
    ADD_FAILURE();
  } catch (const TokenizerError& error) {
    EXPECT_STREQ(error.what(),
                 "Tokenizer configuration mismatch: add_bos_token is True but bos_token is nil");
  }
  // A TemplateProcessing post-processor is already configured, so no new one is built, even though
  // add_bos_token is true.
  const auto configured = maybeUpdatePostProcessor(
      tokenizerConfig, config(R"({"type": "TemplateProcessing", "single": [], "pair": []})"));
  EXPECT_EQ(configured, std::nullopt);
  // With no flags set, the built template holds sequences alone: one for single, two for pair.
  const auto plain = maybeUpdatePostProcessor(config("{}"), Config());
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->member("single").array()->size(), 1u);
  EXPECT_EQ(plain->member("pair").array()->size(), 2u);
}

}  // namespace
}  // namespace tallow
