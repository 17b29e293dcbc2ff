// Transcription of audio files: read whole or streamed, one file or a batch.
#include <chrono>

#include "Susurra/audio/AudioProcessor.hpp"
#include "Susurra/core/WhisperError.hpp"
#include "Susurra/main/BatchRunner.hpp"
#include "Susurra/main/FileStreamTranscription.hpp"
#include "Susurra/main/Susurra.hpp"
#include "Tallow/core/Logging.hpp"
#include "platform/core/CancellationError.hpp"

namespace susurra {
namespace {

using tallow::Logging;
using Clock = std::chrono::steady_clock;

// The steady clock keeps the measured time independent of changes to the system time.
double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The audio stage's incremental load as the consumer sees it. The caller's cancellation
// stops the producer, and a stream cut short by it ends with the cancellation rather than
// passing for the whole file.
class LoadedFileChunks : public FileChunkStream {
 public:
  // If stop was already requested, the stop callback runs right here in the constructor and
  // cancels the stream before the first read.
  LoadedFileChunks(IncrementalFileStream stream, std::stop_token stop)
      : stream_(std::move(stream)), stop_(stop), cancelOnStop_(stop_, [this] { stream_.cancel(); }) {}

  std::optional<StreamedChunk> next() override {
    auto chunk = stream_.next();
    // Tested after the read, because a cancelled stream may simply end and would otherwise look
    // like the end of the file. A chunk that arrives after the stop is dropped.
    if (stop_.stop_requested()) throw platform::CancellationError();
    if (!chunk) return std::nullopt;
    return StreamedChunk{std::move(chunk->audioChunk), std::move(chunk->completionSignal)};
  }

 private:
  IncrementalFileStream stream_;
  std::stop_token stop_;
  // Must stay the last member: it is built after stream_, which it cancels, and destroyed before
  // it. Its destructor waits for a callback running on another thread, so that callback never
  // touches a destroyed stream.
  std::stop_callback<std::function<void()>> cancelOnStop_;
};

}  // namespace

std::unique_ptr<FileChunkStream> Susurra::openFileStream(const std::filesystem::path& audioPath,
                                                         const AudioInputOptions& options,
                                                         std::int64_t maxChunkLength, std::stop_token stop) {
  const auto& mode = options.audioLoadingMode;
  // Built in place on the heap because the stop callback captures the object's address, so the
  // object cannot be moved.
  return std::make_unique<LoadedFileChunks>(
      AudioProcessor::loadFileIncrementally(audioPath, options.channelMode, mode.chunkDurationSeconds,
                                            mode.maxBufferedChunks, maxChunkLength, chunkingDetector()),
      stop);
}

TranscriptionResults Susurra::transcribeFileStream(FileChunkStream& stream,
                                                   const std::optional<DecodingOptions>& options,
                                                   const TranscriptionCallback& callback,
                                                   bool emitStateCallbacks, std::stop_token stop) {
  FileStreamTranscription::StateReporter reporter;
  // Left empty for batches, which report one state for all files themselves; otherwise overlapping
  // files would each announce their own.
  if (emitStateCallbacks) reporter = [this](TranscriptionState state) { reportTranscriptionState(state); };
  return FileStreamTranscription::transcribe(
      stream, options,
      [&](const std::vector<float>& samples, std::int64_t offset) {
        // The offset is passed on so that segments are reported in the file's time. The empty
        // segment callback makes transcribe fall back to the one set on the object.
        return transcribe(samples, offset, options, callback, {}, stop);
      },
      reporter, stop);
}

TranscriptionResults Susurra::transcribe(const std::filesystem::path& audioPath,
                                         const std::optional<AudioInputOptions>& audioInputOptions,
                                         const std::optional<DecodingOptions>& decodeOptions,
                                         const TranscriptionCallback& callback, std::stop_token stop) {
  // Options given for this call replace the object's as a whole, not field by field. The parameter
  // hides the method of the same name, hence the explicit this.
  const AudioInputOptions options = audioInputOptions.value_or(this->audioInputOptions());
  const auto start = Clock::now();
  if (options.audioLoadingMode.isIncremental) {
    // Records the time from its destructor, so it happens on return and on a throw alike. It is
    // declared before the stream and thus destroyed after it, so the time includes closing the
    // stream. Loading and transcription overlap here, and the figure covers both.
    struct Record {
      Susurra& self;
      Clock::time_point start;
      ~Record() {
        const double elapsed = secondsSince(start);
        self.updateTimings([&](TranscriptionTimings& t) { t.audioLoading = elapsed; });
        Logging::debug("Audio streaming and transcription time:", elapsed);
        Logging::logCurrentMemoryUsage("Audio Streaming");
      }
    } record{*this, start};
    auto stream = openFileStream(audioPath, options, windowSamples(), stop);
    return transcribeFileStream(*stream, decodeOptions, callback, true, stop);
  }

  reportTranscriptionState(TranscriptionState::convertingAudio);
  std::vector<float> samples;
  try {
    samples = AudioProcessor::loadAudioAsFloatArray(audioPath, options.channelMode, 0, std::nullopt, stop);
  } catch (...) {
    // A failed load still leaves its duration in the timings before the error goes on.
    updateTimings([&](TranscriptionTimings& t) { t.audioLoading = secondsSince(start); });
    throw;
  }
  const double elapsed = secondsSince(start);
  // Stored before transcription starts, because runTranscribeTask hands the current timings to its
  // task when it sets it up.
  updateTimings([&](TranscriptionTimings& t) { t.audioLoading = elapsed; });
  Logging::debug("Audio loading and convert time:", elapsed);
  Logging::logCurrentMemoryUsage("Audio Loading and Convert");

  reportTranscriptionState(TranscriptionState::transcribing);
  // Both ways out report the finished state, so a listener is not left at transcribing when the
  // run throws; the error itself still reaches the caller.
  try {
    auto results = transcribe(samples, decodeOptions, callback, {}, stop);
    reportTranscriptionState(TranscriptionState::finished);
    return results;
  } catch (...) {
    reportTranscriptionState(TranscriptionState::finished);
    throw;
  }
}

// Streams each file within a worker, or loads all files first and transcribes them as arrays. The
// second way holds the samples of every loaded file in memory at once.
std::vector<TranscriptionOutcome> Susurra::transcribeWithResults(
    const std::vector<std::filesystem::path>& audioPaths,
    const std::optional<AudioInputOptions>& audioInputOptions,
    const std::optional<DecodingOptions>& decodeOptions, const TranscriptionCallback& callback,
    std::stop_token stop) {
  const AudioInputOptions options = audioInputOptions.value_or(this->audioInputOptions());
  const auto start = Clock::now();
  if (options.audioLoadingMode.isIncremental) {
    reportTranscriptionState(TranscriptionState::transcribing);
    const std::int64_t workers = decodeOptions ? decodeOptions->concurrentWorkerCount : 0;
    const std::int64_t window = windowSamples();
    auto outcomes =
        BatchRunner::run(audioPaths.size(), workers, [&](std::size_t index) -> TranscriptionOutcome {
          // Opened inside the worker, so a file's stream exists only while that file is being
          // handled, not for the whole batch.
          auto stream = openFileStream(audioPaths[index], options, window, stop);
          return transcribeFileStream(*stream, decodeOptions, callback, false, stop);
        });
    const double elapsed = secondsSince(start);
    updateTimings([&](TranscriptionTimings& t) { t.audioProcessing = elapsed; });
    Logging::debug("Total Audio Streaming and Transcription Time:", elapsed);
    reportTranscriptionState(TranscriptionState::finished);
    return outcomes;
  }

  reportTranscriptionState(TranscriptionState::convertingAudio);
  auto loaded = AudioProcessor::loadAudio(audioPaths, options.channelMode, stop);
  std::vector<std::vector<float>> arrays;
  for (auto& file : loaded) {
    // Files that failed to load are left out, so positions in arrays no longer match those in
    // audioPaths. Moving the samples avoids a second copy, and the loaded list is then needed only
    // for its errors.
    if (!file.error) arrays.push_back(std::move(file.samples));
  }
  const double elapsed = secondsSince(start);
  updateTimings([&](TranscriptionTimings& t) { t.audioLoading = elapsed; });
  Logging::debug("Total Audio Loading and Converting Time:", elapsed);

  reportTranscriptionState(TranscriptionState::transcribing);
  auto transcribed = transcribeWithResults(arrays, decodeOptions, callback, stop);
  std::vector<TranscriptionOutcome> outcomes;
  outcomes.reserve(loaded.size());
  // Walks the shorter list of transcribed outcomes while the loop walks all files. For A, B and C
  // with B unreadable, A takes outcome 0, B keeps its load error and C takes outcome 1.
  std::size_t next = 0;
  for (const auto& file : loaded) {
    if (file.error) {
      outcomes.emplace_back(file.error);
    } else if (next < transcribed.size()) {
      outcomes.push_back(transcribed[next++]);
    } else {
      // Keeps one outcome per path even when the batch returned fewer than there were arrays.
      outcomes.emplace_back(
          std::make_exception_ptr(WhisperError::transcriptionFailed("File was not transcribed")));
    }
  }
  reportTranscriptionState(TranscriptionState::finished);
  return outcomes;
}

// Load errors and transcription errors alike lose their cause in this form, as an optional cannot
// carry it.
std::vector<std::optional<TranscriptionResults>> Susurra::transcribe(
    const std::vector<std::filesystem::path>& audioPaths,
    const std::optional<AudioInputOptions>& audioInputOptions,
    const std::optional<DecodingOptions>& decodeOptions, const TranscriptionCallback& callback,
    std::stop_token stop) {
  return toOptionalArrays(
      transcribeWithResults(audioPaths, audioInputOptions, decodeOptions, callback, stop));
}

}  // namespace susurra
