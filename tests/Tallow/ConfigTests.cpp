/*
 * Pins down how Config values are looked up, converted from JSON, read as typed values, compared,
 * hashed and printed. Configs are built from literals or from parsed JSON and then read through
 * accessors which answer with an empty optional, not an error, when the kind does not fit. There
 * are two ways in from JSON, fromJsonTree and decode, and they treat the same input differently,
 * so a change to one should not be copied to the other unchecked.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "Tallow/config/Config.hpp"
#include "Tallow/core/TallowError.hpp"

namespace tallow {
namespace {

TEST(ConfigTest, UncamelCaseTable) {
  // An underscore goes before a capital that follows a lower-case letter or a digit, and then
  // everything is lowered. A run of capitals is not split: modelURL gives model_url, but URLPath
  // gives urlpath because its P follows another capital.
  const std::pair<const char*, const char*> cases[] = {
      {"bosToken", "bos_token"},   {"cleanUpTokenizationSpaces", "clean_up_tokenization_spaces"},
      {"BosToken", "bos_token"},   {"modelURL", "model_url"},
      {"URLPath", "urlpath"},      {"layer2Norm", "layer2_norm"},
      {"unkId", "unk_id"},         {"vocab_size", "vocab_size"},
      {"_privateX", "_private_x"},
  };
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(Config::uncamelCase(name).string(), expected) << name;
  }
}

TEST(ConfigTest, MemberLookupPrefersTheExactKeyAndChainsThroughNull) {
  const Config snake = Config::dictionaryLiteral({{"bos_token", "<s>"}});
  EXPECT_EQ(snake.member("bosToken").string(), "<s>");
  // With both spellings present the key as asked for wins; the snake-case form is only a fallback.
  const Config both = Config::dictionaryLiteral({{"bos_token", "snake"}, {"bosToken", "exact"}});
  EXPECT_EQ(both.member("bosToken").string(), "exact");
  EXPECT_TRUE(snake.member("a").member("b").isNull());
  EXPECT_TRUE(Config("x").member("a").isNull());
  // optionalMember tells two cases apart: no value at all when the Config is not a dictionary, and
  // a null Config when it is one but lacks the key.
  EXPECT_EQ(Config(Config::Array{}).optionalMember("a"), std::nullopt);
  ASSERT_TRUE(snake.optionalMember("missing").has_value());
  EXPECT_TRUE(snake.optionalMember("missing")->isNull());
  // For a repeated key the later entry wins.
  const Config repeated = Config::dictionaryLiteral({{"a", 1}, {"a", 2}});
  EXPECT_EQ(repeated.member("a").integer(), 2);
}

TEST(ConfigTest, ParsedTreeConversion) {
  // A JSON true turns into the integer 1, which still reads as a boolean. 1.0 and 1e2 have no
  // fraction and read as integers, while 1.5 stays floating. The last two keys look alike on
  // screen but are different code point sequences, and they must stay separate entries, which
  // makes 5 + 2 = 7.
  const auto json = nlohmann::json::parse(R"({"a": true, "b": 1.0, "c": 1.5, "d": null, "e": 1e2,
                                               "\u00e9": 1, "e\u0301": 2})");
  const Config config = Config::fromJsonTree(json);
  EXPECT_EQ(config.member("a").kind(), Config::Kind::integer);
  EXPECT_EQ(config.member("a").integer(), 1);
  EXPECT_EQ(config.member("a").boolean(), true);
  EXPECT_EQ(config.member("b").integer(), 1);
  EXPECT_EQ(config.member("c").kind(), Config::Kind::floating);
  EXPECT_EQ(config.member("c").floating(), 1.5f);
  EXPECT_TRUE(config.member("d").isNull());
  EXPECT_EQ(config.member("e").integer(), 100);
  EXPECT_EQ(config.dictionary()->size(), 7u);
}

// The conversion recurses once per level: a tree built in memory (not parsed, so no
// parser bound applies) 20,000 levels deep is refused rather than exhausting the stack,
// while the deepest tree a bounded parse gives converts.
TEST(ConfigTest, ParsedTreeConversionRefusesTreesTooDeep) {
  // The innermost object counts as the first level and each turn wraps one array around it, so
  // nested(3) is [[{"leaf": 1}]].
  const auto nested = [](int levels) {
    nlohmann::json tree = nlohmann::json::object({{"leaf", 1}});
    for (int i = 1; i < levels; ++i) {
      nlohmann::json outer = nlohmann::json::array();
      // Moving keeps each wrap cheap; a copy would walk the whole tree built so far, one recursion
      // per level.
      outer.push_back(std::move(tree));
      tree = std::move(outer);
    }
    return tree;
  };
  // maxDepth + 1 levels are maxDepth arrays around the object, so maxDepth steps through front()
  // arrive at the leaf's dictionary.
  Config deepest = Config::fromJsonTree(nested(Config::maxDepth + 1));
  for (int i = 0; i < Config::maxDepth; ++i) deepest = deepest.array()->front();
  EXPECT_EQ(deepest.member("leaf").integer(), 1);

  for (const int levels : {Config::maxDepth + 2, 20000}) {
    try {
      Config::fromJsonTree(nested(levels));
      ADD_FAILURE() << levels << " levels converted";
    } catch (const TallowError& error) {
      EXPECT_EQ(error.code(), TallowError::Code::invalidConfiguration);
      EXPECT_NE(std::string(error.what()).find("deeper than 64 levels"), std::string::npos) << error.what();
    }
  }
}

TEST(ConfigTest, BooleanReaderTable) {
  // Empty braces as the expected value mean that there is no boolean reading. An integer always
  // has one, so 2 is false rather than unreadable, but a float has none, not even 1.0.
  const std::pair<Config, std::optional<bool>> cases[] = {
      {Config("TRUE"), true}, {Config("T"), true}, {Config("1"), true}, {Config("F"), false},
      {Config("0"), false},   {Config("yes"), {}}, {Config(2), false},  {Config(1), true},
      {Config(true), true},   {Config(1.0f), {}},  {Config(), {}},      {Config(Config::Array{}), {}},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(value.boolean(), expected) << value.description();
}

TEST(ConfigTest, TypedReaders) {
  EXPECT_EQ(Config(3.0f).integer(), std::nullopt);
  EXPECT_EQ(Config(3).floating(), 3.0f);
  const Config mixed = Config::arrayLiteral({"a", 1, "b"});
  // get() keeps the strings in order and skips other elements. An empty array gives an empty list,
  // whereas a value that is not an array gives nothing.
  EXPECT_EQ(mixed.get(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(Config("a").get(), std::nullopt);
  EXPECT_EQ(Config(Config::Array{}).get(), std::vector<std::string>{});
  // token() wants exactly two elements, the string first and then the id, and returns them the
  // other way round. The id is unsigned, so -2 is refused.
  EXPECT_EQ(Config::arrayLiteral({"</s>", 2}).token(), std::make_pair(std::uint64_t{2}, std::string("</s>")));
  EXPECT_EQ(Config::arrayLiteral({2, "</s>"}).token(), std::nullopt);
  EXPECT_EQ(Config::arrayLiteral({"</s>", 2, 3}).token(), std::nullopt);
  EXPECT_EQ(Config::arrayLiteral({"</s>", -2}).token(), std::nullopt);
}

TEST(ConfigTest, CrossCaseEqualityTable) {
  struct Case {
    Config left, right;
    bool equal;
  };
  const float nan = std::nanf("");
  // Equality across kinds is not transitive: 1 equals true and "1" equals true, yet "1" does not
  // equal 1. Against a boolean an integer compares by its boolean reading, which is why 5 equals
  // false.
  const Case cases[] = {
      {Config(1), Config(true), true},
      {Config(true), Config(1), true},
      {Config(5), Config(false), true},
      {Config(false), Config(0), true},
      {Config("1"), Config(true), true},
      {Config("1"), Config(1), false},
      {Config(2), Config(2.0f), true},
      {Config(2.0f), Config(2), true},
      {Config(nan), Config(nan), false},
      {Config(0.0f), Config(-0.0f), true},
      {Config(1.0f), Config(true), false},
      {Config(), Config(), true},
      {Config::arrayLiteral({1, 2}), Config::arrayLiteral({1, 2}), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.left == c.right, c.equal) << c.left.description() << " vs " << c.right.description();
  }
  // Equal values must hash alike, and the table above makes the two zeros equal. For the same
  // reason the order of dictionary entries must not change the hash.
  EXPECT_EQ(Config(0.0f).hash(), Config(-0.0f).hash());
  EXPECT_EQ(Config::dictionaryLiteral({{"a", 1}, {"b", 2}}).hash(),
            Config::dictionaryLiteral({{"b", 2}, {"a", 1}}).hash());
}

TEST(ConfigTest, StructuredDecodingEncodingAndText) {
  // decode takes a pair with the id first as a token; the same pair with the string first, the
  // order token() reads, stays an array.
  EXPECT_EQ(Config::decode(nlohmann::json::parse(R"([7, "x"])")).kind(), Config::Kind::token);
  EXPECT_EQ(Config::decode(nlohmann::json::parse(R"(["x", 7])")).kind(), Config::Kind::array);
  // Unlike fromJsonTree, decode keeps a boolean as a boolean.
  EXPECT_EQ(Config::decode(nlohmann::json(true)).kind(), Config::Kind::boolean);
  const Config token(Config::Token{7, "x"});
  EXPECT_EQ(Config::decode(token.encode()), token);
  EXPECT_EQ(Config::arrayLiteral({1, 2}).description(), "[[1, 2]]");
  EXPECT_EQ(Config(Config::Dictionary{}).description(), "{[:]}");
  EXPECT_EQ(token.description(), "(7, x)");
  EXPECT_EQ(Config("a").description(), "\"a\"");
}

}  // namespace
}  // namespace tallow
