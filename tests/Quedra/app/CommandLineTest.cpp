// The command line's own answers: the usage text, the version and unknown options, from
// the parser and from the built executable started without any display.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "Quedra/app/CommandLine.hpp"
#include "platform/core/BundleInfo.hpp"
#include "tests/Quedra/support/ChildProcess.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace quedra {
namespace {

using namespace std::chrono_literals;

// Each row pairs a command line with the option that should be reported, or nullopt when all of it
// is accepted. What counts as known depends on the mode and on the position: "-5" is a value after
// --memory-bench, while "--frobnicate" in the same place is reported. Abbreviations are not
// accepted, so "--vocab" is unknown although "--vocabulary" is an option of that mode.
TEST(CommandLineTest, UnknownOptionsAreFoundAndTheModesValuesSkipped) {
  const struct {
    std::vector<std::string> arguments;
    std::optional<std::string> unknown;
  } cases[] = {
      {{"quedra"}, std::nullopt},
      {{"quedra", "--frobnicate"}, "--frobnicate"},
      {{"quedra", "-x"}, "-x"},
      {{"quedra", "--self-test", "speech.wav", "parakeet-tdt-0.6b-v3", "more.wav"}, std::nullopt},
      {{"quedra", "--self-test", "--render-waveform", "w.png", "--render-memory", "m.png"}, std::nullopt},
      {{"quedra", "--self-test", "--verbose"}, "--verbose"},
      {{"quedra", "--eval-transcribe", "parakeet-tdt-0.6b-v3", "--vocabulary", "w.json", "a.wav"},
       std::nullopt},
      {{"quedra", "--eval-transcribe", "m", "--vocab", "w.json", "a.wav"}, "--vocab"},
      {{"quedra", "--live-preview-bench", "plan.json"}, std::nullopt},
      // A path after the option that takes it is a value, whatever it looks like.
      {{"quedra", "--render-icon", "-odd.iconset"}, std::nullopt},
      {{"quedra", "--capture-probe", "--warm-up"}, std::nullopt},
      {{"quedra", "--capture-probe", "mic", "--warmup"}, "--warmup"},
      {{"quedra", "--ownership-probe", "/tmp/lock", "-1.5"}, std::nullopt},
      {{"quedra", "--memory-bench", "5"}, std::nullopt},
      {{"quedra", "--memory-bench", "-5"}, std::nullopt},
      {{"quedra", "--memory-bench", "--frobnicate"}, "--frobnicate"},
      // A lone dash is no option (some tools read it as standard input).
      {{"quedra", "-"}, std::nullopt},
  };
  for (const auto& c : cases) {
    // Joined only to show the failing row in the test's output.
    std::string line;
    for (const auto& element : c.arguments) line += element + " ";
    EXPECT_EQ(command_line::unknownOption(c.arguments), c.unknown) << line;
  }
}

// `answer` returns an exit status when the command line can be settled at once, and nullopt when
// the program should go on to the mode or the application. Help and version win wherever they
// stand, even behind an unknown option: "--frobnicate -h" gives the usage with status 0, while
// "--frobnicate" alone gives 2.
TEST(CommandLineTest, HelpAndVersionWinOverEveryModeAndUnknownOptionsAreUsageErrors) {
  platform::BundleInfo info;
  info.shortVersion = "2.4.1";
  info.buildRevision = "0123abc";
  // Fixed values make the version line predictable whatever build the test runs in.
  platform::BundleInfo::overrideMain(info);
  const struct {
    std::vector<std::string> arguments;
    std::optional<int> status;
    std::string out, err;
  } cases[] = {
      {{"quedra", "--version"}, 0, "Quedra 2.4.1 (0123abc)\n", ""},
      {{"quedra", "--eval-transcribe", "m", "a.wav", "--version"}, 0, "Quedra 2.4.1 (0123abc)\n", ""},
      {{"quedra", "--frobnicate"},
       2,
       "",
       "quedra: unknown option '--frobnicate'\nTry 'quedra --help' for the modes and their options.\n"},
      {{"quedra", "--frobnicate", "-h"}, 0, command_line::usage(), ""},
      {{"quedra", "--self-test", "--help"}, 0, command_line::usage(), ""},
      {{"quedra", "--self-test"}, std::nullopt, "", ""},
      {{"quedra"}, std::nullopt, "", ""},
  };
  for (const auto& c : cases) {
    std::ostringstream out, err;
    // The modulus keeps the index valid for a row holding only the program name: 1 % 1 is 0, while
    // longer rows show their first argument.
    EXPECT_EQ(command_line::answer(c.arguments, out, err), c.status) << c.arguments[1 % c.arguments.size()];
    EXPECT_EQ(out.str(), c.out);
    // Both streams are compared for every row, so help text on the error stream or an error
    // message on the output would fail.
    EXPECT_EQ(err.str(), c.err);
  }
  // Without a revision the parentheses go as well, not just their content.
  info.buildRevision.reset();
  platform::BundleInfo::overrideMain(info);
  EXPECT_EQ(command_line::version(), "Quedra 2.4.1\n");
  // The override is shared by the whole process, so it is taken back before other tests run.
  platform::BundleInfo::overrideMain(std::nullopt);
}

// Without any display (no X server, no Wayland, no Qt platform chosen) and before any file
// is touched: the tray application would refuse to start here.
TEST(CommandLineTest, TheExecutableAnswersWithoutADisplayAndTouchesNoFile) {
  testing_support::TemporaryDirectory home;
  // Home, settings, data and temporary folders all lie in one fresh directory, so that anything
  // the program creates at these places shows up in the check at the end.
  const std::map<std::string, std::string> noDisplay{{"DISPLAY", ""},
                                                     {"WAYLAND_DISPLAY", ""},
                                                     {"QT_QPA_PLATFORM", ""},
                                                     {"HOME", home.path().string()},
                                                     {"XDG_CONFIG_HOME", (home / "config").string()},
                                                     {"XDG_DATA_HOME", (home / "data").string()},
                                                     {"TMPDIR", (home / "tmp").string()}};
  const auto run = [&](std::vector<std::string> arguments) {
    auto child = std::make_unique<testing::ChildProcess>(testing::quedraExecutable(), arguments, noDisplay,
                                                         home.path());
    // The wait comes first: output read while the child still runs could be cut short.
    const auto status = child->wait(120s);
    return std::tuple{status, child->standardOutput(), child->standardError()};
  };
  for (const char* help : {"--help", "-h"}) {
    const auto [status, out, err] = run({help});
    EXPECT_EQ(status, 0) << help << err;
    EXPECT_EQ(out, command_line::usage()) << help;
    // Comparing with `usage()` cannot notice a mode absent from the text itself, so each one is
    // also looked up by name.
    for (const char* mode : {"--self-test", "--eval-transcribe", "--live-preview-bench", "--render-icon",
                             "--capture-probe", "--ownership-probe", "--memory-bench", "--version"})
      EXPECT_NE(out.find(mode), std::string::npos) << mode;
  }
  const auto [versionStatus, versionOut, versionErr] = run({"--version"});
  EXPECT_EQ(versionStatus, 0) << versionErr;
  // `rfind` with position 0 tests for a prefix. The number is not compared, because an override
  // made in the test process does not reach the child.
  EXPECT_EQ(versionOut.rfind("Quedra ", 0), 0u) << versionOut;
  const auto [unknownStatus, unknownOut, unknownErr] = run({"--frobnicate"});
  EXPECT_EQ(unknownStatus, 2);
  EXPECT_EQ(unknownOut, "");
  // A search is enough here, as the full wording is compared in the test of `answer` above.
  EXPECT_NE(unknownErr.find("unknown option '--frobnicate'"), std::string::npos) << unknownErr;
  // Only the captured output is in the folder: no settings, data or lock were made.
  for (const auto& entry : std::filesystem::directory_iterator(home.path()))
    EXPECT_EQ(entry.path().filename().string().rfind("child-", 0), 0u) << entry.path();
}

}  // namespace
}  // namespace quedra
