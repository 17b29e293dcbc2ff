#include <gtest/gtest.h>

#include "platform/ml/ModelDescription.hpp"
#include "platform/ml/ModelError.hpp"

namespace platform {
namespace {

TEST(ModelDescriptionTest, ParsesAndWritesEveryMember) {
  const ModelDescription description = ModelDescription::parse(R"({
    "inputs": [{"name": "audio", "type": "float32", "shape": [1, -1]},
               {"name": "length", "type": "int32", "shape": [1]},
               {"name": "mask", "type": "int8", "shape": [1, -1]}],
    "outputs": [{"name": "mel", "type": "float16", "shape": [1, 128, -1]}],
    "states": [{"name": "cache", "type": "float64", "shape": [2, 1, 640]}],
    "functions": ["decode_step"],
    "metadata": {"version": "3", "vocabulary": "vocab.json"}
  })");
  ASSERT_EQ(description.inputs.size(), 3u);
  EXPECT_EQ(description.input("mask")->type, MultiArrayDataType::int8);
  EXPECT_EQ(description.inputs[0], (FeatureDescription{"audio", MultiArrayDataType::float32, {1, -1}}));
  EXPECT_EQ(description.output("mel")->type, MultiArrayDataType::float16);
  EXPECT_EQ(description.state("cache")->shape, (std::vector<std::int64_t>{2, 1, 640}));
  EXPECT_EQ(description.output("audio"), nullptr);
  EXPECT_EQ(description.functions, std::vector<std::string>{"decode_step"});
  EXPECT_EQ(description.metadata.at("vocabulary"), "vocab.json");
  EXPECT_EQ(ModelDescription::parse(description.toJson()), description);

  EXPECT_TRUE(description.inputs[0].accepts({1, 48000}));
  EXPECT_FALSE(description.inputs[0].accepts({2, 48000}));
  EXPECT_FALSE(description.inputs[0].accepts({48000}));

  const ModelDescription minimal = ModelDescription::parse(R"({"inputs": [], "outputs": []})");
  EXPECT_TRUE(minimal.states.empty() && minimal.functions.empty() && minimal.metadata.empty());
}

TEST(ModelDescriptionTest, RejectsMalformedDescriptions) {
  const char* cases[] = {
      "not json",
      "[]",
      R"({"outputs": []})",
      R"({"inputs": {}, "outputs": []})",
      R"({"inputs": [{"name": "x", "shape": [1]}], "outputs": []})",
      R"({"inputs": [{"name": "x", "type": "bfloat16", "shape": [1]}], "outputs": []})",
      R"({"inputs": [{"name": "x", "type": "float32", "shape": [-2]}], "outputs": []})",
      R"({"inputs": [{"name": "x", "type": "float32", "shape": [1.5]}], "outputs": []})",
      R"({"inputs": [{"name": "x", "type": "float32", "shape": [1]},
                     {"name": "x", "type": "int32", "shape": [1]}], "outputs": []})",
      R"({"inputs": [], "outputs": [], "states": [{"name": "s", "type": "float32", "shape": [-1]}]})",
      R"({"inputs": [], "outputs": [], "functions": [3]})",
      R"({"inputs": [], "outputs": [], "metadata": {"version": 3}})",
      R"({"inputs": [{"name": "x", "type": "float32", "shape": [1e400]}], "outputs": []})",
      R"({"inputs": [], "outputs": [], "metadata": {"size": 1e400}})",
      R"({"inputs": [{"name": "x", "type": "float32", "shape": [18446744073709551615]}], "outputs": []})",
      // Sizes past any real model's, and shapes whose element count would wrap.
      R"({"inputs": [{"name": "x", "type": "float32", "shape": [9223372036854775807]}], "outputs": []})",
      R"({"inputs": [], "outputs": [{"name": "y", "type": "float16", "shape": [1, 72057594037927937, 1, 256]}]})",
      R"({"inputs": [{"name": "x", "type": "float32", "shape": [4294967296, 4294967296, -1]}], "outputs": []})",
  };
  for (const char* text : cases) {
    try {
      ModelDescription::parse(text);
      ADD_FAILURE() << "accepted " << text;
    } catch (const ModelError& error) {
      EXPECT_EQ(error.kind(), ModelError::Kind::invalidDescription) << text;
    }
  }
}

}  // namespace
}  // namespace platform
