// What follows "--self-test" on the command line, served after the checks: audio files to
// transcribe with a real model ("--self-test <audio> [model] [more audio...]"), each twice
// directly and once through the capture writer's WAV, printing every transcript. The
// preview options ("--render-waveform <png>" and the others) are options, never files; one
// given as the last argument names no file and is ignored.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quedra::selftest {

struct SelfTestRun;

struct AudioPathMode {
  // The parakeet model the application starts with, when no model is named.
  static constexpr const char* kDefaultModel = "parakeet-tdt-0.6b-v3";

  struct Request {
    // A preview option with its PNG path, when one is asked for.
    std::optional<std::pair<std::string, std::string>> render;
    std::vector<std::string> audioFiles;
    std::string model = kDefaultModel;

    friend bool operator==(const Request&, const Request&) = default;
  };

  // What `arguments` ask for after the first "--self-test".
  static Request parse(const std::vector<std::string>& arguments);

  // The first audio file `arguments` ask to transcribe that is no readable file; nullopt
  // when there is none (or a preview is asked for, which transcribes nothing).
  static std::optional<std::string> unreadableAudioFile(const std::vector<std::string>& arguments);

  // Serves the request of `arguments`. Throws SelfTestFailure, or the error of loading,
  // reading or transcribing, unchanged.
  static void runRequested(const std::vector<std::string>& arguments, SelfTestRun& run);
};

}  // namespace quedra::selftest
