// A queue of frames (stride floats each) handed out as fixed-size chunks with context frames
// on both sides; windows start one chunk apart, so consecutive windows overlap by the
// context. A fresh queue starts with the left context as zeros. A value; not thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace rivulet {

class StreamingChunkQueue {
 public:
  StreamingChunkQueue(std::int64_t chunkLength, std::int64_t leftContextLength,
                      std::int64_t rightContextLength, std::int64_t stride);

  void append(std::span<const float> values);
  void appendRepeated(float value, std::int64_t count);
  // The next window (left context, chunk, right context), advancing one chunk; absent until
  // its right context has arrived. The view is valid until the queue changes.
  std::optional<std::span<const float>> popNextChunk();
  // Every complete window at once, overlaps counted once.
  std::optional<std::span<const float>> popAllChunks();
  void reset();

  std::int64_t unreadFloats() const { return static_cast<std::int64_t>(buffer_.size()) - head_; }
  std::int64_t readyChunks() const;
  bool hasChunk() const { return unreadFloats() >= paddedChunkFloats_; }
  bool isEmpty() const { return buffer_.empty(); }
  std::int64_t stride() const { return stride_; }
  std::int64_t contextFloats() const { return contextFloats_; }
  std::int64_t chunkFloats() const { return chunkFloats_; }
  std::int64_t paddedChunkFloats() const { return paddedChunkFloats_; }

 private:
  void makeRoom(std::size_t more);

  std::int64_t stride_;
  std::int64_t contextFloats_;
  std::int64_t chunkFloats_;
  std::int64_t paddedChunkFloats_;
  std::int64_t leftContextFloats_;
  std::int64_t head_ = 0;
  std::vector<float> buffer_;
};

}  // namespace rivulet
