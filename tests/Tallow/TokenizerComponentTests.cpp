/*
 * Builds each tokenizer stage from a small JSON configuration and runs it on short inputs. In a
 * full tokenizer the stages follow each other: normalizers rewrite the text, pre-tokenizers cut
 * it, post-processors add special tokens, and decoders turn tokens back into text. Each factory
 * picks a class by the "type" key, throws a TallowError for one it does not know, and builds the
 * parts of a Sequence in turn. The tables hold JSON, input and expected output, so a new behavior
 * needs a new row and no new test body.
 */
#include <gtest/gtest.h>

#include "Tallow/core/TallowError.hpp"
#include "Tallow/tokenizers/ByteLevelAlphabet.hpp"
#include "Tallow/tokenizers/Decoder.hpp"
#include "Tallow/tokenizers/Normalizer.hpp"
#include "Tallow/tokenizers/PostProcessor.hpp"
#include "Tallow/tokenizers/PreTokenizer.hpp"
#include "Tallow/tokenizers/TextSplitting.hpp"
#include "Tallow/tokenizers/TokenEntry.hpp"
#include "Tallow/tokenizers/TokenizerError.hpp"
#include "tests/Tallow/TokenizerFixtures.hpp"

namespace tallow {
namespace {
using fixtures::config;
using Tokens = std::vector<std::string>;

// The flag beside a pattern says whether it is a regular expression. Ranges are half-open offsets,
// so the first a of "banana" is {1, 2}. Splitting never yields empty pieces: "a,,b" gives both
// commas when delimiters are kept, but nothing between them. A delimiter can also be joined to the
// piece after or before it.
TEST(TokenizerText, SplittingOperations) {
  EXPECT_EQ(text_splitting::ranges("banana", {"a", false}),
            (std::vector<std::pair<std::size_t, std::size_t>>{{1, 2}, {3, 4}, {5, 6}}));
  EXPECT_EQ(text_splitting::split("a,,b", {",", false}, true), (Tokens{"a", ",", ",", "b"}));
  EXPECT_EQ(text_splitting::split("a,,b", {",", false}, false), (Tokens{"a", "b"}));
  EXPECT_EQ(text_splitting::split("▁Hello▁world", {"▁", false}, SplitDelimiterBehavior::mergedWithNext),
            (Tokens{"▁Hello", "▁world"}));
  EXPECT_EQ(text_splitting::split("a.b.", {R"(\.)", true}, SplitDelimiterBehavior::mergedWithPrevious),
            (Tokens{"a.", "b."}));
  EXPECT_EQ(text_splitting::split("xyz", *Regex::compile("(q)")), (Tokens{"xyz"}));
  // An expression that matches the empty text still moves forward.
  EXPECT_EQ(text_splitting::split("ab", {"x*", true}, true), (Tokens{"a", "b"}));
}

// Bytes that are printable stand for themselves; the others are numbered in order and mapped to
// U+0100 plus that number. 0x00 to 0x20 take numbers 0 to 32, 0x7F takes 33, 0x80 to 0xA0 take 34
// to 66, and 0xAD takes 67, which is 0x43 and thus U+0143.
TEST(TokenizerText, ByteLevelAlphabet) {
  const auto& encoder = byte_level::byteEncoder();
  EXPECT_EQ(encoder[0x20], "Ġ");
  EXPECT_EQ(encoder[0x41], "A");
  EXPECT_EQ(encoder[0x7F], "\xC4\xA1");  // U+0121
  EXPECT_EQ(encoder[0xA0], "\xC5\x82");  // U+0142
  EXPECT_EQ(encoder[0xAD], "\xC5\x83");  // U+0143
  EXPECT_EQ(byte_level::byteDecoder().at("Ċ"), 0x0A);
  // All 256 byte values in one string, which is not valid UTF-8. The round trip shows that no byte
  // is lost and that no two share a character.
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(byte_level::decodeToBytes(byte_level::encode(all)), all);
}

// A special token may be written as plain text or as an object with a "content" field. Other
// shapes give no value instead of an error.
TEST(TokenizerText, TokenEntriesAndErrors) {
  EXPECT_EQ(unknownTokenFromConfig(config(R"({"unk_token": "<unk>"})")), "<unk>");
  EXPECT_EQ(unknownTokenFromConfig(config(R"({"unk_token": {"content": "<unk>"}})")), "<unk>");
  EXPECT_EQ(unknownTokenFromConfig(config(R"({"unk_token": 3})")), std::nullopt);
  EXPECT_EQ(addedTokenAsString(std::nullopt), std::nullopt);
  EXPECT_EQ(addedTokenAsString(config(R"({"x": 1})")), std::nullopt);
  EXPECT_STREQ(TokenizerError::unsupportedTokenizer("FooTokenizer").what(),
               "The tokenizer type 'FooTokenizer' is not supported.");
}

TEST(Normalizers, Examples) {
  struct Case {
    std::string json;
    std::string input;
    std::string output;
  };
  // With lowercase on, Bert also drops accents; Chinese characters each get a space on both sides,
  // hence two between neighbors. Precompiled removes control characters but keeps the null byte,
  // which is added as its own string because a literal would end there. Replace does not look
  // again at its own output: three spaces become two. The Regex row needs the R"j( form, since its
  // pattern contains the characters that would close a plain raw string.
  const Case cases[] = {
      {R"({"type": "BertNormalizer"})", "Héllo\tWorld", "hello world"},
      {R"({"type": "BertNormalizer", "lowercase": false})", "Héllo\tWorld", "Héllo World"},
      {R"({"type": "Bert"})", "中文", " 中  文 "},
      {R"({"type": "Precompiled"})", std::string("a\x01") + std::string(1, '\0') + "b\xEF\xBF\xBD",
       std::string("a") + std::string(1, '\0') + "b "},
      {R"({"type": "Precompiled"})", "a～～b", "a～b"},
      {R"({"type": "Precompiled"})", "～a", "a"},
      {R"({"type": "Precompiled"})", "ＡＢ", "AB"},
      {R"({"type": "StripAccents"})", "e\xCC\x81t\xC3\xA9", "ete"},
      {R"({"type": "NFC"})", "e\xCC\x81", "\xC3\xA9"},
      {R"({"type": "NFD"})", "\xC3\xA9", "e\xCC\x81"},
      {R"({"type": "NFKC"})", "ﬁ", "fi"},
      {R"({"type": "Lowercase"})", "ÀB", "àb"},
      {R"({"type": "Strip", "strip_left": false})", "  a \n", "  a"},
      {R"({"type": "Strip"})", " \t\n", ""},
      {R"({"type": "Prepend", "prepend": "▁"})", "hi", "▁hi"},
      {R"({"type": "Prepend", "prepend": "▁"})", "", "▁"},
      {R"({"type": "Replace", "pattern": {"String": "  "}, "content": " "})", "a   b", "a  b"},
      {R"j({"type": "Replace", "pattern": {"Regex": "(\\d)-(\\d)"}, "content": "$2+$1"})j", "1-2", "2+1"},
      {R"({"type": "Replace", "pattern": {}, "content": " "})", "a b", "a b"},
      {R"({"type": "Sequence", "normalizers": [{"type": "NFD"}, {"type": "Lowercase"}, {"x": 1}]})", "É",
       "e\xCC\x81"},
  };
  for (const auto& c : cases) {
    const auto normalizer = normalizer_factory::fromConfig(config(c.json));
    // fromConfig can return null, so the pointer is checked before the next line uses it.
    ASSERT_TRUE(normalizer) << c.json;
    EXPECT_EQ(normalizer->normalize(c.input), c.output) << c.json << " on " << c.input;
  }
  // A configuration without a type is not an error but yields no component, which is why the
  // Sequence above passes over its {"x": 1} entry. An empty type, in contrast, throws.
  EXPECT_EQ(normalizer_factory::fromConfig(config(R"({"x": 1})")), nullptr);
}

TEST(ComponentFactories, ConfigurationErrors) {
  struct Case {
    // A function instead of a finished component, so that the exception is thrown inside the try
    // block of the loop and not while the table is being built.
    std::function<void()> build;
    std::string message;
  };
  // Covers unknown types, Sequences without their list, and types with a required field left out.
  // For BertProcessing and Strip one of two fields is given, so the message must name the one that
  // is absent.
  const Case cases[] = {
      {[] { normalizer_factory::fromConfig(config(R"({"type": ""})")); }, "Unsupported Normalizer type: "},
      {[] { normalizer_factory::fromConfig(config(R"({"type": "Sequence"})")); },
       "No normalizers in Sequence"},
      {[] {
         normalizer_factory::fromConfig(
             config(R"({"type": "Replace", "pattern": {"Regex": "("}, "content": ""})"));
       },
       "Cannot build regexp from ("},
      {[] { pre_tokenizer_factory::fromConfig(config(R"({"type": "X"})")); },
       "Unsupported PreTokenizer type: X"},
      {[] { pre_tokenizer_factory::fromConfig(config(R"({"type": "Sequence"})")); },
       "No pretokenizers in Sequence"},
      {[] { post_processor_factory::fromConfig(config(R"({"type": "X"})")); },
       "Unsupported PostProcessor type: X"},
      {[] { post_processor_factory::fromConfig(config(R"({"type": "TemplateProcessing"})")); },
       "Missing `single` processor configuration"},
      {[] {
         post_processor_factory::fromConfig(config(R"({"type": "BertProcessing", "cls": ["[CLS]", 1]})"));
       },
       "Missing `sep` processor configuration"},
      {[] { post_processor_factory::fromConfig(config(R"({"type": "Sequence"})")); },
       "Missing `processors` configuration"},
      {[] { decoder_factory::fromConfig(config(R"({"type": "X"})")); }, "Unsupported Decoder type: X"},
      {[] { decoder_factory::fromConfig(config(R"({"type": "Sequence"})")); }, "No decoders in Sequence"},
      {[] { decoder_factory::fromConfig(config(R"({"type": "WordPiece"})")); },
       "Missing `prefix` configuration for WordPieceDecoder."},
      {[] { decoder_factory::fromConfig(config(R"({"type": "Strip", "content": " ", "start": 1})")); },
       "Incorrect StripDecoder configuration: can't parse `stop`."},
  };
  for (const auto& c : cases) {
    try {
      c.build();
      // Reached only when the build did not throw. The failure does not stop the loop, so the
      // remaining rows still run.
      ADD_FAILURE() << "no error: " << c.message;
    } catch (const TallowError& error) {
      EXPECT_EQ(error.message(), c.message);
    }
  }
}

TEST(PreTokenizers, Examples) {
  // Marks the input as the start of the whole text. Metaspace with the "first" scheme adds its
  // prefix only under this option.
  const PreTokenizerOptions first{PreTokenizerOption::firstSection};
  struct Case {
    std::string json;
    std::string input;
    PreTokenizerOptions options;
    Tokens output;
  };
  // Left open after the key: each row appends the scheme's value and the closing brace.
  const std::string metaspace =
      R"({"type": "Metaspace", "replacement": "▁", "add_prefix_space": true, "prepend_scheme": )";
  // With add_prefix_space, ByteLevel prefixes every piece and not just the first, so "Hello,world"
  // gives three pieces that start with Ġ. Of two spaces in a row, the first stands alone and the
  // second joins the next word. Punctuation leaves spaces in place, as in " world", while
  // BertPreTokenizer splits on them as well. For Split, invert drops a String delimiter, but the
  // Regex row still returns it.
  const Case cases[] = {
      {R"({"type": "ByteLevel"})", "Hello world", {}, {"Hello", "Ġworld"}},
      {R"({"type": "ByteLevel", "add_prefix_space": true})", "Hello world", {}, {"ĠHello", "Ġworld"}},
      {R"({"type": "ByteLevel", "add_prefix_space": true})", "Hello,world", {}, {"ĠHello", "Ġ,", "Ġworld"}},
      {R"({"type": "ByteLevel"})", "it's  ok\n", {}, {"it", "'s", "Ġ", "Ġok", "Ċ"}},
      {R"({"type": "ByteLevel", "use_regex": false})", "a b", {}, {"aĠb"}},
      {R"({"type": "Punctuation"})", "Hello, world!", {}, {"Hello", ",", " world", "!"}},
      {R"({"type": "BertPreTokenizer"})", "Hello, world!", {}, {"Hello", ",", "world", "!"}},
      {R"({"type": "Digits"})", "abc123def", {}, {"abc", "123", "def"}},
      {R"({"type": "Digits", "individual_digits": true})", "abc123def", {}, {"abc", "1", "2", "3", "def"}},
      {R"({"type": "Whitespace"})", " a  b\tc ", {}, {"a", "b", "c"}},
      {R"({"type": "WhitespaceSplit"})", "a b", {}, {"a", "b"}},
      {metaspace + R"("first"})", "Hello world", first, {"▁Hello", "▁world"}},
      {metaspace + R"("first"})", "Hello world", {}, {"Hello", "▁world"}},
      {metaspace + R"("never"})", "Hello world", first, {"Hello", "▁world"}},
      {metaspace + R"("always"})", "", {}, {"▁"}},
      {R"({"type": "Metaspace"})", "Hello world", first, {"Hello", " world"}},
      {R"({"type": "Split", "pattern": {"String": " "}})", "a b", {}, {"a", " ", "b"}},
      {R"({"type": "Split", "pattern": {"String": " "}, "invert": true})", "a b", {}, {"a", "b"}},
      {R"({"type": "Split", "pattern": {"Regex": "\\s"}, "invert": true})", "a b", {}, {"a", " ", "b"}},
      {R"({"type": "Split", "pattern": {}})", "a b", {}, {"a b"}},
      {R"({"type": "Sequence", "pretokenizers": [{"type": "WhitespaceSplit"}, {"type": "Digits"}]})",
       "ab12 c",
       {},
       {"ab", "12", "c"}},
  };
  for (const auto& c : cases) {
    const auto preTokenizer = pre_tokenizer_factory::fromConfig(config(c.json));
    ASSERT_TRUE(preTokenizer) << c.json;
    EXPECT_EQ(preTokenizer->preTokenize(c.input, c.options), c.output) << c.json << " on " << c.input;
  }
  // Empty text must give an empty list, not a list with one empty token. Metaspace is absent here
  // because its "always" scheme turns empty text into a lone prefix.
  for (const char* json : {R"({"type": "Punctuation"})", R"({"type": "Digits"})", R"({"type": "Whitespace"})",
                           R"({"type": "BertPreTokenizer"})", R"({"type": "ByteLevel"})",
                           R"({"type": "Split", "pattern": {"String": " "}})"})
    EXPECT_TRUE(pre_tokenizer_factory::fromConfig(config(json))->preTokenize("", {}).empty()) << json;
}

TEST(PostProcessors, Examples) {
  struct Case {
    std::string json;
    Tokens a;
    // Absent means a single text. A present list means a pair, though BertProcessing treats an
    // empty one as no second text and adds no second [SEP].
    std::optional<Tokens> b;
    bool special;
    Tokens output;
  };
  // Mixes both spellings of the keys, "SpecialToken" and "special_token", which must be read
  // alike. The single form also names sequence B, which contributes nothing when there is no
  // second text.
  const std::string templ =
      R"({"type": "TemplateProcessing", "single": [{"SpecialToken": {"id": "<s>"}}, {"Sequence": {"id": "A"}},
         {"Sequence": {"id": "B"}}, {"SpecialToken": {"id": "</s>"}}], "pair": [{"Sequence": {"id": "A"}},
         {"special_token": {"id": "|"}}, {"sequence": {"id": "B"}}]})";
  const std::string bert = R"({"type": "BertProcessing", "sep": ["[SEP]", 102], "cls": ["[CLS]", 101]})";
  const std::string roberta = R"({"type": "RobertaProcessing", "sep": ["</s>", 2], "cls": ["<s>", 0]})";
  // Without special tokens only the texts remain. RobertaProcessing puts two </s> between the
  // texts of a pair and trims outer whitespace down to one space, to none with add_prefix_space
  // off, and not at all with trim_offsets off. ByteLevel passes on the first text alone. In the
  // Sequence, Bert has already joined the pair into one list, so the template after it applies its
  // single form and wraps the whole in <s> and </s>.
  const Case cases[] = {
      {templ, {"a", "b"}, std::nullopt, true, {"<s>", "a", "b", "</s>"}},
      {templ, {"a", "b"}, std::nullopt, false, {"a", "b"}},
      {templ, {"a"}, Tokens{"b"}, true, {"a", "|", "b"}},
      {templ, {"a"}, Tokens{}, false, {"a"}},
      {bert, {"a"}, Tokens{"b"}, true, {"[CLS]", "a", "[SEP]", "b", "[SEP]"}},
      {bert, {"a"}, Tokens{}, true, {"[CLS]", "a", "[SEP]"}},
      {bert, {"a"}, Tokens{"b"}, false, {"a", "b"}},
      {roberta, {"a"}, Tokens{"b"}, true, {"<s>", "a", "</s>", "</s>", "b", "</s>"}},
      {roberta, {"a"}, Tokens{"b"}, false, {"a", "b"}},
      {roberta, {"  hello  ", " ", "  "}, std::nullopt, false, {" hello ", " ", ""}},
      {R"({"type": "RobertaProcessing", "sep": ["</s>", 2], "cls": ["<s>", 0], "add_prefix_space": false})",
       {" \thello \u3000"},
       std::nullopt,
       false,
       {"hello"}},
      {R"({"type": "RobertaProcessing", "sep": ["</s>", 2], "cls": ["<s>", 0], "trim_offsets": false})",
       {"  hello  "},
       std::nullopt,
       false,
       {"  hello  "}},
      {R"({"type": "ByteLevel"})", {"a"}, Tokens{"b"}, true, {"a"}},
      {R"({"type": "Sequence", "processors": [)" + bert + "," + templ + "]}",
       {"a"},
       Tokens{"b"},
       true,
       {"<s>", "[CLS]", "a", "[SEP]", "b", "[SEP]", "</s>"}},
  };
  for (const auto& c : cases) {
    const auto processor = post_processor_factory::fromConfig(config(c.json));
    ASSERT_TRUE(processor) << c.json;
    EXPECT_EQ(processor->postProcess(c.a, c.b, c.special), c.output) << c.json;
  }
}

TEST(Decoders, Examples) {
  struct Case {
    std::string json;
    Tokens input;
    Tokens output;
  };
  // ByteLevel joins tokens before decoding, because a character may be spread over several: Ã and
  // © are the bytes C3 A9, which make é, while C3 alone becomes U+FFFD. ByteFallback does the same
  // for neighboring <0xHH> tokens, and "<0x4>" with one digit stays text. WordPiece puts a space
  // before a token unless it carries the prefix or cleanup removes it. Strip takes at most 1 from
  // the front and 2 from the back, so "__a___" becomes "_a_". Fuse returns one string even for no
  // tokens.
  const Case cases[] = {
      {R"({"type": "ByteLevel"})", {"Hello", "Ġworld"}, {"Hello world"}},
      {R"({"type": "ByteLevel"})", {"Ã", "©"}, {"é"}},
      {R"({"type": "ByteLevel"})", {"Ã"}, {"\xEF\xBF\xBD"}},
      {R"({"type": "ByteFallback"})", {"<0x48>", "<0x69>", "!"}, {"Hi", "!"}},
      {R"({"type": "ByteFallback"})", {"a", "<0xC3>", "<0xA9>"}, {"a", "é"}},
      {R"({"type": "ByteFallback"})", {"<0xe9>"}, {"\xEF\xBF\xBD"}},
      {R"({"type": "ByteFallback"})", {"<0x4>"}, {"<0x4>"}},
      {R"({"type": "WordPiece", "prefix": "##", "cleanup": true})",
       {"hello", "##world", ",", "do", "n't"},
       {"hello", "world", ",", " do", "n't"}},
      {R"({"type": "Metaspace", "replacement": "▁", "add_prefix_space": true})",
       {"▁Hello", "▁world"},
       {"Hello", " world"}},
      {R"({"type": "Metaspace"})", {"a_b"}, {"a b"}},
      {R"({"type": "Fuse"})", {"a", "b", "c"}, {"abc"}},
      {R"({"type": "Fuse"})", {}, {""}},
      {R"({"type": "Strip", "content": "_", "start": 1, "stop": 2})", {"__a___"}, {"_a_"}},
      {R"({"type": "Replace", "pattern": {"String": "▁"}, "content": " "})", {"▁a▁b"}, {" a b"}},
      {R"({"type": "Sequence", "decoders": [{"type": "Replace", "pattern": {"String": "▁"}, "content": " "},
         {"type": "ByteFallback"}, {"type": "Fuse"}, {"type": "Strip", "content": " ", "start": 1, "stop": 0}]})",
       {"▁Hi", "<0x21>"},
       {"Hi!"}},
  };
  for (const auto& c : cases) {
    const auto decoder = decoder_factory::fromConfig(config(c.json));
    ASSERT_TRUE(decoder) << c.json;
    EXPECT_EQ(decoder->decode(c.input), c.output) << c.json;
  }
  // Added tokens are plain text and not written in the byte alphabet. They must come out unchanged
  // and separate, and they end the run of bytes before them, so the result has three pieces
  // instead of one joined string.
  const std::set<std::string> added{"<|endoftext|>"};
  const auto byteLevel = decoder_factory::fromConfig(config(R"({"type": "ByteLevel"})"), &added);
  EXPECT_EQ(byteLevel->decode({"Hi", "<|endoftext|>", "Ġthere"}), (Tokens{"Hi", "<|endoftext|>", " there"}));
}

}  // namespace
}  // namespace tallow
