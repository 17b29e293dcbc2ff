/*
 * Checks how a device name is turned into a list of usable models and how model names and sizes
 * are interpreted. The built-in support table is the common reference: device lookups run against
 * it directly, and a table parsed from JSON is merged with it when its name matches. The remaining
 * tests cover the static helpers that derive a variant from tensor sizes, tidy a file listing into
 * model folders and look up language codes. Nothing is shared between tests but those constant
 * tables.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Susurra/models/Constants.hpp"
#include "Susurra/models/ModelSupport.hpp"
#include "Susurra/models/ModelUtilities.hpp"

namespace susurra {
namespace {

TEST(ModelSupportTest, BuiltInTableKnowsTwentyTwoModelsAndDisablesPerRow) {
  const auto& table = Constants::fallbackModelSupportConfig();
  EXPECT_EQ(Constants::knownModels().size(), 22u);
  EXPECT_EQ(Constants::knownModels().front(), "openai_whisper-base");
  EXPECT_EQ(Constants::knownModels().back(), "openai_whisper-large-v3-v20240930_turbo");
  // One count per row, in table order. The order matters because earlier rows win ties, and the
  // fourth row, with 0, disables nothing.
  std::vector<std::size_t> disabled;
  for (const auto& row : table.deviceSupports) disabled.push_back(row.models.disabled.size());
  EXPECT_EQ(disabled, (std::vector<std::size_t>{18, 8, 9, 0, 16, 8}));
}

TEST(ModelSupportTest, LongestPrefixWinsAndEarlierRowOnTies) {
  const auto& table = Constants::fallbackModelSupportConfig();
  struct Case {
    const char* device;
    const char* expectedDefault;
  };
  // Matching is by text, so "iPad14,1" is itself a prefix of "iPad14,10", yet the two need
  // different defaults. Taking the longest match keeps the shorter name from claiming the longer
  // one.
  for (const Case& c : {Case{"iPad13,16", "openai_whisper-large-v3-v20240930_626MB"},
                        Case{"iPad14,10", "openai_whisper-large-v3-v20240930"},
                        Case{"Mac14,2", "openai_whisper-large-v3-v20240930"},
                        Case{"MacBookPro18,3", "openai_whisper-large-v3-v20240930_626MB"},
                        Case{"iPad14,1", "openai_whisper-base"}, Case{"iPhone10,3", "openai_whisper-base"}}) {
    EXPECT_EQ(table.modelSupport(c.device).defaultModel, c.expectedDefault) << c.device;
  }
  EXPECT_EQ(table.modelSupport("iPhone10,3").supported.size(), 22u);
  EXPECT_TRUE(table.modelSupport("iPhone10,3").disabled.empty());

  // "Abc9" matches "Abc" in the first and third rows with equal length, while "Abd" and "Ab1" in
  // the second don't match at all. The earlier of the equals wins, so the answer is "first".
  ModelSupportConfig ties("other", "1",
                          {{std::nullopt, {"Abc"}, {"first", {"first"}, {}}},
                           {std::nullopt, {"Abd", "Ab1"}, {"second", {"second"}, {}}},
                           {std::nullopt, {"Abc"}, {"third", {"third"}, {}}}});
  EXPECT_EQ(ties.modelSupport("Abc9").defaultModel, "first");
}

TEST(ModelSupportTest, RepositoryTableMergesWithBuiltInRows) {
  auto json = nlohmann::json::parse(R"({"name":"susurra-coreml","version":"1","device_support":[
    {"chips":null,"identifiers":["Mac14"],"models":{"default":"openai_whisper-tiny","supported":["openai_whisper-tiny"]}},
    {"identifiers":["Zeta1"],"models":{"default":"z","supported":["z"]}}]})");
  auto table = ModelSupportConfig::fromJson(json);
  // The built-in table has six rows. "Mac14" merges with one of them and "Zeta1" with none, so the
  // two parsed rows are followed by the other five.
  ASSERT_EQ(table.deviceSupports.size(), 2u + 5u);  // row 4 merged, five built-in rows appended
  const auto& mac = table.deviceSupports[0];
  EXPECT_FALSE(mac.chips);
  // Merging keeps the parsed row's own model first and then appends the built-in ones it lacks,
  // without listing tiny twice, so the total stays at 22.
  EXPECT_EQ(mac.models.supported.size(), 22u);
  EXPECT_EQ(mac.models.supported.front(), "openai_whisper-tiny");
  EXPECT_EQ(mac.models.supported[1], "openai_whisper-tiny.en");
  EXPECT_EQ(table.deviceSupports[1].models.supported, std::vector<std::string>{"z"});

  // Under another name the table stands alone: no built-in rows are merged or appended.
  json["name"] = "someone-else";
  EXPECT_EQ(ModelSupportConfig::fromJson(json).deviceSupports.size(), 2u);
  auto written = ModelSupportConfig::fromJson(json).toJson();
  // Empty or absent values are left out when writing, so the null chips of the input don't come
  // back as a null.
  EXPECT_FALSE(written["device_support"][0]["models"].contains("disabled"));
  EXPECT_FALSE(written["device_support"][0].contains("chips"));
  // Chips may be missing, but identifiers may not: a row without them could never match a device.
  json["device_support"][0].erase("identifiers");
  EXPECT_ANY_THROW(ModelSupportConfig::fromJson(json));
}

TEST(ModelUtilitiesTest, DetectsVariantsFromSizes) {
  struct Case {
    std::int64_t logits, encoder;
    ModelVariant expected;
  };
  // The logits size decides first: 51866 means largev3 even with a 384-wide encoder, and 51864
  // selects the English-only variants. Pairs that fit no variant fall back to base, as with 640,
  // or to baseEn, as with 51864 and 1280, since there is no English-only large model.
  for (const Case& c : {Case{51864, 384, ModelVariant::tinyEn}, Case{51865, 1280, ModelVariant::largev2},
                        Case{51866, 384, ModelVariant::largev3}, Case{51865, 640, ModelVariant::base},
                        Case{51864, 1280, ModelVariant::baseEn}, Case{50000, 512, ModelVariant::base},
                        Case{51865, 768, ModelVariant::small}, Case{51864, 1024, ModelVariant::mediumEn}}) {
    EXPECT_EQ(ModelUtilities::detectVariant(c.logits, c.encoder), c.expected) << c.logits << " " << c.encoder;
  }
  EXPECT_EQ(ModelUtilities::tokenizerNameForVariant(ModelVariant::large), "openai/whisper-large");
  EXPECT_EQ(ModelUtilities::tokenizerNameForVariant(ModelVariant::largev3), "openai/whisper-large-v3");
  EXPECT_EQ(ModelUtilities::tokenizerNameForVariant(ModelVariant::tinyEn), "openai/whisper-tiny.en");
}

TEST(ModelUtilitiesTest, FormatsModelFoldersBySizeThenText) {
  // The list mixes the cases that matter: two files in one folder give one entry, and a file at
  // the root belongs to no model. Sizes run tiny, base, large; within a size the text decides, so
  // "distil-" precedes "openai_". The folder with the _216MB suffix is absent from the result.
  std::vector<std::string> paths = {"openai_whisper-large-v3/AudioEncoder.mlmodelc/model.mil",
                                    "openai_whisper-base.en/config.json",
                                    "openai_whisper-base/config.json",
                                    "distil-whisper_distil-large-v3/config.json",
                                    "config.json",
                                    "openai_whisper-small_216MB/config.json",
                                    "openai_whisper-tiny/a",
                                    "openai_whisper-tiny/b"};
  EXPECT_EQ(ModelUtilities::formatModelFiles(paths),
            (std::vector<std::string>{"openai_whisper-tiny", "openai_whisper-base", "openai_whisper-base.en",
                                      "distil-whisper_distil-large-v3", "openai_whisper-large-v3"}));
  EXPECT_TRUE(ModelUtilities::formatModelFiles({}).empty());
}

TEST(ConstantsTest, LanguagesAndPunctuation) {
  // There are more names than codes because some languages go by several names, such as burmese
  // and myanmar, which share one code.
  EXPECT_EQ(Constants::languages().size(), 112u);
  EXPECT_EQ(Constants::languageCodes().size(), 100u);
  EXPECT_EQ(Constants::languageCode("haitian creole"), "ht");
  EXPECT_EQ(Constants::languageCode("burmese"), Constants::languageCode("myanmar"));
  EXPECT_EQ(Constants::languageCode("javanese"), "jw");
}

}  // namespace
}  // namespace susurra
