/*
 * Adapts the audio stage's file stream to the FileChunkStream interface and forwards cancellation
 * to it.
 */
#include "Susurra/main/LoadedFileChunks.hpp"

#include <utility>

#include "platform/core/CancellationError.hpp"

namespace susurra {

// The callback may run during construction if `stop` is already requested, so `stream_` must be
// declared before `cancelOnStop_`; that order also unregisters the callback before the stream is
// destroyed.
LoadedFileChunks::LoadedFileChunks(IncrementalFileStream stream, std::stop_token stop)
    : stream_(std::move(stream)), stop_(stop), cancelOnStop_(stop_, [this] { stream_.cancel(); }) {}

std::optional<StreamedChunk> LoadedFileChunks::next() {
  auto chunk = stream_.next();
  // Checked after the pull, because a cancelled stream can end just as a finished one does.
  if (stop_.stop_requested()) throw platform::CancellationError();
  if (!chunk) return std::nullopt;
  return StreamedChunk{std::move(chunk->audioChunk), std::move(chunk->completionSignal)};
}

}  // namespace susurra
