/*
 * Clips a requested range to the samples that exist and copies what remains.
 */
#include "Rivulet/audio/AudioSampleSource.hpp"

#include <algorithm>
#include <cstring>

namespace rivulet::detail {

void copySampleRange(const float* samples, std::int64_t size, float* destination, std::int64_t offset,
                     std::int64_t count) {
  if (count <= 0 || size <= 0) return;
  offset = std::max<std::int64_t>(offset, 0);
  if (offset >= size) return;
  // Subtracting avoids the overflow that offset + count could reach with a huge count.
  const std::int64_t n = std::min(count, size - offset);
  if (destination == samples + offset) return;  // already in place
  // memmove, since the destination may overlap the source.
  std::memmove(destination, samples + offset, static_cast<std::size_t>(n) * sizeof(float));
}

}  // namespace rivulet::detail
