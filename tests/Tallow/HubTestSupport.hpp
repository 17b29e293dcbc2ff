// Helpers of the hub client tests: a loopback hub holding one small repository, a scratch
// folder for what the client downloads, and a client pointed at the hub.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "Tallow/hub/HubApi.hpp"
#include "tests/support/ScopedEnvironment.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/http/HubTestServer.hpp"

namespace tallow::testing {

using testing_support::readFile;
using testing_support::ScopedEnvironment;
using testing_support::writeFile;

// The repository the hub tests fill and download.
inline constexpr const char* kRepo = "Org/model";

// The loopback hub and the download base, which goes with everything in it at the end.
class HubTest : public ::testing::Test {
 protected:
  testing_support::HubTestServer server;
  const testing_support::TemporaryDirectory scratch;
  const std::filesystem::path base = scratch.path();
};

inline HubApi makeHub(const testing_support::HubTestServer& server, const std::filesystem::path& base,
                      std::optional<bool> offline = std::nullopt,
                      std::optional<std::string> token = std::string()) {
  HubApi::Options options;
  options.downloadBase = base;
  options.endpoint = server.baseUrl();
  options.hfToken = std::move(token);
  options.useOfflineMode = offline;
  return HubApi(options);
}

}  // namespace tallow::testing
