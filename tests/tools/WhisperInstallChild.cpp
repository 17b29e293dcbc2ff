// One install of a Whisper set in a process of its own, for the test that runs two at once
// (tests/tools/WhisperCheckpointInstallTest.cpp). The hub is the one HF_ENDPOINT names.
//
//   whisper_install_child MODEL MODELS_DIRECTORY
//
// Exits 0 once the set is in place, 1 with the error on standard error, 2 for bad arguments.
#include <cstdio>
#include <exception>

#include "Susurra/main/CheckpointInstaller.hpp"
#include "platform/core/ConverterProcess.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: whisper_install_child MODEL MODELS_DIRECTORY\n");
    return 2;
  }
  platform::ConverterProcess::setDefaultCommand(QUEDRA_SOURCE_CONVERTER);
  try {
    susurra::CheckpointInstaller::install(argv[1], argv[2]);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "whisper_install_child: %s\n", error.what());
    return 1;
  }
}
