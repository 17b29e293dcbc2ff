// A test whose Tallow log lines land in `lines` (at the level the test sets), with the
// callback and the level put back to none at its end.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tallow/core/Logging.hpp"

namespace tallow::testing {

class LogLinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Logging::updateCallback([this](const std::string& line) { lines.push_back(line); });
  }
  void TearDown() override {
    Logging::updateCallback(nullptr);
    Logging::updateLogLevel(Logging::LogLevel::none);
  }
  std::vector<std::string> lines;
};

}  // namespace tallow::testing
