// The live-preview bench ("--live-preview-bench <plan.json>"): replays the recordings of
// each session of a plan in real time through a CaptureWriter, with or without the live
// preview attached, samples CPU and memory once per second of replayed audio, transcribes
// the replayed recording (on a thread of its own, as the application does), normalizes and
// pastes the transcript as the application does after it, and prints one JSON record per
// session on standard output. Main thread.
#pragma once

#include <cstdio>
#include <exception>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "Rivulet/asr/parakeet/slidingwindow/SlidingWindowAsrConfig.hpp"

namespace quedra {

class ParakeetEngine;

namespace LivePreviewBench {

class BenchDelivery;

struct Session {
  std::string name;
  std::string group;
  std::vector<std::string> files;
  bool preview = false;
  std::optional<bool> isPrivate;
  // Decode the long-audio windows while replaying (the engine's early transcription),
  // as a dictation does; off, every window waits for the end.
  bool early = false;
  // Replay at the pace of speech; off, as fast as the writer takes it (for a road that
  // does nothing before the end, whose figures the pace does not change).
  bool realTime = true;
};

// "default", "short" (the application's own preview window) or three comma-separated
// numbers (chunk and hypothesis, left, right); nothing for any other text.
std::optional<rivulet::SlidingWindowAsrConfig> chooseConfig(const std::string& text);

// The text of an error record: the capture's own errors by their case name
// ("unsupportedFormat"), every other error by its description.
std::string recordedError(const std::exception& error);

// One session, its transcript normalized and pasted through `delivery`; never throws: a
// failure is the record's "error".
nlohmann::ordered_json run(const Session& session, ParakeetEngine& engine, BenchDelivery& delivery,
                           const rivulet::SlidingWindowAsrConfig& config, const std::string& configName,
                           const std::string& revision);

// The whole mode: returns 0 after the last session, or 2 after a usage line or an unknown
// config on `err` (before any model is loaded). Throws when the plan cannot be read or
// decoded, the model cannot be loaded or a record cannot be encoded.
int runFromCommandLine(const std::vector<std::string>& arguments, std::FILE* out = stdout,
                       std::FILE* err = stderr);

}  // namespace LivePreviewBench
}  // namespace quedra
