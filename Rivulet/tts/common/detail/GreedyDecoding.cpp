/*
 * Builds a one-row id tensor and picks the highest-scoring class at the last position of a logits
 * tensor; neither function keeps state.
 */
#include "Rivulet/tts/common/detail/GreedyDecoding.hpp"

#include <limits>

namespace rivulet::tts_detail {

platform::MultiArray idRow(const std::vector<std::int32_t>& ids) {
  platform::MultiArray row({1, static_cast<std::int64_t>(ids.size())}, platform::MultiArrayDataType::int32);
  auto* data = row.data<std::int32_t>();
  for (std::size_t i = 0; i < ids.size(); ++i) data[row.storageOffset(static_cast<std::int64_t>(i))] = ids[i];
  return row;
}

std::optional<std::int64_t> lastPositionArgMax(const platform::MultiArray& logits) {
  const auto& shape = logits.shape();
  if (shape.size() != 3 || shape[1] < 1) return std::nullopt;
  const auto last = shape[1] - 1;
  const auto classes = shape[2];
  std::int64_t best = 0;
  double bestValue = -std::numeric_limits<double>::infinity();
  for (std::int64_t k = 0; k < classes; ++k) {
    const double value = logits.value({0, last, k});
    // NaN never compares greater, so it is passed over; a row holding only NaN or negative
    // infinity gives 0.
    if (value > bestValue) {
      bestValue = value;
      best = k;
    }
  }
  return best;
}

}  // namespace rivulet::tts_detail
