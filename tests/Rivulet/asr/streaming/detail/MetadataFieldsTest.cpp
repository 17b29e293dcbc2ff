/*
 * Pins how integers and integer lists are read from parsed JSON metadata and how values outside
 * their limits are refused. The first test reads one in-memory object through `field` and
 * `integers`, where an unusable value comes back as nullopt. The second calls `requireRange` and
 * `requireShape`, which report by exception, so each bad shape is tried in a catch block and its
 * message searched.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Rivulet/asr/streaming/StreamingAsrError.hpp"
#include "Rivulet/asr/streaming/detail/MetadataFields.hpp"

namespace rivulet::detail::metadata_fields {
namespace {

TEST(MetadataFieldsTest, OnlyWholeNumbersAreRead) {
  // "huge" is 2^64 - 1, one bit too wide for int64_t: it has to read as nullopt, not wrap to -1.
  const auto json = nlohmann::json::parse(R"({"whole": 112, "float": 112.0, "half": 1.5, "text": "112",
    "huge": 18446744073709551615, "negative": -3, "shape": [1, 2.0, 3], "mixed": [1, "2"], "none": null})");
  const struct {
    const char* key;
    std::optional<std::int64_t> expected;
  } cases[] = {{"whole", 112},         {"float", 112},   {"half", std::nullopt}, {"text", std::nullopt},
               {"huge", std::nullopt}, {"negative", -3}, {"none", std::nullopt}, {"missing", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(field(json, c.key), c.expected) << c.key;
  EXPECT_EQ(integers(json, "shape"), (std::vector<std::int64_t>{1, 2, 3}));
  // One element that is no number voids the whole list instead of being skipped, and a lone number
  // is not taken as a list of one.
  EXPECT_EQ(integers(json, "mixed"), std::nullopt);
  EXPECT_EQ(integers(json, "whole"), std::nullopt);
}

TEST(MetadataFieldsTest, RangesAndShapesNameTheFileAndTheKey) {
  const std::filesystem::path path = "/models/metadata.json";
  EXPECT_NO_THROW(requireRange(path, "chunk_ms", 560, 1, 1000));
  EXPECT_NO_THROW(requireShape(path, "cache_time_shape", {1, 24, 1024, 8}));
  // The last shape passes the limit for each dimension and fails only by its product, 2^48.
  const struct {
    std::vector<std::int64_t> shape;
    const char* detail;
  } shapes[] = {{{}, "cache_time_shape is empty"},
                {{1, 0, 70}, "cache_time_shape 0 is outside 1 to 65536"},
                {{65536, 65536, 65536}, "cache_time_shape is too large"}};
  for (const auto& c : shapes) {
    try {
      requireShape(path, "cache_time_shape", c.shape);
      // Reached only when nothing was thrown.
      ADD_FAILURE() << c.detail;
    } catch (const StreamingAsrError& error) {
      EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos) << error.what();
      EXPECT_NE(std::string(error.what()).find(c.detail), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace rivulet::detail::metadata_fields
