// The audio stage's incremental load of a file as the chunk-stream consumer sees it. The
// caller's cancellation stops the producer, and a stream cut short by it ends with the
// cancellation rather than passing for the whole file. One consumer thread at a time.
#pragma once

#include <functional>
#include <optional>
#include <stop_token>

#include "Susurra/audio/IncrementalFileStream.hpp"
#include "Susurra/main/FileChunkStream.hpp"

namespace susurra {

class LoadedFileChunks : public FileChunkStream {
 public:
  LoadedFileChunks(IncrementalFileStream stream, std::stop_token stop);

  // Throws platform::CancellationError once `stop` is requested.
  std::optional<StreamedChunk> next() override;

 private:
  IncrementalFileStream stream_;
  std::stop_token stop_;
  std::stop_callback<std::function<void()>> cancelOnStop_;
};

}  // namespace susurra
