/*
 * Checks that the two named constructors of the array error set the matching kind and message, and
 * that the message survives access through the base class.
 */
#include <gtest/gtest.h>

#include <string>

#include "Rivulet/ml/ArrayError.hpp"

namespace rivulet {
namespace {

TEST(ArrayErrorTest, EachKindCarriesItsMessage) {
  const struct {
    ArrayError error;
    ArrayError::Kind kind;
    std::string message;
  } cases[] = {
      {ArrayError::memoryAllocationFailed(), ArrayError::Kind::memoryAllocationFailed,
       "Failed to allocate aligned memory."},
      {ArrayError::invalidArrayBounds(), ArrayError::Kind::invalidArrayBounds,
       "Array bounds exceeded for zero-copy view."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.kind(), c.kind);
    EXPECT_EQ(c.error.what(), c.message);
    // The binding itself compiles only while ArrayError derives publicly from Error.
    const Error& base = c.error;  // caught with the package's other failures
    EXPECT_EQ(std::string(base.what()), c.message);
  }
}

}  // namespace
}  // namespace rivulet
