/*
 * Checks how tokenizer and model settings are read from JSON files, mostly from a scratch folder
 * and once by download from the loopback hub. A test writes the files its case needs, loads them
 * through LanguageModelConfigurationFromHub and looks at members of the merged result. Keys in
 * snake case can be read back in camel case. Failures arrive as HubClientError, whose code tells
 * the kinds apart. The last test covers the JSON form of Repo on its own.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Tallow/hub/ConfigurationText.hpp"
#include "Tallow/hub/HubClientError.hpp"
#include "Tallow/hub/LanguageModelConfigurationFromHub.hpp"
#include "tests/Tallow/HubTestSupport.hpp"

namespace tallow {
namespace {
namespace fs = std::filesystem;
using testing_support::HubTestServer;

// `folder` is initialised from `scratch`, so `scratch` has to stay declared before it.
class ModelConfigurationTest : public ::testing::Test {
 protected:
  // Gives a new wrapper on each call, with its cache below the scratch folder. The endpoint is
  // loopback port 1 and not a test server, so the folder tests have to get by on local files.
  HubApiWrapper wrapper() const {
    return HubApiWrapper(folder / "cache", std::string(), std::string("http://127.0.0.1:1"), false);
  }
  const testing_support::TemporaryDirectory scratch;
  const fs::path folder = scratch.path();
};

TEST_F(ModelConfigurationTest, OnlyTokenizerData) {
  testing::writeFile(folder / "tokenizer.json", R"({"model": {"type": "BPE"}})");
  LanguageModelConfigurationFromHub loader(folder, wrapper());
  EXPECT_EQ(loader.tokenizerData().member("model").member("type").string(), "BPE");
  // The optional files may be absent: their values are then empty, not an error.
  EXPECT_EQ(loader.tokenizerConfig(), std::nullopt);
  EXPECT_EQ(loader.modelType(), std::nullopt);
}

TEST_F(ModelConfigurationTest, MissingTokenizerFails) {
  testing::writeFile(folder / "config.json", "{}");
  LanguageModelConfigurationFromHub loader(folder, wrapper());
  try {
    // Construction succeeds without tokenizer.json; the error comes when the data is asked for.
    loader.tokenizerData();
    FAIL();
  } catch (const HubClientError& error) {
    EXPECT_EQ(error.code(), HubClientError::Code::configurationMissing);
    EXPECT_EQ(std::string(error.what()), "Required configuration file missing: tokenizer.json");
  }
}

TEST_F(ModelConfigurationTest, ChatTemplateMerge) {
  struct Case {
    const char* name;
    std::optional<std::string> jinja, json, tokenizerConfig;
    std::optional<std::string> expected;  // chat_template text, nothing for no template
  };
  // An empty optional means that the file is not written. In the first row the jinja text replaces
  // "old" while `x` stays 1. In the second, the bytes ff and fe occur nowhere in valid UTF-8, so
  // no template results, and the usable "T" of the json file does not step in.
  const Case cases[] = {
      {"jinja replaces the config's own", "J", {}, R"({"chat_template": "old", "x": 1})", "J"},
      {"invalid UTF-8 jinja hides the json", std::string("\xff\xfe"), R"({"chat_template": "T"})", {}, {}},
      {"json list is no template", {}, R"({"chat_template": ["a"]})", R"({"x": 1})", {}},
      {"json string", {}, R"({"chat_template": "T"})", {}, "T"},
  };
  for (const auto& c : cases) {
    // Clears the files of the previous row, which would otherwise take part in this row's merge.
    fs::remove_all(folder);
    testing::writeFile(folder / "tokenizer.json", "{}");
    if (c.jinja) testing::writeFile(folder / "chat_template.jinja", *c.jinja);
    if (c.json) testing::writeFile(folder / "chat_template.json", *c.json);
    if (c.tokenizerConfig) testing::writeFile(folder / "tokenizer_config.json", *c.tokenizerConfig);
    const auto config = LanguageModelConfigurationFromHub::loadConfig(folder, wrapper()).tokenizerConfig;
    // Having no template can take several forms: no config at all, a null member, or a value that
    // is not a string.
    if (!c.expected) {
      EXPECT_TRUE(!config || config->member("chat_template").isNull() ||
                  !config->member("chat_template").string())
          << c.name;
      continue;
    }
    ASSERT_TRUE(config) << c.name;
    EXPECT_EQ(config->member("chat_template").string(), c.expected) << c.name;
    // The other keys of tokenizer_config.json have to survive the merge.
    if (c.tokenizerConfig && std::string(*c.tokenizerConfig).find("\"x\"") != std::string::npos) {
      EXPECT_EQ(config->member("x").integer(), 1) << c.name;
    }
    // With no tokenizer_config.json the template is the sole entry of the result, so the merge
    // adds no keys of its own.
    if (!c.tokenizerConfig) {
      EXPECT_EQ(config->dictionary()->size(), 1u) << c.name;
    }
  }
}

TEST_F(ModelConfigurationTest, TokenizerClassFromModelType) {
  testing::writeFile(folder / "tokenizer.json", "{}");
  testing::writeFile(folder / "config.json", R"({"model_type": "whisper"})");
  // A null class counts as absent, so the class is derived from the model_type in config.json:
  // whisper gives WhisperTokenizer.
  testing::writeFile(folder / "tokenizer_config.json", R"({"tokenizer_class": null, "bos_token": "<s>"})");
  LanguageModelConfigurationFromHub loader(folder, wrapper());
  const auto config = loader.tokenizerConfig();
  ASSERT_TRUE(config);
  EXPECT_EQ(config->member("tokenizerClass").string(), "WhisperTokenizer");
  EXPECT_EQ(config->member("bosToken").string(), "<s>");

  // config.json still says whisper here, but a class that the file names itself wins over the
  // derived one.
  testing::writeFile(folder / "tokenizer_config.json", R"({"tokenizerClass": "Own"})");
  EXPECT_EQ(LanguageModelConfigurationFromHub(folder, wrapper())
                .tokenizerConfig()
                ->member("tokenizerClass")
                .string(),
            "Own");
}

TEST_F(ModelConfigurationTest, ConfigurationReaderErrorsAndByteOrderMarks) {
  testing::writeFile(folder / "array.json", "[1]");
  testing::writeFile(folder / "broken.json", "{");
  testing::writeFile(folder / "bom.json", "{\"a\": \"\xEF\xBB\xBFx\"}");
  try {
    // The text is valid JSON but its top level is no object, which gives `parse`. The lone brace
    // in broken.json is not JSON at all and gives `jsonSerialization`, with the file named in the
    // message.
    LanguageModelConfigurationFromHub::configuration(folder / "array.json");
    FAIL();
  } catch (const HubClientError& error) {
    EXPECT_EQ(error.code(), HubClientError::Code::parse);
  }
  try {
    LanguageModelConfigurationFromHub::configuration(folder / "broken.json");
    FAIL();
  } catch (const HubClientError& error) {
    EXPECT_EQ(error.code(), HubClientError::Code::jsonSerialization);
    EXPECT_NE(std::string(error.what()).find("broken.json"), std::string::npos);
  }
  // The byte order mark sits inside a string value, where it is data and must not be stripped.
  EXPECT_EQ(LanguageModelConfigurationFromHub::configuration(folder / "bom.json").member("a").string(),
            "\xEF\xBB\xBFx");
}

// A damaged tokenizer.json nested far deeper than any real one is refused as unparsable
// instead of exhausting the stack; nesting as deep as the limit still loads.
TEST_F(ModelConfigurationTest, DeeplyNestedFilesAreRefusedNotOverflowed) {
  // A file of `containers` nested arrays or objects in all, the document's own object included.
  const auto nested = [](int containers, bool arrays) {
    std::string value = "1";
    // Starts at 1 because the enclosing object is the first level: three containers with arrays
    // give {"model": [[1]]}.
    for (int level = 1; level < containers; ++level)
      value = arrays ? "[" + value + "]" : "{\"a\": " + value + "}";
    return "{\"model\": " + value + "}";
  };
  struct Case {
    const char* name;
    std::string text;
    bool loads;
  };
  // Arrays and objects have separate rows, since a depth count kept for one kind could miss the
  // other. The rows one past the limit pin down the exact boundary.
  const Case cases[] = {
      {"arrays at the limit", nested(kMaxConfigurationDepth, true), true},
      {"objects at the limit", nested(kMaxConfigurationDepth, false), true},
      {"arrays past the limit", nested(kMaxConfigurationDepth + 1, true), false},
      {"objects past the limit", nested(kMaxConfigurationDepth + 1, false), false},
      {"20000 arrays", nested(20000, true), false},
      {"20000 objects", nested(20000, false), false},
  };
  for (const Case& c : cases) {
    testing::writeFile(folder / "tokenizer.json", c.text);
    try {
      const auto loaded = LanguageModelConfigurationFromHub::loadConfig(folder, wrapper());
      EXPECT_TRUE(c.loads) << c.name;
      EXPECT_FALSE(loaded.tokenizerData.member("model").isNull()) << c.name;
    } catch (const HubClientError& error) {
      EXPECT_FALSE(c.loads) << c.name << ": " << error.what();
      // Deep nesting is still well-formed JSON, so the refusal carries the same code as the wrong
      // top level above, not the one for broken text.
      EXPECT_EQ(error.code(), HubClientError::Code::parse) << c.name;
    }
  }
}

TEST_F(ModelConfigurationTest, LoadsFromTheLoopbackHub) {
  HubTestServer server;
  server.addFile("Org/tok", "config.json", R"({"model_type": "whisper"})");
  server.addFile("Org/tok", "tokenizer.json", R"({"added_tokens": []})");
  server.addFile("Org/tok", "tokenizer_config.json", R"({"eos_token": "</s>"})");
  server.addFile("Org/tok", "weights.bin", "not wanted");
  testing::ScopedEnvironment env;
  env.set("HF_ENDPOINT", server.baseUrl());
  env.set("CI_DISABLE_NETWORK_MONITOR", "1");
  ::testing::internal::CaptureStdout();
  // No endpoint is passed, so the address has to come from HF_ENDPOINT, which is set before this.
  const HubApiWrapper hub(folder / "cache", std::string(), std::nullopt, false);
  ::testing::internal::GetCapturedStdout();
  LanguageModelConfigurationFromHub loader("Org/tok", "main", hub);
  EXPECT_EQ(loader.tokenizerConfig()->member("tokenizerClass").string(), "WhisperTokenizer");
  // An empty list still counts as an array.
  EXPECT_TRUE(loader.tokenizerData().member("addedTokens").array());
  EXPECT_EQ(hub.localRepoLocation(Repo{"Org/tok", RepoType::models}), folder / "cache/models/Org/tok");
  // The hub offers this file too; its absence shows that the loader does not fetch the whole
  // repository.
  EXPECT_FALSE(fs::exists(folder / "cache/models/Org/tok/weights.bin"));
}

TEST(RepoTest, JsonFormAndEquality) {
  const Repo repo{"a/b", RepoType::spaces};
  const nlohmann::json json = repo;
  // nlohmann::json keeps object keys sorted by default, so the text is stable.
  EXPECT_EQ(json.dump(), R"({"id":"a/b","type":"spaces"})");
  EXPECT_EQ(json.get<Repo>(), repo);
  // Type names must match exactly: neither the singular nor the capitalised form is accepted, and
  // no default is put in their place.
  EXPECT_THROW(nlohmann::json::parse(R"({"id":"a","type":"model"})").get<Repo>(), nlohmann::json::exception);
  EXPECT_THROW(nlohmann::json::parse(R"({"id":"a","type":"Models"})").get<Repo>(), nlohmann::json::exception);
  EXPECT_NE(repo, (Repo{"a/b", RepoType::models}));
}

}  // namespace
}  // namespace tallow
