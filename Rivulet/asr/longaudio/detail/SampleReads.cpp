/*
 * Copies ranges of a source into buffers of their own, and computes energy on top of such a copy.
 */
#include "Rivulet/asr/longaudio/detail/SampleReads.hpp"

#include <algorithm>

namespace rivulet::detail {

std::vector<float> readSamples(const AudioSampleSource& source, std::int64_t from, std::int64_t count) {
  std::vector<float> samples(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)), 0.0f);
  // A zero or negative count gives an empty buffer and never reaches the source.
  if (!samples.empty()) source.copySamples(samples.data(), from, count);
  return samples;
}

float meanSquareEnergy(const AudioSampleSource& source, std::int64_t totalSamples, std::int64_t from,
                       std::int64_t to) {
  from = std::max<std::int64_t>(from, 0);
  to = std::min(to, totalSamples);
  // Catches reversed ranges and those wholly outside the recording, and keeps the division below
  // from dividing by zero. With 200 samples in total, [-100, 300) becomes [0, 200).
  if (to <= from) return 0;
  const std::vector<float> samples = readSamples(source, from, to - from);
  float sum = 0;
  for (const float sample : samples) sum += sample * sample;
  return sum / static_cast<float>(samples.size());
}

}  // namespace rivulet::detail
