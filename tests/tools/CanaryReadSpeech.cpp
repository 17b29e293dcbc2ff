// By hand, not in CI: a Canary set converted from the publisher's real checkpoint, scored on
// Debian's read speech (the recordings and transcriptions of pocketsphinx-testdata) through
// the recognizer's own manager. Prints each miss and the word error rate.
//   canary_read_speech SET_FOLDER fp16|int8
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "Rivulet/asr/canary/CanaryManager.hpp"
#include "Rivulet/asr/canary/CanaryModels.hpp"
#include "tests/tools/ReadSpeech.hpp"
#include "tests/tools/WordErrorRate.hpp"

int main(int argc, char** argv) {
  using namespace rivulet;
  if (argc != 3 || (std::string(argv[2]) != "fp16" && std::string(argv[2]) != "int8")) {
    std::fprintf(stderr, "usage: %s SET_FOLDER fp16|int8\n", argv[0]);
    return 2;
  }
  const CanaryPrecision precision =
      std::string(argv[2]) == "int8" ? CanaryPrecision::int8 : CanaryPrecision::fp16;
  try {
    CanaryManager manager(CanaryModels::load(argv[1], precision));
    testing::WordErrors total;
    for (const testing::ReadUtterance& utterance : testing::transcribedSpeech()) {
      const std::string heard = manager.transcribe(utterance.file);
      const testing::WordErrors errors = testing::wordErrors(utterance.reference, heard);
      if (errors.errors)
        std::printf("%s: %zu of %zu words: \"%s\"\n", utterance.file.filename().c_str(), errors.errors,
                    errors.words, heard.c_str());
      total += errors;
    }
    std::printf("Canary %s: word error rate %.1f %% (%zu of %zu words)\n", argv[2], 100.0 * total.rate(),
                total.errors, total.words);
    return 0;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "%s\n", failure.what());
    return 1;
  }
}
