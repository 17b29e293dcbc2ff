/*
 * Builds the timeline's refusals as values: each factory pairs a Kind with a finished message and
 * returns it, so the caller has to write the throw. The two prediction refusals share one wording
 * and differ in the list they name. Counts are quoted as given; whether they divide evenly is not
 * tested here.
 */
#include "Rivulet/diarization/timeline/DiarizerTimelineError.hpp"

namespace rivulet {
namespace {

std::string misaligned(const char* which, std::int64_t count, std::int64_t speakers) {
  return std::string("The number of ") + which + " predictions (" + std::to_string(count) +
         ") isn't a multiple of the speaker count (" + std::to_string(speakers) + ").";
}

}  // namespace

DiarizerTimelineError DiarizerTimelineError::misalignedFinalizedPredictions(std::int64_t count,
                                                                            std::int64_t speakers) {
  return {Kind::misalignedFinalizedPredictions, misaligned("finalized", count, speakers)};
}

DiarizerTimelineError DiarizerTimelineError::misalignedTentativePredictions(std::int64_t count,
                                                                            std::int64_t speakers) {
  return {Kind::misalignedTentativePredictions, misaligned("tentative", count, speakers)};
}

DiarizerTimelineError DiarizerTimelineError::invalidConfiguration(const std::string& detail) {
  return {Kind::invalidConfiguration, "Invalid diarizer timeline configuration: " + detail};
}

}  // namespace rivulet
