/*
 * Turns audio files into transcription results along two paths, chosen by the loading mode of the
 * audio options. The whole path loads the samples first and hands the array to the steps; the
 * streamed path pulls chunks through FileStreamTranscription and hands each one to the steps with
 * its offset. Batches follow the same split and give one outcome per file. Along the way the
 * shared state object receives state changes and elapsed times, while the stages supply the window
 * length and the chunking detector.
 */
#include "Susurra/main/FileTranscriber.hpp"

#include <chrono>

#include "Susurra/audio/AudioProcessor.hpp"
#include "Susurra/core/WhisperError.hpp"
#include "Susurra/main/BatchRunner.hpp"
#include "Susurra/main/FileStreamTranscription.hpp"
#include "Susurra/main/LoadedFileChunks.hpp"
#include "Susurra/main/SusurraStages.hpp"
#include "Susurra/main/SusurraState.hpp"
#include "Susurra/main/SusurraSteps.hpp"
#include "Tallow/core/Logging.hpp"

namespace susurra {
namespace {

using tallow::Logging;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

FileTranscriber::FileTranscriber(SusurraState& state, SusurraStages& stages, SusurraSteps& steps)
    : state_(state), stages_(stages), steps_(steps) {}

// `stop` goes to the wrapper, which cancels the producer when it is requested; the loading call
// itself does not receive it.
std::unique_ptr<FileChunkStream> FileTranscriber::openStream(const std::filesystem::path& audioPath,
                                                             const AudioInputOptions& options,
                                                             std::int64_t maxChunkLength,
                                                             std::stop_token stop) const {
  const auto& mode = options.audioLoadingMode;
  return std::make_unique<LoadedFileChunks>(
      AudioProcessor::loadFileIncrementally(audioPath, options.channelMode, mode.chunkDurationSeconds,
                                            mode.maxBufferedChunks, maxChunkLength,
                                            stages_.chunkingDetector()),
      stop);
}

TranscriptionResults FileTranscriber::transcribeStream(FileChunkStream& stream,
                                                       const std::optional<DecodingOptions>& options,
                                                       const TranscriptionCallback& callback,
                                                       bool emitStateCallbacks, std::stop_token stop) {
  FileStreamTranscription::StateReporter reporter;
  if (emitStateCallbacks) {
    reporter = [this](TranscriptionState state) { state_.reportTranscriptionState(state); };
  }
  return FileStreamTranscription::transcribe(
      stream, options,
      [&](const std::vector<float>& samples, std::int64_t offset) {
        // The step gets `stop` as well, since the stream loop looks at it just between chunks. The
        // references captured here stay valid because the loop runs to its end inside this call.
        return steps_.transcribe(samples, offset, options, callback, {}, stop);
      },
      reporter, stop);
}

TranscriptionResults FileTranscriber::transcribe(const std::filesystem::path& audioPath,
                                                 const std::optional<AudioInputOptions>& audioInputOptions,
                                                 const std::optional<DecodingOptions>& decodeOptions,
                                                 const TranscriptionCallback& callback,
                                                 std::stop_token stop) {
  // The call's audio options replace the object's as a whole; single fields are not merged.
  const AudioInputOptions options = audioInputOptions.value_or(state_.audioInputOptions());
  if (options.audioLoadingMode.isIncremental) {
    return transcribeStreamed(audioPath, options, decodeOptions, callback, stop);
  }
  return transcribeWhole(audioPath, options, decodeOptions, callback, stop);
}

TranscriptionResults FileTranscriber::transcribeStreamed(const std::filesystem::path& audioPath,
                                                         const AudioInputOptions& options,
                                                         const std::optional<DecodingOptions>& decodeOptions,
                                                         const TranscriptionCallback& callback,
                                                         std::stop_token stop) {
  // Streaming interleaves loading with transcribing: the loading time is the whole run's,
  // recorded however it ends.
  struct Record {
    // Built before the stream is opened and destroyed after it is closed, so the elapsed time
    // covers both, and a failure to open is timed as well.
    SusurraState& state;
    Clock::time_point start;
    ~Record() {
      const double elapsed = secondsSince(start);
      state.updateTimings([&](TranscriptionTimings& t) { t.audioLoading = elapsed; });
      Logging::debug("Audio streaming and transcription time:", elapsed);
      Logging::logCurrentMemoryUsage("Audio Streaming");
    }
  } record{state_, Clock::now()};
  auto stream = steps_.openFileStream(audioPath, options, stages_.windowSamples(), stop);
  return transcribeStream(*stream, decodeOptions, callback, true, stop);
}

TranscriptionResults FileTranscriber::transcribeWhole(const std::filesystem::path& audioPath,
                                                      const AudioInputOptions& options,
                                                      const std::optional<DecodingOptions>& decodeOptions,
                                                      const TranscriptionCallback& callback,
                                                      std::stop_token stop) {
  const auto start = Clock::now();
  state_.reportTranscriptionState(TranscriptionState::convertingAudio);
  std::vector<float> samples;
  try {
    samples = AudioProcessor::loadAudioAsFloatArray(audioPath, options.channelMode, 0, std::nullopt, stop);
  } catch (...) {
    // A failed load still leaves its elapsed time in the timings before the error goes on.
    state_.updateTimings([&](TranscriptionTimings& t) { t.audioLoading = secondsSince(start); });
    throw;
  }
  const double elapsed = secondsSince(start);
  state_.updateTimings([&](TranscriptionTimings& t) { t.audioLoading = elapsed; });
  Logging::debug("Audio loading and convert time:", elapsed);
  Logging::logCurrentMemoryUsage("Audio Loading and Convert");

  state_.reportTranscriptionState(TranscriptionState::transcribing);
  try {
    // The results are held in a variable so that `finished` is reported after the work and before
    // returning; the handler does the same for an error, then rethrows it unchanged.
    auto results = steps_.transcribe(samples, decodeOptions, callback, {}, stop);
    state_.reportTranscriptionState(TranscriptionState::finished);
    return results;
  } catch (...) {
    state_.reportTranscriptionState(TranscriptionState::finished);
    throw;
  }
}

std::vector<TranscriptionOutcome> FileTranscriber::transcribeWithResults(
    const std::vector<std::filesystem::path>& audioPaths,
    const std::optional<AudioInputOptions>& audioInputOptions,
    const std::optional<DecodingOptions>& decodeOptions, const TranscriptionCallback& callback,
    std::stop_token stop) {
  const AudioInputOptions options = audioInputOptions.value_or(state_.audioInputOptions());
  if (options.audioLoadingMode.isIncremental) {
    return transcribeStreamedBatch(audioPaths, options, decodeOptions, callback, stop);
  }
  return transcribeWholeBatch(audioPaths, options, decodeOptions, callback, stop);
}

std::vector<TranscriptionOutcome> FileTranscriber::transcribeStreamedBatch(
    const std::vector<std::filesystem::path>& audioPaths, const AudioInputOptions& options,
    const std::optional<DecodingOptions>& decodeOptions, const TranscriptionCallback& callback,
    std::stop_token stop) {
  const auto start = Clock::now();
  state_.reportTranscriptionState(TranscriptionState::transcribing);
  const std::int64_t workers = decodeOptions ? decodeOptions->concurrentWorkerCount : 0;
  // Read once, ahead of the workers, so that every file in the batch is opened with the same chunk
  // limit.
  const std::int64_t window = stages_.windowSamples();
  auto outcomes =
      BatchRunner::run(audioPaths.size(), workers, [&](std::size_t index) -> TranscriptionOutcome {
        // Each file gets its own stream, opened and consumed within its own job, which keeps to
        // the rule of one consumer thread per stream.
        auto stream = steps_.openFileStream(audioPaths[index], options, window, stop);
        // State reports are off per file: the batch reports `transcribing` and `finished` once
        // itself, where overlapping files would otherwise each announce their own.
        return transcribeStream(*stream, decodeOptions, callback, false, stop);
      });
  const double elapsed = secondsSince(start);
  // The batch's wall-clock time goes to audioProcessing, whereas a single streamed file records
  // its time as audioLoading.
  state_.updateTimings([&](TranscriptionTimings& t) { t.audioProcessing = elapsed; });
  Logging::debug("Total Audio Streaming and Transcription Time:", elapsed);
  state_.reportTranscriptionState(TranscriptionState::finished);
  return outcomes;
}

std::vector<TranscriptionOutcome> FileTranscriber::transcribeWholeBatch(
    const std::vector<std::filesystem::path>& audioPaths, const AudioInputOptions& options,
    const std::optional<DecodingOptions>& decodeOptions, const TranscriptionCallback& callback,
    std::stop_token stop) {
  const auto start = Clock::now();
  state_.reportTranscriptionState(TranscriptionState::convertingAudio);
  auto loaded = AudioProcessor::loadAudio(audioPaths, options.channelMode, stop);
  std::vector<std::vector<float>> arrays;
  for (auto& file : loaded) {
    // Failed files are left out, so from here on positions in `arrays` and in `loaded` can differ.
    // Moving the samples avoids a second copy of the audio; the error fields stay behind in
    // `loaded` for the merge below.
    if (!file.error) arrays.push_back(std::move(file.samples));
  }
  const double elapsed = secondsSince(start);
  state_.updateTimings([&](TranscriptionTimings& t) { t.audioLoading = elapsed; });
  Logging::debug("Total Audio Loading and Converting Time:", elapsed);

  state_.reportTranscriptionState(TranscriptionState::transcribing);
  auto transcribed = steps_.transcribeWithResults(arrays, decodeOptions, callback, stop);
  // Files that could not be read keep their place with their reading error.
  std::vector<TranscriptionOutcome> outcomes;
  outcomes.reserve(loaded.size());
  // `next` walks the transcribed outcomes while the loop walks the loaded files. With files A, B
  // and C where B failed to load, `arrays` holds A and C; A takes outcome 0, B its own error, and
  // C outcome 1, so the list lines up with the loaded files again.
  std::size_t next = 0;
  for (const auto& file : loaded) {
    if (file.error) {
      outcomes.emplace_back(file.error);
    } else if (next < transcribed.size()) {
      outcomes.push_back(transcribed[next++]);
    } else {
      // Reached when fewer outcomes came back than arrays went in; the file still gets an entry,
      // so the list keeps its length.
      outcomes.emplace_back(
          std::make_exception_ptr(WhisperError::transcriptionFailed("File was not transcribed")));
    }
  }
  state_.reportTranscriptionState(TranscriptionState::finished);
  return outcomes;
}

}  // namespace susurra
