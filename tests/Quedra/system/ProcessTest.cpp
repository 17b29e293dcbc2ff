// The built executable as a user starts it: launch modes, exit statuses, the per-user
// instance lock between real processes, quitting, and the memory bench's output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "tests/Quedra/support/ChildProcess.hpp"
#include "tests/support/ScopedEnvironment.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace quedra {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::eventually;

// What a second copy says, without a tray (the offscreen platform has none): after the
// running copy showed its window, and when nobody answered on the lock's socket.
constexpr const char* kWindowShown =
    "Quedra is already running for this user. Its window is shown; this copy is exiting.\n";
constexpr const char* kNobodyAnswered =
    "Quedra is already running for this user. The running copy did not answer; this copy is exiting.\n";

// How long a child may take to reach a state. A start loads libtorch and Qt; on a machine
// loaded several times over that has taken most of a minute.
constexpr auto kPatience = 120s;

class ProcessTest : public ::testing::Test {
 protected:
  std::unique_ptr<ChildProcess> run(const std::vector<std::string>& arguments,
                                    std::map<std::string, std::string> environment = {}) {
    return testing::startQuedra(home.path(), arguments, std::move(environment));
  }
  std::filesystem::path lockFile() const { return home / "data" / "Quedra" / "instance.lock"; }
  std::filesystem::path socketFile() const { return home / "data" / "Quedra" / "instance.socket"; }
  // Started once the instance lock is taken.
  bool started() const { return std::filesystem::exists(lockFile()); }

  testing_support::TemporaryDirectory home;
};

TEST_F(ProcessTest, RenderIconWritesTheSetOrReportsUsageAndFailures) {
  auto usage = run({"--render-icon"});
  EXPECT_EQ(usage->wait(kPatience), 2);
  EXPECT_NE(usage->standardError().find("Usage: Quedra --render-icon <path.iconset>\n"), std::string::npos);

  auto written = run({"--render-icon", (home / "out" / "Quedra.iconset").string()});
  EXPECT_EQ(written->wait(kPatience), 0);
  EXPECT_TRUE(std::filesystem::exists(home / "out" / "Quedra.iconset" / "icon_512x512@2x.png"));

  testing_support::writeFile(home / "blocker", "");
  auto failed = run({"--render-icon", (home / "blocker" / "Quedra.iconset").string()});
  EXPECT_EQ(failed->wait(kPatience), 1);
  EXPECT_NE(failed->standardError().find("FAIL: "), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(lockFile())) << "command-line modes never take the lock";
}

TEST_F(ProcessTest, WithoutAnXServerTheAppSaysSoAndTouchesNoFile) {
  // As started from a text console, and from a session that offers only Wayland.
  const std::map<std::string, std::string> sessions[] = {
      {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}},
      {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", "wayland-0"}, {"QT_QPA_PLATFORM", ""}},
      {{"DISPLAY", ":7391"}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", "xcb"}},
  };
  for (const auto& session : sessions) {
    std::filesystem::remove_all(home / "config");
    std::filesystem::remove_all(home / "data");
    auto app = run({}, session);
    EXPECT_EQ(app->wait(kPatience), 1) << session.at("DISPLAY");
    EXPECT_EQ(app->standardError(),
              "Quedra needs an X11 session (XWayland counts), and no X display could be opened.\n");
    EXPECT_EQ(app->standardOutput(), "");
    EXPECT_FALSE(std::filesystem::exists(home / "config")) << "no settings and no autostart entry";
    EXPECT_FALSE(std::filesystem::exists(home / "data")) << "no lock";
  }
  // Command-line modes need no display.
  auto icons = run({"--render-icon", (home / "out" / "Quedra.iconset").string()},
                   {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", "wayland-0"}, {"QT_QPA_PLATFORM", ""}});
  EXPECT_EQ(icons->wait(kPatience), 0) << icons->standardError();
  EXPECT_TRUE(std::filesystem::exists(home / "out" / "Quedra.iconset" / "icon_16x16.png"));
}

// Without an X display the self-test stops before its first check with one line, and
// without a sound server the capture probe has no microphone to measure.
TEST_F(ProcessTest, CommandLineModesOutsideADesktopSessionSayWhatIsMissing) {
  auto selfTest = run({"--self-test"});
  EXPECT_EQ(selfTest->wait(kPatience), 1);
  const auto error = selfTest->standardError();
  EXPECT_EQ(error.rfind("FAIL: "), error.find("FAIL: ")) << error;
  EXPECT_NE(error.find("FAIL: The self-test needs an X display"), std::string::npos) << error;
  EXPECT_EQ(selfTest->standardOutput().find("PASS: "), std::string::npos);

  auto probe = run({"--capture-probe"});
  EXPECT_EQ(probe->wait(kPatience), 0) << probe->standardError();
  EXPECT_EQ(probe->standardOutput().rfind("SKIPPED: ", 0), 0u) << probe->standardOutput();
}

// What a child gets of this process's environment: nothing of the desktop session, the
// sound server's variables included (a remote desktop's PULSE_SERVER would let the capture
// probe record the user's microphone), unless the test hands a variable over itself.
TEST_F(ProcessTest, TheChildGetsNoneOfTheUsersSessionButWhatTheTestHandsIt) {
  testing_support::ScopedEnvironment session;
  session.set("PULSE_SERVER", "tcp:desktop.example:4713")
      .set("PULSE_COOKIE", "/home/user/.config/pulse/cookie")
      .set("PIPEWIRE_REMOTE", "pipewire-0")
      .set("DISPLAY", ":7")
      .set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus")
      .set("QUEDRA_UNRELATED", "kept");
  const auto variables = [&](std::map<std::string, std::string> handed) {
    ChildProcess child("/usr/bin/env", {}, testing::quedraEnvironment(home.path(), std::move(handed)),
                       home.path());
    EXPECT_EQ(child.wait(kPatience), 0);
    std::map<std::string, std::string> found;
    std::istringstream lines(child.standardOutput());
    for (std::string line; std::getline(lines, line);)
      found[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
    return found;
  };
  const auto plain = variables({});
  for (const char* name :
       {"PULSE_SERVER", "PULSE_COOKIE", "PIPEWIRE_REMOTE", "DISPLAY", "DBUS_SESSION_BUS_ADDRESS"})
    EXPECT_FALSE(plain.contains(name)) << name;
  EXPECT_EQ(plain.at("XDG_RUNTIME_DIR"), (home / "runtime").string());
  EXPECT_EQ(plain.at("QUEDRA_UNRELATED"), "kept");
  const auto handed = variables({{"PULSE_SERVER", "unix:/tmp/test-daemon/native"}});
  EXPECT_EQ(handed.at("PULSE_SERVER"), "unix:/tmp/test-daemon/native");
  EXPECT_FALSE(handed.contains("PULSE_COOKIE"));
}

TEST_F(ProcessTest, ASecondCopyExitsQuietlyAndTheFirstQuitsCleanly) {
  auto first = run({});
  ASSERT_TRUE(eventually([&] { return started() || !first->isRunning(); }, kPatience))
      << first->standardError();
  ASSERT_TRUE(first->isRunning()) << first->standardError();

  // The owner listens once it has started; a second copy asks it to show its window.
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(socketFile()); }, kPatience));
  for (int copy = 0; copy < 2; ++copy) {
    auto second = run({});
    EXPECT_EQ(second->wait(kPatience), 0);
    EXPECT_EQ(second->standardError(), kWindowShown) << "copy " << copy;
    EXPECT_TRUE(first->isRunning());
  }

  first->signal(SIGTERM);
  EXPECT_EQ(first->wait(kPatience), 0);
  EXPECT_TRUE(std::filesystem::exists(lockFile())) << "the lock file stays; only its lock ends";
  EXPECT_FALSE(std::filesystem::exists(socketFile())) << "the owner removes its socket";
  EXPECT_TRUE(started());
}

// A run that was killed mid-dictation left the user's speech in the temporary folder; the
// next copy that owns the instance lock removes it, and a copy that finds the lock taken
// removes nothing (the file may be the running copy's dictation).
TEST_F(ProcessTest, TheCopyHoldingTheLockRemovesRecordingsAnEarlierRunLeft) {
  const auto temporary = home / "tmp";
  std::filesystem::create_directories(temporary);
  const auto left = temporary / "quedra-5D1C0E2A-7B44-4F0B-8A3E-9C2D61F0B7A4.wav";
  const auto bench = temporary / "quedra-bench-5D1C0E2A-7B44-4F0B-8A3E-9C2D61F0B7A4.wav";
  testing_support::writeFile(left, "RIFF");
  testing_support::writeFile(bench, "RIFF");
  const std::map<std::string, std::string> environment{{"TMPDIR", temporary.string()}};
  auto first = run({}, environment);
  ASSERT_TRUE(
      eventually([&] { return std::filesystem::exists(socketFile()) || !first->isRunning(); }, kPatience))
      << first->standardError();
  EXPECT_FALSE(std::filesystem::exists(left)) << "removed before the application listens";
  EXPECT_TRUE(std::filesystem::exists(bench));

  const auto running = temporary / "quedra-0A6E3F51-2C9D-4B70-B1E8-3F5A7C9D2E46.wav";
  testing_support::writeFile(running, "RIFF");
  auto second = run({}, environment);
  EXPECT_EQ(second->wait(kPatience), 0);
  EXPECT_TRUE(std::filesystem::exists(running));
  first->signal(SIGTERM);
  EXPECT_EQ(first->wait(kPatience), 0);
}

TEST_F(ProcessTest, AKilledOwnersSocketIsTakenOverAndASilentOwnerIsReported) {
  auto killed = run({});
  ASSERT_TRUE(
      eventually([&] { return std::filesystem::exists(socketFile()) || !killed->isRunning(); }, kPatience))
      << killed->standardError();
  killed->signal(SIGKILL);
  killed->wait(kPatience);
  ASSERT_TRUE(std::filesystem::exists(socketFile())) << "a killed owner leaves its socket";

  // A holder of the lock that does not listen: the stale socket answers nobody.
  auto holder = run({"--ownership-probe", lockFile().string(), "60"});
  ASSERT_TRUE(eventually([&] { return holder->standardOutput() == "acquired\n"; }, kPatience));
  auto unanswered = run({});
  EXPECT_EQ(unanswered->wait(kPatience), 0);
  EXPECT_EQ(unanswered->standardError(), kNobodyAnswered);
  holder->signal(SIGKILL);
  holder->wait(kPatience);

  // The next owner replaces the socket and answers on it. It replaces the socket only once it
  // holds the lock; a probe asked sooner would take the lock itself and leave the owner a
  // second copy, so the test waits for the new socket first.
  struct stat stale {};
  ASSERT_EQ(::stat(socketFile().c_str(), &stale), 0);
  const auto replaced = [&] {
    struct stat now {};
    return ::stat(socketFile().c_str(), &now) == 0 &&
           (now.st_ino != stale.st_ino || now.st_mtim.tv_sec != stale.st_mtim.tv_sec ||
            now.st_mtim.tv_nsec != stale.st_mtim.tv_nsec);
  };
  auto owner = run({});
  ASSERT_TRUE(eventually([&] { return replaced() || !owner->isRunning(); }, kPatience))
      << owner->standardError();
  ASSERT_TRUE(owner->isRunning()) << owner->standardError();
  auto probe = run({"--ownership-probe", lockFile().string()});
  EXPECT_EQ(probe->wait(kPatience), 0);
  EXPECT_EQ(probe->standardOutput(), "already-owned\n");
  // A copy started before the owner listens finds nobody answering yet; ask until it does.
  std::string said;
  EXPECT_TRUE(eventually(
      [&] {
        auto second = run({});
        EXPECT_EQ(second->wait(kPatience), 0);
        said = second->standardError();
        return said == kWindowShown || !owner->isRunning();
      },
      2 * kPatience))
      << said;
  EXPECT_EQ(said, kWindowShown) << owner->standardError();
  owner->signal(SIGTERM);
  EXPECT_EQ(owner->wait(kPatience), 0);
}

TEST_F(ProcessTest, EightConcurrentCopiesLeaveExactlyOneOwner) {
  std::vector<std::unique_ptr<ChildProcess>> copies;
  for (int i = 0; i < 8; ++i) copies.push_back(run({}));
  auto exited = [&] {
    int count = 0;
    for (auto& copy : copies) count += copy->isRunning() ? 0 : 1;
    return count;
  };
  ASSERT_TRUE(eventually([&] { return exited() >= 7; }, 2 * kPatience));
  std::this_thread::sleep_for(300ms);
  ASSERT_EQ(exited(), 7);
  for (auto& copy : copies) {
    if (copy->isRunning()) {
      copy->signal(SIGTERM);
      EXPECT_EQ(copy->wait(kPatience), 0);
    } else {
      EXPECT_EQ(copy->wait(0ms), 0);
      // A copy may have found the lock taken before its owner listened.
      const std::string said = copy->standardError();
      EXPECT_TRUE(said.find(kWindowShown) != std::string::npos ||
                  said.find(kNobodyAnswered) != std::string::npos)
          << said;
    }
  }
}

TEST_F(ProcessTest, OwnershipProbeSeesAKilledHolderReleaseTheLock) {
  const std::string lock = (home / "probe" / "instance.lock").string();
  auto holder = run({"--ownership-probe", lock, "30"});
  ASSERT_TRUE(eventually([&] { return holder->standardOutput() == "acquired\n"; }, kPatience));
  auto contender = run({"--ownership-probe", lock});
  EXPECT_EQ(contender->wait(kPatience), 0);
  EXPECT_EQ(contender->standardOutput(), "already-owned\n");
  holder->signal(SIGKILL);
  holder->wait(kPatience);
  auto next = run({"--ownership-probe", lock});
  EXPECT_EQ(next->wait(kPatience), 0);
  EXPECT_EQ(next->standardOutput(), "acquired\n");

  auto noPath = run({"--ownership-probe"});
  EXPECT_EQ(noPath->wait(kPatience), 2);
  EXPECT_EQ(noPath->standardError(), "Usage: Quedra --ownership-probe <lock-path> [hold-seconds]\n");
  // Read strictly, before the lock is touched: no infinity, no NaN, nothing the clock
  // cannot count.
  const struct {
    const char* seconds;
    const char* error;
  } refused[] = {
      {"soon", "Quedra --ownership-probe: hold-seconds must be a number, got soon\n"},
      {"inf", "Quedra --ownership-probe: hold-seconds must be a number, got inf\n"},
      {"nan", "Quedra --ownership-probe: hold-seconds must be a number, got nan\n"},
      {"1e300", "Quedra --ownership-probe: hold-seconds must be at most 86400, got 1e300\n"},
  };
  const std::string untouched = (home / "untouched" / "instance.lock").string();
  for (const auto& c : refused) {
    auto badSeconds = run({"--ownership-probe", untouched, c.seconds});
    EXPECT_EQ(badSeconds->wait(kPatience), 2) << c.seconds;
    EXPECT_EQ(badSeconds->standardError(), c.error);
    EXPECT_EQ(badSeconds->standardOutput(), "") << c.seconds;
  }
  EXPECT_FALSE(std::filesystem::exists(untouched));
}

// What a killed self-test left in the temporary directory goes with the next self-test or
// start: its run folder's lock is free. One whose lock is held belongs to a run still going.
TEST_F(ProcessTest, TheNextSelfTestOrStartRemovesAKilledSelfTestsFolder) {
  const auto temporary = home / "tmp";
  const auto leave = [&](const std::string& name) {
    const auto folder = temporary / ("quedra-selftest-run-" + name);
    std::filesystem::create_directories(folder / "settings");
    std::ofstream(folder / "settings" / "defaults.json") << "{\"model\": {\"string\": \"x\"}}";
    std::ofstream(folder / "run.lock") << "";
    return folder;
  };
  const auto running = leave("running");
  const int held = ::open((running / "run.lock").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  const std::map<std::string, std::string> environment{{"TMPDIR", temporary.string()}};

  auto killed = leave("killed");
  auto selfTest = run({"--self-test"}, environment);
  EXPECT_EQ(selfTest->wait(kPatience), 1) << "no X display here";
  EXPECT_FALSE(std::filesystem::exists(killed));

  killed = leave("killed-again");
  auto start = run({}, environment);
  EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(killed); }, kPatience))
      << start->standardError();
  start->signal(SIGTERM);
  EXPECT_EQ(start->wait(kPatience), 0);
  EXPECT_TRUE(std::filesystem::exists(running));
  ::close(held);
}

// An audio file to transcribe that is not there is reported at once, before any check.
TEST_F(ProcessTest, SelfTestRefusesAMissingAudioFileFirst) {
  const auto missing = (home / "no-such-recording.wav").string();
  auto selfTest = run({"--self-test", missing});
  EXPECT_EQ(selfTest->wait(kPatience), 1);
  EXPECT_EQ(selfTest->standardError(),
            "FAIL: The audio file to transcribe must exist and be readable, got '" + missing + "'\n");
  EXPECT_EQ(selfTest->standardOutput(), "");
}

TEST_F(ProcessTest, MemoryBenchReportsStatusAndClosesTheWindow) {
  // Without an X server the shortcut cannot be registered, which is the first status.
  auto bench = run({"--memory-bench", "0.3"}, {{"DISPLAY", ""}});
  ASSERT_TRUE(eventually(
      [&] { return bench->standardOutput().find("settings-window-closed") != std::string::npos; }, kPatience))
      << bench->standardOutput() << bench->standardError();
  const std::string output = bench->standardOutput();
  EXPECT_EQ(output.front(), '[');
  EXPECT_NE(output.find("] status Ctrl+Alt+Space could not be turned on\n"), std::string::npos) << output;
  EXPECT_TRUE(bench->isRunning()) << "the bench never ends the application";
  bench->signal(SIGTERM);
  EXPECT_EQ(bench->wait(kPatience), 0);
}

// Starts Xvfb on a free display; the name stays empty when it is not installed or never
// came up.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    if (::access("/usr/bin/Xvfb", X_OK) != 0) return;
    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // No reset when the last client leaves: the readiness check below is a whole client,
    // and the application must not connect to a server in mid-reset after it.
    char program[] = "/usr/bin/Xvfb", displayfd[] = "-displayfd", three[] = "3", nolisten[] = "-nolisten",
         tcp[] = "tcp", noreset[] = "-noreset", screen[] = "-screen", zero[] = "0",
         geometry[] = "1280x800x24";
    char* argv[] = {program, displayfd, three, nolisten, tcp, noreset, screen, zero, geometry, nullptr};
    if (::posix_spawn(&pid_, program, &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // The server writes the number and its newline apart, and dies when the second write
    // finds the pipe closed: read up to the newline before closing.
    std::string digits;
    char byte = 0;
    while (pid_ > 0 && digits.size() < 16 && ::read(fds[0], &byte, 1) == 1 && byte != '\n') digits += byte;
    ::close(fds[0]);
    if (digits.empty()) return;
    // The number is written once the server listens; wait until it completes an X
    // connection set-up too, as the application's first connection makes it.
    const std::string socketPath = "/tmp/.X11-unix/X" + digits;
    if (eventually([&] { return greets(socketPath); }, kPatience)) display_ = ":" + digits;
  }
  ~VirtualDisplay() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  const std::string& name() const { return display_; }

 private:
  // True when the server accepts a connection set-up without authorization, as the
  // application's first connection makes it.
  static bool greets(const std::string& socketPath) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    // Little-endian set-up request for protocol 11.0 with empty authorization.
    const unsigned char request[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    unsigned char status = 0;
    const bool greeted = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                         ::write(fd, request, sizeof request) == static_cast<ssize_t>(sizeof request) &&
                         ::read(fd, &status, 1) == 1 && status == 1;
    ::close(fd);
    return greeted;
  }

  pid_t pid_ = -1;
  std::string display_;
};

TEST_F(ProcessTest, RunsOnAnX11Display) {
  if (::access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "Xvfb is not available";
  VirtualDisplay display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb never accepted a connection";
  auto app = run({}, {{"DISPLAY", display.name()}, {"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", ""}});
  ASSERT_TRUE(eventually([&] { return started() || !app->isRunning(); }, kPatience)) << app->standardError();
  ASSERT_TRUE(app->isRunning()) << app->standardError();
  auto second = run({}, {{"DISPLAY", display.name()}, {"QT_QPA_PLATFORM", "xcb"}});
  EXPECT_EQ(second->wait(kPatience), 0);
  app->signal(SIGTERM);
  EXPECT_EQ(app->wait(kPatience), 0) << app->standardError();
}

}  // namespace
}  // namespace quedra
