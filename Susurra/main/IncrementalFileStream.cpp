/*
 * Reads a file piece by piece into a buffer and hands out the buffer's front as chunks, each
 * tagged with its start sample. The reading happens inside next(): readPiece() appends until more
 * than one chunk's worth is pending or the file has ended, then a cut is chosen and the front
 * removed.
 */
#include "Susurra/main/IncrementalFileStream.hpp"

#include <cmath>

#include "Susurra/audio/AudioProcessor.hpp"
#include "Susurra/core/WhisperError.hpp"
#include "platform/core/CancellationError.hpp"

namespace susurra {

IncrementalFileStream::IncrementalFileStream(std::filesystem::path path, ChannelMode channelMode,
                                             double chunkDurationSeconds, int maxBufferedChunks,
                                             std::int64_t maxChunkLength,
                                             std::shared_ptr<const VoiceActivityDetector> vad,
                                             std::stop_token stop)
    : path_(std::move(path)),
      channelMode_(std::move(channelMode)),
      chunkDurationSeconds_(chunkDurationSeconds),
      maxChunkLength_(std::max<std::int64_t>(maxChunkLength, 1)),
      chunker_(16000, std::move(vad)),
      stop_(stop) {
  if (!std::isfinite(chunkDurationSeconds) || chunkDurationSeconds <= 0) {
    throw WhisperError::loadAudioFailed("Incremental chunk duration must be greater than 0");
  }
  if (maxBufferedChunks < 1)
    throw WhisperError::loadAudioFailed("Incremental chunk buffer size must be greater than 0");
  if (!std::filesystem::exists(path_))
    throw WhisperError::loadAudioFailed("Audio file not found at path: " + path_.string());
}

void IncrementalFileStream::readPiece() {
  const double end = readUpTo_ + chunkDurationSeconds_;
  auto samples = AudioProcessor::loadAudioAsFloatArray(path_, channelMode_, readUpTo_, end, stop_);
  readUpTo_ = end;
  // A short piece means the reader reached the end of the file.
  const auto full =
      static_cast<std::size_t>(std::llround(chunkDurationSeconds_ * AudioProcessor::kTargetSampleRate));
  // One missing sample is tolerated: with 160000 due, 159999 still counts as full and 159998 ends
  // the file.
  if (samples.size() + 1 < full) endOfFile_ = true;
  pending_.insert(pending_.end(), samples.begin(), samples.end());
}

std::optional<StreamedChunk> IncrementalFileStream::next() {
  if (stop_.stop_requested()) throw platform::CancellationError();
  // Reading goes on at exactly one full chunk too: with a limit of 480000 and pieces of 160000, a
  // fourth piece is read. A buffer no longer than the limit therefore means the file has ended,
  // and the rest goes out uncut.
  while (!endOfFile_ && static_cast<std::int64_t>(pending_.size()) <= maxChunkLength_) {
    readPiece();
    if (stop_.stop_requested()) throw platform::CancellationError();
  }
  if (pending_.empty()) return std::nullopt;
  const auto size = static_cast<std::int64_t>(pending_.size());
  std::int64_t cut = size;
  if (size > maxChunkLength_) {
    cut = chunker_.splitOnMiddleOfLongestSilence(pending_, 0, maxChunkLength_);
    // A cut outside 1 to the limit is replaced by the limit; a cut of 0 would hand out an empty
    // chunk without advancing.
    if (cut <= 0 || cut > maxChunkLength_) cut = maxChunkLength_;
  }
  // Nothing is read ahead between calls, so the signal has nothing to free, yet the consumer must
  // be able to call it.
  StreamedChunk chunk{
      AudioChunk{pendingOffset_, std::vector<float>(pending_.begin(), pending_.begin() + cut)}, [] {}};
  pending_.erase(pending_.begin(), pending_.begin() + cut);
  pendingOffset_ += cut;
  return chunk;
}

}  // namespace susurra
