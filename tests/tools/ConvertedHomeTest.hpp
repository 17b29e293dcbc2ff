// The converted-model suites' common ground: the data home a CTest fixture converted models
// into, made the user's, with the hub client offline so that a missing file fails the test
// instead of being fetched.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/ScopedEnvironment.hpp"

namespace rivulet::testing {

class ConvertedHomeTest : public ::testing::Test {
 protected:
  // `homeVariable`: the environment variable in which the fixture names the data home.
  explicit ConvertedHomeTest(const char* homeVariable) : homeVariable_(homeVariable) {}

  void SetUp() override;
  void TearDown() override;

  const std::filesystem::path& home() const { return home_; }
  // The models folder of the data home, where the packages look for their models.
  std::filesystem::path models() const { return home_ / "Rivulet" / "Models"; }

  testing_support::ScopedEnvironment environment;

 private:
  const char* homeVariable_;
  std::filesystem::path home_;
};

}  // namespace rivulet::testing
