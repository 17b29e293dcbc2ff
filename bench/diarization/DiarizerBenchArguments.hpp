// The command line the diarizer benchmarks open with: screened first (help, unknown options),
// then the processor line is printed and the models folder (a scratch folder by default) and
// the seconds of audio (600 by default) are read from the first two arguments.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "bench/support/ProcessorLine.hpp"
#include "bench/support/ProgramArguments.hpp"

namespace quedra::bench {

struct DiarizerBenchArguments {
  std::optional<int> exitStatus;  // the program ends here with it
  std::filesystem::path folder;
  double audioSeconds = 600;
};

inline DiarizerBenchArguments readDiarizerBenchArguments(int argc, char** argv, std::string usage,
                                                         const char* scratchFolder) {
  DiarizerBenchArguments arguments;
  arguments.exitStatus = screenArguments(argc, argv, {std::move(usage), {}}, std::cout, std::cerr);
  if (arguments.exitStatus) return arguments;
  printProcessorLine();
  arguments.folder = argc > 1 ? argv[1] : std::filesystem::temp_directory_path() / scratchFolder;
  if (argc > 2) arguments.audioSeconds = std::atof(argv[2]);
  return arguments;
}

}  // namespace quedra::bench
