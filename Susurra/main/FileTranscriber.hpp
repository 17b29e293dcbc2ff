// Transcription of audio files for one Whisper main object: a file read whole and then
// transcribed as one array, or streamed as silence-cut chunks transcribed as they arrive;
// one file or a batch. Reports the transcription state and records the audio loading time.
// Every array goes through the main object's steps (SusurraSteps).
//
// Thread-safe as far as the steps are: files may be transcribed from several threads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "Susurra/audio/AudioInputOptions.hpp"
#include "Susurra/decoding/DecodingOptions.hpp"
#include "Susurra/main/FileChunkStream.hpp"
#include "Susurra/main/TranscriptionOutcome.hpp"
#include "Susurra/results/TranscriptionCallbacks.hpp"

namespace susurra {

class SusurraStages;
class SusurraState;
class SusurraSteps;

class FileTranscriber {
 public:
  // All three are borrowed for the transcriber's lifetime.
  FileTranscriber(SusurraState& state, SusurraStages& stages, SusurraSteps& steps);

  // Opens a file's chunk stream for incremental loading: chunks of at most `maxChunkLength`
  // samples cut at silences, read ahead by a producer that `stop` cancels. Throws the
  // opener's errors.
  std::unique_ptr<FileChunkStream> openStream(const std::filesystem::path& audioPath,
                                              const AudioInputOptions& options, std::int64_t maxChunkLength,
                                              std::stop_token stop) const;

  // Transcribes every chunk of `stream` at its offset in the file; reports the
  // transcription state when `emitStateCallbacks` is set.
  TranscriptionResults transcribeStream(FileChunkStream& stream,
                                        const std::optional<DecodingOptions>& options,
                                        const TranscriptionCallback& callback, bool emitStateCallbacks,
                                        std::stop_token stop);

  // One file, read whole or streamed as the audio options (else the object's) say. Throws
  // the reader's, the stream's and the transcription's errors.
  TranscriptionResults transcribe(const std::filesystem::path& audioPath,
                                  const std::optional<AudioInputOptions>& audioInputOptions,
                                  const std::optional<DecodingOptions>& decodeOptions,
                                  const TranscriptionCallback& callback, std::stop_token stop);
  // Several files; never throws: one outcome per path, in path order.
  std::vector<TranscriptionOutcome> transcribeWithResults(
      const std::vector<std::filesystem::path>& audioPaths,
      const std::optional<AudioInputOptions>& audioInputOptions,
      const std::optional<DecodingOptions>& decodeOptions, const TranscriptionCallback& callback,
      std::stop_token stop);

 private:
  TranscriptionResults transcribeStreamed(const std::filesystem::path& audioPath,
                                          const AudioInputOptions& options,
                                          const std::optional<DecodingOptions>& decodeOptions,
                                          const TranscriptionCallback& callback, std::stop_token stop);
  TranscriptionResults transcribeWhole(const std::filesystem::path& audioPath,
                                       const AudioInputOptions& options,
                                       const std::optional<DecodingOptions>& decodeOptions,
                                       const TranscriptionCallback& callback, std::stop_token stop);
  std::vector<TranscriptionOutcome> transcribeStreamedBatch(
      const std::vector<std::filesystem::path>& audioPaths, const AudioInputOptions& options,
      const std::optional<DecodingOptions>& decodeOptions, const TranscriptionCallback& callback,
      std::stop_token stop);
  std::vector<TranscriptionOutcome> transcribeWholeBatch(const std::vector<std::filesystem::path>& audioPaths,
                                                         const AudioInputOptions& options,
                                                         const std::optional<DecodingOptions>& decodeOptions,
                                                         const TranscriptionCallback& callback,
                                                         std::stop_token stop);

  SusurraState& state_;
  SusurraStages& stages_;
  SusurraSteps& steps_;
};

}  // namespace susurra
