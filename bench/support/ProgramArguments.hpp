// The command line of a benchmark program or tool, screened before the program reads it:
// "--help" or "-h" prints the usage on standard output and ends the program with 0; an option
// it does not take, or one missing its value, prints what is wrong and the usage on standard
// error and ends it with 2. Plain arguments (folders, files, numbers) are left to the program.
#pragma once

#include <algorithm>
#include <cctype>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace quedra::bench {

struct ProgramOptions {
  std::string usage;                       // "usage: NAME ..." and what follows, newline-ended
  std::vector<std::string_view> valued{};  // options followed by a value, "--model"
  std::vector<std::string_view> flags{};   // options that stand alone
  bool benchmarkFlags = false;             // the benchmark library's "--benchmark_..." too
};

// nullopt when the program goes on to read its arguments; otherwise its exit status.
inline std::optional<int> screenArguments(int argc, const char* const* argv, const ProgramOptions& options,
                                          std::ostream& out, std::ostream& err) {
  const auto refuse = [&](const std::string& problem) {
    err << problem << '\n' << options.usage;
    return 2;
  };
  const auto named = [](const std::vector<std::string_view>& names, std::string_view argument) {
    return std::find(names.begin(), names.end(), argument) != names.end();
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      out << options.usage;
      return 0;
    }
    // A plain argument: a name, or a number that may be negative.
    if (argument.size() < 2 || argument[0] != '-' || std::isdigit(static_cast<unsigned char>(argument[1])))
      continue;
    if (named(options.valued, argument)) {
      if (i + 1 >= argc) return refuse(std::string(argument) + " needs a value");
      ++i;
    } else if (!named(options.flags, argument) &&
               !(options.benchmarkFlags && argument.starts_with("--benchmark_"))) {
      return refuse("unknown option " + std::string(argument));
    }
  }
  return std::nullopt;
}

}  // namespace quedra::bench
