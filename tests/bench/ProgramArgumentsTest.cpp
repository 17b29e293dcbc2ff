// The command-line screen every benchmark program and tool runs first: what it lets through to
// the program, and what it answers itself.
#include <gtest/gtest.h>

#include <sstream>

#include "bench/support/ProgramArguments.hpp"

namespace quedra::bench {
namespace {

// After the usage text come the options that take the next argument as their value, then those
// that stand alone, and last the switch for the benchmark library's flags, which the second test
// turns off.
const ProgramOptions kOptions{
    "usage: bench_x [--model FOLDER] [--verbose] [FOLDER [SECONDS]]\n", {"--model"}, {"--verbose"}, true};

TEST(ProgramArgumentsTest, HelpAndUnknownOptionsAreAnsweredAndTheRestGoesToTheProgram) {
  struct Case {
    std::vector<const char*> arguments;
    // Empty when the program should go on, 0 when help was asked for, 2 when the command line is
    // refused.
    std::optional<int> status;
    const char* standardOutput;
    const char* standardError;  // what it begins with
  } cases[] = {
      {{}, std::nullopt, "", ""},
      {{"/tmp/models", "600"}, std::nullopt, "", ""},
      {{"--model", "--help"}, std::nullopt, "", ""},  // a value, even one that looks like an option
      {{"--verbose", "folder", "-5"}, std::nullopt, "", ""},
      {{"--benchmark_filter=Decode"}, std::nullopt, "", ""},
      {{"--help"}, 0, kOptions.usage.c_str(), ""},
      {{"-h"}, 0, kOptions.usage.c_str(), ""},
      {{"folder", "--help"}, 0, kOptions.usage.c_str(), ""},
      {{"--halp"}, 2, "", "unknown option --halp\nusage: bench_x"},
      {{"-x", "folder"}, 2, "", "unknown option -x\n"},
      {{"folder", "--model"}, 2, "", "--model needs a value\n"},
      {{"--model=folder"}, 2, "", "unknown option --model=folder\n"},
  };
  for (const Case& c : cases) {
    // The program's own name comes first, as in main, so the case with "folder" and "--help" is
    // screened with a count of 3.
    std::vector<const char*> argv{"bench_x"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    std::string shown;
    for (const char* argument : c.arguments) shown += std::string(argument) + " ";
    SCOPED_TRACE(shown);
    std::ostringstream out, err;
    EXPECT_EQ(screenArguments(static_cast<int>(argv.size()), argv.data(), kOptions, out, err), c.status);
    EXPECT_EQ(out.str(), c.standardOutput);
    EXPECT_TRUE(err.str().starts_with(c.standardError)) << err.str();
    // A refusal ends with the whole usage text; the table spells out only how the message begins.
    if (c.status == 2) {
      EXPECT_TRUE(err.str().ends_with(kOptions.usage)) << err.str();
    }
  }
}

TEST(ProgramArgumentsTest, TheBenchmarkLibrarysFlagsPassOnlyWhereTheProgramRunsIt) {
  // A copy, since the options are shared and constant; the kind of flag that passes in the table
  // above is now refused.
  ProgramOptions plain = kOptions;
  plain.benchmarkFlags = false;
  const char* argv[] = {"der", "--benchmark_filter=x"};
  std::ostringstream out, err;
  EXPECT_EQ(screenArguments(2, argv, plain, out, err), 2);
}

}  // namespace
}  // namespace quedra::bench
