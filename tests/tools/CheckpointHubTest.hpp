// The checkpoint-install suites' common ground: a loopback hub as the only registry (no token
// sent), a fresh home, retries that do not wait, the source tree's converter, and what the
// suites serve on the hub and check after a download. One hub and one home per test.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>

#include "Rivulet/hub/RetryPolicy.hpp"
#include "Rivulet/models/PublicCheckpoint.hpp"
#include "Rivulet/models/Repo.hpp"
#include "tests/support/ScopedEnvironment.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/http/HubTestServer.hpp"

namespace rivulet::testing {

class CheckpointHubTest : public ::testing::Test {
 protected:
  // Where the models go: the data home's models folder, which the packages find by themselves,
  // or a folder the suite hands the engines, which cache beside it in a cache home.
  enum class Home { data, cache };

  // `fixtureVariable`: the environment variable in which the CTest fixture names what it wrote.
  explicit CheckpointHubTest(const char* fixtureVariable, Home home = Home::data);

  void SetUp() override;
  void TearDown() override;

  // What the CTest fixture wrote: a checkpoint file or a folder of them.
  const std::filesystem::path& fixture() const { return fixture_; }
  std::filesystem::path models() const;
  // The hub requests whose path holds `text`.
  std::size_t requestsFor(const std::string& text) const;

  // Serves every file `checkpoint`'s download fetches, from `source`, listed with its SHA-256.
  void serveFiles(const PublicCheckpoint& checkpoint, const std::filesystem::path& source);
  // Serves `repo`'s checkpoints from the fixture's folder: a checkpoint file under its name, a
  // folder checkpoint's files from the folder named as its repository.
  void serve(Repo repo);
  // Each file of `repo`'s checkpoints fetched once, no ready set asked for, and only the
  // family's `folderName` left in the models folder.
  void expectMadeFromTheCheckpoint(Repo repo, const std::string& folderName) const;

  testing_support::HubTestServer hub;
  testing_support::TemporaryDirectory folder;
  testing_support::ScopedEnvironment environment;

 private:
  const char* fixtureVariable_;
  Home home_;
  std::filesystem::path fixture_;
  RetryPolicy::Sleeper previousSleeper_;
};

}  // namespace rivulet::testing
