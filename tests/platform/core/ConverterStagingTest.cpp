// The converter's unfinished output in a models folder is removed once its process is gone,
// and only then: a conversion running in another process keeps its staging, and nothing
// else in the folder is touched.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/core/ConverterStaging.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace platform {
namespace {

namespace fs = std::filesystem;

// The pid of a process that has ended and been reaped.
pid_t endedProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

std::set<std::string> entries(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

TEST(ConverterStagingTest, RemovesWhatEndedConvertersLeftAndNothingElse) {
  const std::string ended = std::to_string(endedProcess());
  const std::string running = std::to_string(::getpid());
  const testing_support::TemporaryDirectory models;
  struct Entry {
    std::string name;
    bool folder;
    bool stale;
  };
  const Entry cases[] = {
      {".parakeet-tdt-0.6b-v3.partial-" + ended + "-k2j4x9a1", true, true},
      {".model_weights.ckpt.partial-" + ended + "-a8b7c6d5", false, true},
      {".parakeet-tdt-0.6b-v3.partial-" + running + "-q1w2e3r4", true, false},
      {".model_weights.ckpt.partial-" + running + "-z9y8x7w6", false, false},
      // Earlier converters' names, without a pid.
      {".openai_whisper-tiny.partial-ab_12cd3", true, true},
      {"weights-a1b2c3d4.ckpt", false, true},
      // A pid that names a process group, not a process.
      {".parakeet-tdt-0.6b-v3.partial-0-abcdefgh", true, true},
      // The sets themselves, a set moved aside while replaced, and other files.
      {"parakeet-tdt-0.6b-v3", true, false},
      {".parakeet-tdt-0.6b-v3.old-k2j4x9a1", true, false},
      {"openai_whisper-tiny.partial-" + ended + "-abc", true, false},
      {"weights-final.ckpt", false, false},
      {".partial-" + ended + "-abc", false, false},
  };
  std::set<std::string> kept;
  for (const auto& c : cases) {
    const fs::path path = models.path() / c.name;
    if (c.folder) {
      fs::create_directories(path / "Encoder.mlmodelc");
      std::ofstream(path / "Encoder.mlmodelc" / "model.pt") << "weights";
    } else {
      std::ofstream(path) << "weights";
    }
    EXPECT_EQ(ConverterStaging::isStale(c.name), c.stale) << c.name;
    if (!c.stale) kept.insert(c.name);
  }
  ConverterStaging::removeStale(models.path());
  EXPECT_EQ(entries(models.path()), kept);
}

TEST(ConverterStagingTest, AMissingFolderIsNoFailure) {
  const testing_support::TemporaryDirectory root;
  ConverterStaging::removeStale(root.path() / "absent");
  EXPECT_TRUE(entries(root.path()).empty());
}

}  // namespace
}  // namespace platform
