// Pieces the two grapheme-to-phoneme models share: 32-bit integer id rows and the
// arg-max of the last position's logits.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/ml/MultiArray.hpp"

namespace rivulet::tts_detail {

// A [1, ids.size()] 32-bit integer array.
platform::MultiArray idRow(const std::vector<std::int32_t>& ids);

// The arg-max over the last dimension of logits [1, n, V] at position n - 1, the lowest
// index winning a tie; 0 when V is 0. Nothing when the shape is not [1, n, V] with n >= 1.
std::optional<std::int64_t> lastPositionArgMax(const platform::MultiArray& logits);

}  // namespace rivulet::tts_detail
