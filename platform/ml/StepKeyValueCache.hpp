// The keys and values a decoder's layers keep of every position, in half precision, made
// once at the context's full length: a step appends its position's keys and values in place
// and attends over the positions so far where they lie, copying nothing. Keys lie one head
// size row per position transposed (each head's dimension over the positions) so that a
// head's scores are one row-by-matrix product, values one row per position.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

struct StepAttentionShape {
  std::int64_t layers = 0;
  std::int64_t heads = 0;  // query heads, a whole multiple of keyValueHeads
  std::int64_t keyValueHeads = 0;
  std::int64_t headSize = 0;
  std::int64_t context = 0;  // positions
};

class StepKeyValueCache {
 public:
  // Throws std::invalid_argument for a dimension below 1 or heads that do not share the
  // key-value heads evenly.
  explicit StepKeyValueCache(const StepAttentionShape& shape);

  const StepAttentionShape& shape() const { return shape_; }

  // Positions [0, length) of `layer` from float keys and values laid keyValueHeads × context ×
  // headSize (a prefill's cache), rounded to half precision (to nearest, ties to even).
  void seed(std::int64_t layer, const float* keys, const float* values, std::int64_t length);

  // Writes `position`'s keys and values (keyValueHeads × headSize each) of `layer`.
  void append(std::int64_t layer, std::int64_t position, const float* keys, const float* values);

  // For each query head (heads × headSize in `queries`, head h reading key-value head
  // h / (heads / keyValueHeads)): softmax(q · keys / √headSize) over positions [0, position]
  // times their values, into `context` (heads × headSize). The key-value heads are shared out
  // among the calling thread's operator threads.
  void attend(std::int64_t layer, const float* queries, std::int64_t position, float* context);

  // append() and attend() for key-value head `head` alone (its keys and values at `keys` and
  // `values`, its query heads' at `queries` and `context`): the heads may run on any threads
  // at once.
  void appendHead(std::int64_t layer, std::int64_t head, std::int64_t position, const float* keys,
                  const float* values);
  void attendHead(std::int64_t layer, std::int64_t head, const float* queries, std::int64_t position,
                  float* context);

 private:
  std::uint16_t* keysOf(std::int64_t layer, std::int64_t head);
  std::uint16_t* valuesOf(std::int64_t layer, std::int64_t head);

  StepAttentionShape shape_;
  std::vector<std::uint16_t> keys_;    // layers × keyValueHeads × headSize × context
  std::vector<std::uint16_t> values_;  // layers × keyValueHeads × context × headSize
  std::vector<float> scores_;          // per key-value head: its queries' scores, then weights
};

}  // namespace platform
