/*
 * Checks from a table which relative paths `isSafeRelativePath` accepts.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/net/RelativePath.hpp"

namespace platform {
namespace {

// Components count, not characters: `.hidden` is an ordinary name, while `.`, `..` and the empty
// part in `a//b` or `a/` are refused.
TEST(RelativePathTest, AcceptsOnlyPathsThatStayInsideTheirFolder) {
  const struct {
    std::string path;
    bool safe;
  } cases[] = {
      {"model.json", true},
      {"Encoder.mlmodelc/model.pt", true},
      {"a/.hidden/b", true},
      {"", false},
      {"/etc/passwd", false},
      {"../outside", false},
      {"a/../../b", false},
      {"a/./b", false},
      {".", false},
      {"a//b", false},
      {"a/", false},
      {"a\\b", false},
      {std::string("a\0b", 3), false},
  };
  for (const auto& row : cases) EXPECT_EQ(isSafeRelativePath(row.path), row.safe) << "\"" << row.path << "\"";
}

}  // namespace
}  // namespace platform
