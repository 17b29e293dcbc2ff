// A child process runs to its end with its progress lines passed on and its other output
// kept; one that cannot start, a stop request and a throwing progress handler each end the
// run without leaving the child behind.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/core/CancellationError.hpp"
#include "platform/core/ChildProcess.hpp"
#include "platform/core/Error.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace platform {
namespace {

ChildProcess::Result shell(const std::string& script, std::vector<double>* fractions = nullptr,
                           std::stop_token stop = {}) {
  return ChildProcess::run(
      {"/bin/sh", "-c", script},
      [&](double f) {
        if (fractions) fractions->push_back(f);
      },
      stop);
}

TEST(ChildProcessTest, PassesProgressOnAndKeepsTheOtherLines) {
  std::vector<double> fractions;
  // Out-of-range or unreadable fractions are ordinary output; standard error is kept too.
  const auto result = shell(
      "echo progress 0.25; echo reading; echo progress 2; echo 'progress x' >&2; echo progress 1; "
      "printf 'no newline'",
      &fractions);
  EXPECT_TRUE(result.succeeded());
  EXPECT_EQ(fractions, (std::vector<double>{0.25, 1.0}));
  EXPECT_EQ(result.output, "reading\nprogress 2\nprogress x\nno newline");
  EXPECT_EQ(result.lastLine(), "no newline");
}

TEST(ChildProcessTest, ReportsHowAFailedChildEnded) {
  struct Case {
    std::string script;
    std::string lastLine;
    std::string ended;
  };
  for (const auto& c :
       {Case{"echo first; echo 'the reason' >&2; exit 3", "the reason", "exited with status 3"},
        Case{"kill -9 $$", "", "ended on signal 9"},
        Case{"echo done; echo; echo", "done", "exited with status 0"}}) {
    SCOPED_TRACE(c.script);
    const auto result = shell(c.script);
    EXPECT_EQ(result.succeeded(), c.ended == "exited with status 0");
    EXPECT_EQ(result.lastLine(), c.lastLine);
    EXPECT_EQ(result.howItEnded(), c.ended);
  }
}

TEST(ChildProcessTest, AProgramThatCannotStartThrowsThePosixError) {
  const testing_support::TemporaryDirectory folder;
  try {
    ChildProcess::run({(folder.path() / "missing").string()}, {});
    FAIL() << "a missing program must not run";
  } catch (const PosixError& error) {
    EXPECT_EQ(error.code(), ENOENT);
  }
  EXPECT_THROW(ChildProcess::run({}, {}), PosixError);
}

// The child writes its id and then waits; after the run it must be gone.
void expectGone(const std::filesystem::path& pidFile) {
  pid_t pid = 0;
  std::ifstream(pidFile) >> pid;
  ASSERT_GT(pid, 0);
  EXPECT_EQ(kill(pid, 0), -1) << "the child still runs";
}

TEST(ChildProcessTest, AStopOrAThrowingHandlerEndsTheChild) {
  const testing_support::TemporaryDirectory folder;
  const auto pidFile = folder.path() / "pid";
  const std::string script = "echo $$ > '" + pidFile.string() + "'; echo progress 0.5; exec sleep 60";

  // The progress line comes once the id is written.
  std::stop_source stop;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_THROW(ChildProcess::run(
                   {"/bin/sh", "-c", script}, [&](double) { stop.request_stop(); }, stop.get_token()),
               CancellationError);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  expectGone(pidFile);

  std::filesystem::remove(pidFile);
  EXPECT_THROW(
      ChildProcess::run({"/bin/sh", "-c", script}, [](double) { throw std::runtime_error("handler"); }),
      std::runtime_error);
  expectGone(pidFile);
}

}  // namespace
}  // namespace platform
