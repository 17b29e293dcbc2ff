/*
 * Buffers a stream of floats and cuts it into overlapping windows without copying them out.
 * Appends go to the end of one vector, and pops return a view and move head_ forward, leaving the
 * consumed prefix in place until makeRoom() erases it. All sizes are kept in floats, not frames.
 */
#include "Rivulet/diarization/lseend/StreamingChunkQueue.hpp"

namespace rivulet {

// With chunk 4, left 1, right 2 and stride 3, the context is 9 floats, the chunk 12, the window 21
// and the zero prefix 3. The chunk size must not be zero, since readyChunks() divides by it.
StreamingChunkQueue::StreamingChunkQueue(std::int64_t chunkLength, std::int64_t leftContextLength,
                                         std::int64_t rightContextLength, std::int64_t stride)
    : stride_(stride),
      contextFloats_((leftContextLength + rightContextLength) * stride),
      chunkFloats_(chunkLength * stride),
      paddedChunkFloats_(chunkFloats_ + contextFloats_),
      leftContextFloats_(leftContextLength * stride) {
  buffer_.reserve(static_cast<std::size_t>(2 * paddedChunkFloats_));
  buffer_.assign(static_cast<std::size_t>(leftContextFloats_), 0.0f);
}

std::int64_t StreamingChunkQueue::readyChunks() const {
  const std::int64_t ready = (unreadFloats() - contextFloats_) / chunkFloats_;
  return ready < 0 ? 0 : ready;
}

void StreamingChunkQueue::makeRoom(std::size_t more) {
  // Drop the consumed prefix only when the buffer would otherwise grow.
  if (buffer_.size() + more > buffer_.capacity() && head_ > 0) {
    // Moves the unread floats to the front, which invalidates views handed out earlier; head_ must
    // return to 0 with it.
    buffer_.erase(buffer_.begin(), buffer_.begin() + head_);
    head_ = 0;
  }
}

// The values must not be a view popped from this queue, as making room may shift or reallocate the
// storage they point into.
void StreamingChunkQueue::append(std::span<const float> values) {
  makeRoom(values.size());
  buffer_.insert(buffer_.end(), values.begin(), values.end());
}

void StreamingChunkQueue::appendRepeated(float value, std::int64_t count) {
  // The count is in floats. A negative one would turn into a huge size in the casts below.
  if (count <= 0) return;
  makeRoom(static_cast<std::size_t>(count));
  buffer_.insert(buffer_.end(), static_cast<std::size_t>(count), value);
}

std::optional<std::span<const float>> StreamingChunkQueue::popNextChunk() {
  if (unreadFloats() < paddedChunkFloats_) return std::nullopt;
  const std::span<const float> view(buffer_.data() + head_, static_cast<std::size_t>(paddedChunkFloats_));
  // Advances by the chunk only, so the context floats stay for the next window: floats 0 to 20 are
  // followed by 12 to 32 in the sizes above.
  head_ += chunkFloats_;
  return view;
}

std::optional<std::span<const float>> StreamingChunkQueue::popAllChunks() {
  if (unreadFloats() < paddedChunkFloats_) return std::nullopt;
  // The guard above makes k at least 1. With 33 unread floats, k is 2, the view covers all 33, and
  // head_ moves 24, leaving the 9 context floats.
  const std::int64_t k = (unreadFloats() - contextFloats_) / chunkFloats_;
  const std::span<const float> view(buffer_.data() + head_,
                                    static_cast<std::size_t>(k * chunkFloats_ + contextFloats_));
  head_ += k * chunkFloats_;
  return view;
}

void StreamingChunkQueue::reset() {
  head_ = 0;
  buffer_.clear();
  buffer_.assign(static_cast<std::size_t>(leftContextFloats_), 0.0f);
}

}  // namespace rivulet
