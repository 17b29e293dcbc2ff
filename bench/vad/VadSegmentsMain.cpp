// vad-segments [--model FOLDER] FILE.wav
// Prints the speech segments the Silero detector finds in a recording as one JSON line,
// {"segments":[[start,end],...]} in seconds, with the default segmentation settings. The model
// is the converted one in the user's models folder unless FOLDER names another. A failure is
// one line on standard error and exit status 1; a wrong command line, the usage and 2. The
// recording is streamed through the detector, so its length does not bound what it may be.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Rivulet/vad/VadManager.hpp"
#include "bench/support/ProgramArguments.hpp"
#include "bench/vad/ConvertedVadModel.hpp"

namespace {

constexpr const char* kUsage = "usage: vad-segments [--model FOLDER] FILE.wav\n";

}  // namespace

int main(int argc, char** argv) {
  if (const auto status =
          quedra::bench::screenArguments(argc, argv, {kUsage, {"--model"}}, std::cout, std::cerr))
    return *status;
  std::optional<std::filesystem::path> model;
  std::optional<std::filesystem::path> file;
  for (int k = 1; k < argc; ++k) {
    const std::string_view argument = argv[k];
    if (argument == "--model" && k + 1 < argc && !model) {
      model = argv[++k];
    } else if (!argument.starts_with("-") && !file) {
      file = argument;
    } else {
      std::cerr << kUsage;
      return 2;
    }
  }
  if (!file) {
    std::cerr << kUsage;
    return 2;
  }
  try {
    rivulet::VadManager manager(rivulet::VadConfig::defaults(), vad_programs::loadConvertedVadModel(model));
    nlohmann::json segments = nlohmann::json::array();
    for (const rivulet::VadSegment& segment : manager.segmentSpeechInFile(*file))
      segments.push_back({segment.startTime, segment.endTime});
    std::cout << nlohmann::json{{"segments", segments}}.dump() << "\n";
    return 0;
  } catch (const std::exception& failure) {
    std::cerr << "vad-segments: " << file->string() << ": " << failure.what() << "\n";
    return 1;
  }
}
