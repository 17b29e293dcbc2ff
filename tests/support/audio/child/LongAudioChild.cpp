// One whole-file entry point in a process of its own whose address space is capped, for the
// tests that run hours-long recordings (tests/Rivulet/audio/LongAudioFileTest.cpp):
//
//   long_audio_child BUDGET_MB segments|whole FILE
//
// It first limits its address space to what it has mapped at the start plus BUDGET_MB, then
// runs `segments` (VadManager::segmentSpeechInFile over the loudness model), printing the
// segments found, or `whole` (AudioConverter::resampleAudioFile), printing the samples
// returned. Exits 0 when done, 1 with the error on standard error, 3 when an allocation
// failed, 2 for bad arguments.
#include <sys/resource.h>

#include <cstdio>
#include <exception>
#include <fstream>
#include <new>
#include <string>
#include <string_view>

#include "Rivulet/audio/AudioConverter.hpp"
#include "Rivulet/vad/VadManager.hpp"
#include "tests/Rivulet/support/ScriptedVadModel.hpp"

namespace {

// The process's mapped size in bytes, from /proc/self/status (VmSize, in kB).
rlim_t mappedBytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmSize:")) return static_cast<rlim_t>(std::stoull(line.substr(7))) * 1024;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc == 4 ? argv[2] : "";
  if (mode != "segments" && mode != "whole") {
    std::fprintf(stderr, "usage: long_audio_child BUDGET_MB segments|whole FILE\n");
    return 2;
  }
  try {
    rlimit limit{};
    ::getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = mappedBytes() + static_cast<rlim_t>(std::stoull(argv[1])) * 1024 * 1024;
    if (::setrlimit(RLIMIT_AS, &limit) != 0) {
      std::perror("long_audio_child: setrlimit");
      return 2;
    }
    if (mode == "segments") {
      rivulet::VadManager manager(rivulet::VadConfig::defaults(), rivulet::testing::loudnessVadModel());
      std::printf("%zu segments\n", manager.segmentSpeechInFile(argv[3]).size());
    } else {
      std::printf("%zu samples\n", rivulet::AudioConverter().resampleAudioFile(argv[3]).size());
    }
    return 0;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "long_audio_child: std::bad_alloc\n");
    return 3;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "long_audio_child: %s\n", error.what());
    return 1;
  }
}
