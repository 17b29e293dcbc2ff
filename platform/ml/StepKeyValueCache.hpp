// The keys and values a decoder's layers keep of every position, in half precision, made
// once at the context's full length: a step appends its position's keys and values in place
// and attends over the positions so far where they lie, copying nothing. Each head's keys lie
// in tiles of positions and its values in blocks of dimensions (detail/CacheTileProducts.hpp),
// so that its scores and its context each read one stretch of memory from its start.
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
  // Where a head's key and value of `dimension` at `position` lie from keysOf() and valuesOf().
  std::int64_t keyAt(std::int64_t position, std::int64_t dimension) const;
  std::int64_t valueAt(std::int64_t position, std::int64_t dimension) const;

  StepAttentionShape shape_;
  std::int64_t tiles_ = 0;             // key tiles of a head: the context in whole tiles
  std::int64_t blocks_ = 0;            // value blocks of a head: its size in whole blocks
  std::vector<std::uint16_t> keys_;    // layers × keyValueHeads × tiles × headSize × tile positions
  std::vector<std::uint16_t> values_;  // layers × keyValueHeads × blocks × context × block width
  std::vector<float> scores_;          // per key-value head: its queries' scores, then weights
};

}  // namespace platform
