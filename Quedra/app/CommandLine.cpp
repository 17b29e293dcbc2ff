/*
 * Checks the raw arguments against a table of known options before a mode is chosen. The answer
 * function looks for help, then the version, then the first unknown option, and a result without a
 * value lets the process go on. The table's value counts let the scan step over arguments that
 * belong to an option, so a value starting with a dash is not mistaken for one.
 */
#include "Quedra/app/CommandLine.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/core/BundleInfo.hpp"

namespace quedra::command_line {
namespace {

struct Option {
  std::string_view name;
  // How many elements after it are its values and never options themselves.
  int values;
};

// The options of every mode. "--memory-bench" and the probe's hold time take an optional
// number, which parses as a value only when it is one.
constexpr std::array kOptions{
    Option{"--self-test", 0},          Option{"--render-waveform", 1},
    Option{"--render-memory", 1},      Option{"--render-model-selection", 1},
    Option{"--eval-transcribe", 1},    Option{"--vocabulary", 1},
    Option{"--live-preview-bench", 1}, Option{"--render-icon", 1},
    Option{"--capture-probe", 0},      Option{"--warm-up", 0},
    Option{"--ownership-probe", 1},    Option{"--memory-bench", 0},
};

// Matches the whole element, so "--render-icon=out" is not found. The pointer refers into the
// constant table and stays valid; null means unknown.
const Option* find(std::string_view element) {
  const auto found = std::find_if(kOptions.begin(), kOptions.end(),
                                  [&](const Option& option) { return option.name == element; });
  return found == kOptions.end() ? nullptr : &*found;
}

// A lone "-" is an ordinary argument, while "-5" does look like an option unless it is skipped as
// a value.
bool looksLikeOption(const std::string& element) { return element.size() > 1 && element.front() == '-'; }

// Takes digits, points and a leading sign: "-3" and ".5" pass, "1e3" and "inf" do not, and "-" or
// "." fails for want of a digit.
bool isNumber(const std::string& element) {
  if (element.empty()) return false;
  std::size_t digits = 0;
  for (std::size_t i = 0; i < element.size(); ++i) {
    const char c = element[i];
    if (c >= '0' && c <= '9')
      ++digits;
    else if (!(c == '.' || ((c == '-' || c == '+') && i == 0)))
      return false;
  }
  return digits > 0;
}

// Skips the executable's name, and the zero step keeps an empty list from being advanced past its
// end. Position does not matter: "--render-icon --help" counts as asking for help.
bool contains(const std::vector<std::string>& arguments, std::string_view element) {
  return std::find(std::next(arguments.begin(), arguments.empty() ? 0 : 1), arguments.end(), element) !=
         arguments.end();
}

}  // namespace

std::string usage() {
  return "Usage: quedra [MODE]\n"
         "Dictation for the Linux desktop. Without a mode Quedra starts in the tray; that needs an X11 "
         "session.\n"
         "\n"
         "Modes:\n"
         "  --self-test [AUDIO [MODEL]...]       run the built-in checks, then transcribe AUDIO files\n"
         "  --eval-transcribe MODEL [--vocabulary JSON] AUDIO...\n"
         "                                       transcribe files, one JSON record per file\n"
         "  --live-preview-bench PLAN.json       replay recordings through the live preview\n"
         "  --render-icon FOLDER                 write the application icon at every size\n"
         "  --capture-probe [SOURCE] [--warm-up] record three takes from the microphone and report\n"
         "  --ownership-probe LOCK [SECONDS]     claim an instance lock (the self-test's child)\n"
         "  --memory-bench [SECONDS]             start in the tray and report the memory used\n"
         "\n"
         "  -h, --help                           show this text\n"
         "  --version                            show the version\n";
}

std::string version() {
  const auto info = platform::BundleInfo::main();
  std::string line = "Quedra " + info.shortVersion.value_or("(unversioned)");
  if (info.buildRevision) line += " (" + *info.buildRevision + ")";
  return line + "\n";
}

std::optional<std::string> unknownOption(const std::vector<std::string>& arguments) {
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const auto& element = arguments[i];
    if (!looksLikeOption(element)) continue;
    const Option* option = find(element);
    if (!option) return element;
    // Leaves i on the last value, and the loop's own step moves past it: for "--render-icon -out"
    // i goes from 1 to 2, then 3. If the value is missing, i passes the end and the loop stops.
    i += option->values;
    // An optional number after the bench or the probe's lock path.
    const bool takesNumber = option->name == "--memory-bench" || option->name == "--ownership-probe";
    // Matters for signed numbers: in "--memory-bench -5" the "-5" would otherwise be reported as
    // unknown.
    if (takesNumber && i + 1 < arguments.size() && isNumber(arguments[i + 1])) ++i;
  }
  return std::nullopt;
}

// The order decides mixed command lines: "--bogus --help" prints the usage and returns 0, not 2.
std::optional<int> answer(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  if (contains(arguments, "--help") || contains(arguments, "-h")) {
    out << usage();
    return 0;
  }
  if (contains(arguments, "--version")) {
    out << version();
    return 0;
  }
  if (const auto unknown = unknownOption(arguments)) {
    err << "quedra: unknown option '" << *unknown << "'\n"
        << "Try 'quedra --help' for the modes and their options.\n";
    return 2;
  }
  return std::nullopt;
}

}  // namespace quedra::command_line
