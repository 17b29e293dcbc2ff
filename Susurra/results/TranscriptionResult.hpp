// What a transcription hands back: the text, segments, language, timings and chunk offset.
// TranscriptionResult is shared and thread-safe (each field behind its own mutex; reading
// several fields gives no consistent snapshot); TranscriptionResultStruct is its lock-free,
// thread-compatible value twin.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "Susurra/results/TranscriptionSegment.hpp"
#include "Susurra/results/TranscriptionTimings.hpp"
#include "platform/core/Guarded.hpp"

namespace susurra {

struct TranscriptionResultStruct {
  std::string text;
  std::vector<TranscriptionSegment> segments;
  std::string language;
  TranscriptionTimings timings;
  std::optional<float> seekTime;

  // "seekTime" is left out when absent and may be missing when read.
  nlohmann::json toJson() const;
  static TranscriptionResultStruct fromJson(const nlohmann::json& json);
};

class TranscriptionResult {
 public:
  TranscriptionResult(std::string text, std::vector<TranscriptionSegment> segments, std::string language,
                      TranscriptionTimings timings, std::optional<float> seekTime = std::nullopt);
  virtual ~TranscriptionResult() = default;
  TranscriptionResult(const TranscriptionResult&) = delete;
  TranscriptionResult& operator=(const TranscriptionResult&) = delete;

  std::string text() const;
  void setText(std::string value);
  std::vector<TranscriptionSegment> segments() const;
  void setSegments(std::vector<TranscriptionSegment> value);
  // Holds the field's mutex across the whole change, so concurrent modifications combine.
  void modifySegments(const std::function<void(std::vector<TranscriptionSegment>&)>& change);
  std::string language() const;
  void setLanguage(std::string value);
  TranscriptionTimings timings() const;
  void setTimings(TranscriptionTimings value);
  void modifyTimings(const std::function<void(TranscriptionTimings&)>& change);
  std::optional<float> seekTime() const;
  void setSeekTime(std::optional<float> value);

  // Every segment's words, in segment order.
  std::vector<WordTiming> allWords() const;
  // One debug line per segment: "[Segment i] [start --> end] text".
  void logSegments() const;
  // The timing report, sent once at info level.
  void logTimings() const;
  std::string timingsReport() const;

  // "seekTime" is written as null when absent, and required (possibly null) when read.
  nlohmann::json toJson() const;
  static std::shared_ptr<TranscriptionResult> fromJson(const nlohmann::json& json);

 private:
  platform::Guarded<std::string> text_;
  platform::Guarded<std::vector<TranscriptionSegment>> segments_;
  platform::Guarded<std::string> language_;
  platform::Guarded<TranscriptionTimings> timings_;
  platform::Guarded<std::optional<float>> seekTime_;
};

}  // namespace susurra
