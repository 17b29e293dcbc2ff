/*
 * Checks how a model's JSON description is read, written back and refused. Good text must survive
 * the round trip with its features found by name; bad text must end in a ModelError of the kind
 * for invalid descriptions. The last test feeds in names that are huge or full of control
 * characters, and requires the message to stay one short, readable line.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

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
  // Stops the test if the count is wrong, as the lines below index into the list.
  ASSERT_EQ(description.inputs.size(), 3u);
  EXPECT_EQ(description.input("mask")->type, MultiArrayDataType::int8);
  EXPECT_EQ(description.inputs[0], (FeatureDescription{"audio", MultiArrayDataType::float32, {1, -1}}));
  EXPECT_EQ(description.output("mel")->type, MultiArrayDataType::float16);
  EXPECT_EQ(description.state("cache")->shape, (std::vector<std::int64_t>{2, 1, 640}));
  // "audio" is an input, so looking it up among the outputs finds nothing and gives a null
  // pointer.
  EXPECT_EQ(description.output("audio"), nullptr);
  EXPECT_EQ(description.functions, std::vector<std::string>{"decode_step"});
  EXPECT_EQ(description.metadata.at("vocabulary"), "vocab.json");
  EXPECT_EQ(ModelDescription::parse(description.toJson()), description);

  // A dimension of -1 takes any size, so {1, -1} accepts {1, 48000}. A fixed 1 does not take 2,
  // and the number of dimensions must match.
  EXPECT_TRUE(description.inputs[0].accepts({1, 48000}));
  EXPECT_FALSE(description.inputs[0].accepts({2, 48000}));
  EXPECT_FALSE(description.inputs[0].accepts({48000}));

  // Inputs and outputs must be present even if empty; the other members may be left out and are
  // then empty.
  const ModelDescription minimal = ModelDescription::parse(R"({"inputs": [], "outputs": []})");
  EXPECT_TRUE(minimal.states.empty() && minimal.functions.empty() && minimal.metadata.empty());
}

TEST(ModelDescriptionTest, RejectsMalformedDescriptions) {
  // Each text breaks a rule of its own. A state may not have the open dimension that an input may.
  // 1e400 exceeds a double, and 18446744073709551615 exceeds a signed 64-bit integer, where its
  // bits would read as -1, the open dimension. Element counts can wrap too: 72057594037927937 is
  // 2^56 + 1, and times 256 it would come out as 256 in 64 bits, while 4294967296 squared is 2^64
  // and would come out as 0.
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
      // Reached only if the text was accepted; the loop goes on, so one run reports each text that
      // slips through.
      ADD_FAILURE() << "accepted " << text;
    } catch (const ModelError& error) {
      EXPECT_EQ(error.kind(), ModelError::Kind::invalidDescription) << text;
    }
  }
}

TEST(ModelDescriptionTest, ARefusalQuotesNamesOfAnyLengthOrBytesInOneShortLine) {
  // 10 << 20 is 10485760, the byte count that the refusals below are expected to state.
  const std::string huge(10 << 20, 'x');
  // A newline would split the message, and the escape sequence at the end would clear a terminal
  // that printed it.
  const std::string controls = "a\nb\x01\x1b[2J";
  // Builds the feature as a JSON value, so the names need no escaping by hand; only the shape is
  // given as JSON text.
  const auto input = [](const std::string& name, const std::string& type, const std::string& shape) {
    return nlohmann::json{{"name", name}, {"type", type}, {"shape", nlohmann::json::parse(shape)}};
  };
  // Control bytes are expected as \x and two hex digits, so the newline and the letter b after it
  // read \x0ab. The metadata case is refused for its value, the number 3 where a string belongs,
  // and has to quote the key.
  const struct {
    const char* name;
    nlohmann::json description;
    const char* refusal;
  } cases[] = {
      {"HugeNameTwice",
       {{"inputs", {input(huge, "float32", "[1]"), input(huge, "float32", "[1]")}},
        {"outputs", nlohmann::json::array()}},
       "(10485760 bytes) is declared twice"},
      {"ControlCharactersOfAnUnknownType",
       {{"inputs", {input(controls, controls, "[1]")}}, {"outputs", nlohmann::json::array()}},
       "\"a\\x0ab\\x01\\x1b[2J\" has the unknown type \"a\\x0ab\\x01\\x1b[2J\""},
      {"HugeNameOfAnInvalidDimension",
       {{"inputs", nlohmann::json::array()}, {"outputs", {input(huge, "float32", "[-2]")}}},
       "(10485760 bytes) has an invalid dimension"},
      {"ControlCharactersInAMetadataKey",
       {{"inputs", nlohmann::json::array()},
        {"outputs", nlohmann::json::array()},
        {"metadata", {{controls, 3}}}},
       "metadata \"a\\x0ab"},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    try {
      // Writing the value out escapes the control characters, so the text is valid JSON and the
      // parser gets the raw bytes back as the name. The refusal is then about the description and
      // not the syntax.
      ModelDescription::parse(item.description.dump());
      ADD_FAILURE() << "accepted";
    } catch (const ModelError& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find(item.refusal), std::string::npos) << message;
      EXPECT_EQ(message.find('\n'), std::string::npos) << message;
      // A limit of 300 characters can only be kept if the ten-megabyte name is shortened in the
      // message.
      EXPECT_LT(message.size(), 300u) << message;
    }
  }
}

}  // namespace
}  // namespace platform
