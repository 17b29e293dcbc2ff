// The interface of the result writers, which save a finished transcription into one output
// folder, one file per call, and the subtitle time and cue formatting they share.
// Implementations hold no mutable state and may be used from any thread.
#pragma once

#include <exception>
#include <map>
#include <string>
#include <variant>

#include "Susurra/results/TranscriptionResult.hpp"

namespace susurra {

// A written file's absolute file URL, or the error that stopped the writing.
class WriteOutcome {
 public:
  static WriteOutcome success(std::string url) { return WriteOutcome(std::move(url)); }
  static WriteOutcome failure(std::exception_ptr error) { return WriteOutcome(std::move(error)); }

  bool isSuccess() const { return std::holds_alternative<std::string>(value_); }
  // REQUIRES: isSuccess().
  const std::string& url() const { return std::get<std::string>(value_); }
  // REQUIRES: !isSuccess().
  std::exception_ptr error() const { return std::get<std::exception_ptr>(value_); }

 private:
  explicit WriteOutcome(std::variant<std::string, std::exception_ptr> value) : value_(std::move(value)) {}
  std::variant<std::string, std::exception_ptr> value_;
};

using WriterOptions = std::map<std::string, std::string>;

class ResultWriting {
 public:
  virtual ~ResultWriting() = default;

  virtual const std::string& outputDir() const = 0;
  // Writes `result` into outputDir() as `name` plus the writer's extension. Never throws:
  // encoding and file errors come back as failures. `options` is accepted and not read.
  virtual WriteOutcome write(const TranscriptionResult& result, const std::string& name,
                             const WriterOptions* options = nullptr) = 0;

  // "HH:MM:SS<marker>mmm" when hours are forced or non-zero, else "MM:SS<marker>mmm";
  // every part truncated toward zero.
  virtual std::string formatTime(float seconds, bool alwaysIncludeHours,
                                 const std::string& decimalMarker) const;

  // A SubRip cue: number, times with hours and ",", text, blank line.
  std::string formatSegment(int index, float start, float end, const std::string& text) const;
  // A WebVTT cue: times with "." and hours only when non-zero, text, blank line.
  std::string formatTiming(float start, float end, const std::string& text) const;
};

// A writer into a fixed output folder, which is neither checked nor created: writing into a
// missing one fails.
class FolderResultWriter : public ResultWriting {
 public:
  explicit FolderResultWriter(std::string outputDir) : outputDir_(std::move(outputDir)) {}

  const std::string& outputDir() const override { return outputDir_; }

 private:
  std::string outputDir_;
};

// The default time text, shared by the writers and the interface.
std::string formatSubtitleTime(float seconds, bool alwaysIncludeHours, const std::string& decimalMarker);

// "file://" and the absolute path, percent-encoded where a URL path needs it.
std::string fileUrlString(const std::string& absolutePath);

}  // namespace susurra
