// A download killed with SIGKILL at any point leaves nothing torn: no file in place, at most
// a prefix of the file as partial bytes, and the next run resumes them or starts over and
// ends with the file itself. The kills fall at random bytes (the seed is printed); every
// outcome must hold whatever they are.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "Rivulet/hub/FileDownloader.hpp"
#include "tests/Rivulet/support/HubTestEnvironment.hpp"

extern char** environ;

namespace rivulet {
namespace {

namespace fs = std::filesystem;
using testing_support::HttpFault;
using testing_support::readFile;

constexpr const char* kRepo = "RivuletLabs/kill-test";
constexpr const char* kPath = "weights.bin";
constexpr std::size_t kSize = 256 * 1024;

std::string pattern(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return text;
}

// The download program beside this suite, started with the environment the hub test set.
pid_t startDownload(const fs::path& destination) {
  const fs::path program = fs::read_symlink("/proc/self/exe").parent_path() / "hub_download_child";
  std::vector<std::string> arguments = {program.string(), kRepo, kPath, std::to_string(kSize),
                                        destination.string()};
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  const int error = ::posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ);
  EXPECT_EQ(error, 0) << "cannot start " << program;
  return error == 0 ? child : -1;
}

// How the child ended: its exit status, or 128 + the signal that ended it.
int reap(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(FileDownloaderKillTest, AKilledDownloadLeavesAPrefixThatTheNextRunCompletes) {
  testing::HubTestEnvironment env;
  const std::string content = pattern(kSize);
  env.hub.addFile(kRepo, kPath, content);
  const fs::path destination = env.folder / "models" / "kill-test" / kPath;
  const fs::path partial = destination.string() + ".partial";

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::int64_t> byte(0, kSize - 1);
  std::int64_t kept = 0;  // partial bytes before this round
  for (int round = 0; round < 6; ++round) {
    // The hub sends the file up to a random byte and holds there; the download is killed
    // wherever it then is: waiting for more, writing what came, or not yet started.
    const std::int64_t killAt = byte(random);
    SCOPED_TRACE("round " + std::to_string(round) + ", killed at byte " + std::to_string(killAt));
    env.hub.addFileFault(kRepo, kPath, HttpFault::holdingAt(killAt));
    const pid_t child = startDownload(destination);
    ASSERT_GT(child, 0);
    bool held = false;
    int early = -1;
    while (!(held = env.hub.waitUntilHeld(std::chrono::milliseconds(50)))) {
      int status = 0;
      if (::waitpid(child, &status, WNOHANG) == child) {
        early = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        break;
      }
    }
    ASSERT_TRUE(held) << "the download ended before the hub held it, with " << early;
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    EXPECT_EQ(reap(child), 128 + SIGKILL);
    env.hub.releaseHeld();

    EXPECT_FALSE(fs::exists(destination)) << "the file is in place though the hub never sent all of it";
    const std::string bytes = fs::exists(partial) ? readFile(partial) : "";
    EXPECT_LE(static_cast<std::int64_t>(bytes.size()), std::max(killAt, kept));
    EXPECT_EQ(bytes, content.substr(0, bytes.size())) << "the partial bytes are no prefix of the file";
    kept = static_cast<std::int64_t>(bytes.size());
  }

  // A run that is not killed resumes what the last one left, or starts over, and ends with
  // the file in place and nothing else beside it.
  env.hub.clearRequests();
  const pid_t child = startDownload(destination);
  ASSERT_GT(child, 0);
  EXPECT_EQ(reap(child), 0);
  EXPECT_EQ(readFile(destination), content);
  EXPECT_EQ(testing_support::entryNames(destination.parent_path()), std::vector<std::string>{kPath});
  const auto requests = env.hub.fileRequests(kRepo, kPath);
  ASSERT_EQ(requests.size(), 1u);
  if (const auto range = requests[0].header("range")) {
    EXPECT_EQ(*range, "bytes=" + std::to_string(kept) + "-");
  }
}

}  // namespace
}  // namespace rivulet
