// The evaluation mode ("--eval-transcribe"): loads one model, transcribes every audio
// file in English, normalizes each transcript with a scratch vocabulary (never the
// user's), and prints one JSON record per file on standard output. Main thread.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quedra/modes/EvalRecord.hpp"

namespace quedra {

class TranscriptionEngine;
class TextNormalizing;

namespace EvalRunner {

// The replaceable parts of a run.
struct Dependencies {
  // Loads the model with this id; throws when it cannot.
  std::function<std::shared_ptr<TranscriptionEngine>(const std::string&)> loadEngine;
  std::shared_ptr<TextNormalizing> normalizer;
  // The dictionary as a JSON array of VocabularyEntry, or nothing.
  std::optional<std::string> vocabularyData;
  std::function<std::optional<std::string>(const std::filesystem::path&)> sha256;
  std::string appVersion = "unversioned";
  std::string buildRevision = "unknown";
};

inline constexpr const char* kUsage =
    "Usage: Quedra --eval-transcribe <model> [--vocabulary <json>] <audio...>\n";

// The records of `audioPaths`, in their order. A failed transcription becomes an error
// record and the run goes on; a load failure or a cancellation (CancellationError) is
// thrown. Installs the scratch vocabulary's rules in the process-wide rule table.
std::vector<EvalRecord> run(const Dependencies& dependencies, const std::string& model,
                            const std::vector<std::string>& audioPaths);

// The whole mode for the process arguments `arguments`: returns the exit status (0, 1
// when some record is an error, 2 for a usage error, an unknown model or an unusable
// dictionary) after writing records to `out` and messages to `err`. Throws when the
// engine cannot be loaded or a stage is cancelled (no record is written then).
int runFromCommandLine(const std::vector<std::string>& arguments, std::FILE* out = stdout,
                       std::FILE* err = stderr);

}  // namespace EvalRunner
}  // namespace quedra
