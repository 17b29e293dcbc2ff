// A file read as a stream of chunks on the consumer's pull: pieces of a fixed duration are
// read in turn and the accumulated samples are cut at silences into chunks of at most one
// window. Only the samples not yet handed out are held, so memory stays bounded by about one
// piece plus one window whatever the file's length. Used by one consumer thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stop_token>
#include <vector>

#include "Susurra/audio/AudioInputOptions.hpp"
#include "Susurra/main/FileChunkStream.hpp"
#include "Susurra/vad/VADAudioChunker.hpp"

namespace susurra {

class IncrementalFileStream : public FileChunkStream {
 public:
  // Throws WhisperError(loadAudioFailed) for a duration that is not a positive finite number,
  // a buffer count below 1, or a missing file.
  IncrementalFileStream(std::filesystem::path path, ChannelMode channelMode, double chunkDurationSeconds,
                        int maxBufferedChunks, std::int64_t maxChunkLength,
                        std::shared_ptr<const VoiceActivityDetector> vad, std::stop_token stop = {});

  // Throws the reader's errors, and platform::CancellationError once `stop` is requested.
  std::optional<StreamedChunk> next() override;

 private:
  void readPiece();

  std::filesystem::path path_;
  ChannelMode channelMode_;
  double chunkDurationSeconds_;
  std::int64_t maxChunkLength_;
  VADAudioChunker chunker_;
  std::stop_token stop_;
  std::vector<float> pending_;
  std::int64_t pendingOffset_ = 0;
  double readUpTo_ = 0;
  bool endOfFile_ = false;
};

}  // namespace susurra
