#include <gtest/gtest.h>

#include <new>
#include <string>

#include "platform/core/BoundedJson.hpp"

namespace platform {
namespace {

std::string nestedArrays(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// Both flavours of document, read with exceptions or without: the deepest document within
// the bound reads; one level more, a 20,000-level file, or text that is not JSON is refused.
TEST(BoundedJsonTest, RefusesDocumentsDeeperThanTheBound) {
  const std::string within = nestedArrays(kJsonDepthLimit + 1);  // the root and 64 levels below it
  EXPECT_TRUE(parseBoundedJson(within).is_array());
  EXPECT_TRUE(parseBoundedJson<nlohmann::ordered_json>(within).is_array());
  EXPECT_FALSE(parseBoundedJson(within, std::nothrow).is_discarded());
  EXPECT_EQ(parseBoundedJson(R"({"a":[1,{"b":2}]})", std::nothrow)["a"][1]["b"], 2);

  for (const std::string& deep : {"[" + within + "]", nestedArrays(20000), R"({"a":)" + within + "}"}) {
    EXPECT_THROW(parseBoundedJson(deep), JsonTooDeep);
    EXPECT_THROW(parseBoundedJson<nlohmann::ordered_json>(deep), JsonTooDeep);
    EXPECT_TRUE(parseBoundedJson(deep, std::nothrow).is_discarded());
    EXPECT_TRUE(parseBoundedJson<nlohmann::ordered_json>(deep, std::nothrow).is_discarded());
  }
  EXPECT_THROW(parseBoundedJson(nestedArrays(3), 1), JsonTooDeep);  // a caller's own bound
  EXPECT_THROW(parseBoundedJson("[1,"), nlohmann::json::parse_error);
  EXPECT_TRUE(parseBoundedJson("[1,", std::nothrow).is_discarded());
}

}  // namespace
}  // namespace platform
