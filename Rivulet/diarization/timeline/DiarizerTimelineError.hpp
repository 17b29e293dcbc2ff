// The timeline's refusals: prediction lists that are not whole frames, and configurations
// it cannot work with. Nothing changes in the timeline when one is thrown.
#pragma once

#include <cstdint>
#include <string>

#include "Rivulet/core/Error.hpp"

namespace rivulet {

class DiarizerTimelineError : public Error {
 public:
  enum class Kind {
    misalignedFinalizedPredictions,  // "The number of finalized predictions (7) isn't a multiple of ..."
    misalignedTentativePredictions,  // "The number of tentative predictions (6) isn't a multiple of ..."
    invalidConfiguration,            // "Invalid diarizer timeline configuration: " + detail
  };

  static DiarizerTimelineError misalignedFinalizedPredictions(std::int64_t count, std::int64_t speakers);
  static DiarizerTimelineError misalignedTentativePredictions(std::int64_t count, std::int64_t speakers);
  static DiarizerTimelineError invalidConfiguration(const std::string& detail);

  Kind kind() const noexcept { return kind_; }

 private:
  DiarizerTimelineError(Kind kind, const std::string& message) : Error(message), kind_(kind) {}

  Kind kind_;
};

}  // namespace rivulet
