// Word timings for Paraformer tokens, which the models do not give: each token is anchored
// at a peak of its integrate-and-fire weights (60 ms per encoder frame) and then snapped to
// the nearest run of speech in the audio's energy envelope; pieces ending in "@@" join the
// next piece into one segment. Stateless; thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Rivulet/asr/paraformer/TimestampedSegment.hpp"

namespace rivulet::ParaformerTimestamps {

struct TimedPiece {
  std::string piece;
  double start = 0;
  double end = 0;
};

// Segments of `pieces` (in order) timed from the encoder's weights and the 16 kHz audio.
// Empty when there are no pieces or fewer than two weight peaks.
std::vector<TimestampedSegment> segments(const std::vector<std::string>& pieces,
                                         const std::vector<float>& alphas, const std::vector<float>& audio);

// The pieces with their spans, before joining.
std::vector<TimedPiece> timePieces(const std::vector<std::string>& pieces, const std::vector<float>& alphas,
                                   const std::vector<float>& audio);

// Joins "@@" pieces with the next one (losing its leading U+2581), drops a leading U+2581
// and empty texts.
std::vector<TimestampedSegment> joinPieces(const std::vector<TimedPiece>& pieces);

// The indices where the running sum reaches `threshold`; 1.0 is taken off each time.
std::vector<std::int64_t> cifWoHiddenFireIndices(const std::vector<float>& alphas, float threshold);

// The root mean square of every complete hop of int(sampleRate × hopSec) samples (at
// least 1); empty for audio of one hop or less.
std::vector<float> energyEnvelope(const std::vector<float>& audio, int sampleRate, double hopSec);

// Centred moving average over window/2 values each side, clipped at the ends; unchanged for a
// window below 2 or not smaller than the number of values.
std::vector<float> smooth(const std::vector<float>& values, int window);

// The value at position min(count - 1, int(q × (count - 1))) of the sorted values; 0 when
// empty.
float percentile(std::vector<float> values, double q);

}  // namespace rivulet::ParaformerTimestamps
