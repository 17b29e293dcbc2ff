// RTTM text as the der tool reads it, then scored against itself: a file is refused with an
// RttmError or gives turns within the reader's bounds, which score without a fault.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <unordered_set>

#include "Rivulet/core/Error.hpp"
#include "Rivulet/diarization/scoring/DiarizationDER.hpp"
#include "Rivulet/diarization/scoring/RttmReader.hpp"
#include "fuzz/FuzzSupport.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace rivulet;
  std::vector<RttmReader::Recording> recordings;
  try {
    recordings = RttmReader::parse(quedra::fuzz::bytes(data, size), "fuzz.rttm");
  } catch (const Error&) {
    return 0;
  }
  for (const auto& recording : recordings) {
    std::unordered_set<std::string> speakers;
    double end = 0;
    for (const auto& turn : recording.segments) {
      quedra::fuzz::require(std::isfinite(turn.start) && std::isfinite(turn.end) && turn.start <= turn.end,
                            "turns are finite and ordered");
      quedra::fuzz::require(
          std::fabs(turn.start) <= RttmReader::kMaxSeconds && turn.end <= RttmReader::kMaxSeconds,
          "turns lie within the reader's bounds");
      speakers.insert(turn.speaker);
      end = std::max(end, turn.end);
    }
    quedra::fuzz::require(speakers.size() <= RttmReader::kMaxSpeakers, "speakers per recording are bounded");
    // Scoring itself is bounded by its grid; a second-long frame keeps a run short.
    if (end > 1e5 || speakers.size() > 64) continue;
    for (const double collar : {0.0, 0.5, 1e7}) {
      try {
        const auto result = DiarizationDER::compute(recording.segments, recording.segments, 1.0, collar);
        quedra::fuzz::require(std::isfinite(result.der) && result.der >= 0, "the error rate is a number");
      } catch (const Error&) {
      }
    }
  }
  return 0;
}
