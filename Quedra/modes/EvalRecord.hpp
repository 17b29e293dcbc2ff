// One result of the evaluation mode for one audio file, and its JSON line: raw and
// normalized text kept apart, the outcome, provenance and timings. A plain value.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quedra {

enum class EvalOutcome { speech, empty, error };
enum class EvalVocabularySource { scratch, scratchEmpty };

// "speech", "empty", "error" and "scratch", "scratchEmpty".
std::string_view rawValue(EvalOutcome outcome);
std::string_view rawValue(EvalVocabularySource source);

struct EvalRecord {
  std::string file;                       // last path component of the audio path
  std::optional<std::string> fileSha256;  // absent when the file cannot be read
  std::optional<std::string> raw;         // the engine's text; speech only
  std::optional<std::string> final;       // normalized, or raw when normalization failed
  bool normalizationFailed = false;
  EvalOutcome outcome = EvalOutcome::error;
  std::optional<std::string> error;  // error outcome only
  std::string model;
  std::string appVersion;
  std::string buildRevision;
  EvalVocabularySource vocabularySource = EvalVocabularySource::scratchEmpty;
  double loadSeconds = 0;
  std::optional<double> transcribeSeconds;  // absent for the error outcome
  std::optional<double> normalizeSeconds;   // speech only

  // One compact line, keys sorted, absent fields omitted, "/" not escaped, no line feed.
  // Throws quedra::Error when a text is not valid UTF-8.
  std::string jsonLine() const;
  // The record a JSON line holds; nullopt when a required key is missing or mistyped.
  static std::optional<EvalRecord> fromJsonLine(std::string_view line);

  friend bool operator==(const EvalRecord&, const EvalRecord&) = default;
};

}  // namespace quedra
