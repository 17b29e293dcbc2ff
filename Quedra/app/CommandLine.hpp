// What the command line asks for before anything else starts: the usage text, the version,
// or a usage error for an option no mode knows. Answered without a display and before any
// file is touched. Pure functions; thread-safe.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace quedra::command_line {

// Every mode with one line each, and the options "--help" and "--version".
std::string usage();
// "Quedra <version>", with the build revision when the build knows it.
std::string version();

// The first element (after the executable) that looks like an option and is none of the
// modes' options; the values that options take are skipped.
std::optional<std::string> unknownOption(const std::vector<std::string>& arguments);

// Answers "--help", "-h", "--version" and unknown options: writes the answer and returns
// the exit status (0, or 2 for an unknown option). nullopt when the process goes on.
std::optional<int> answer(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace quedra::command_line
