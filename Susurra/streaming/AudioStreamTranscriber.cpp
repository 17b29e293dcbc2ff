/*
 * Transcribes live audio by repeatedly running the transcriber over the growing recording buffer.
 * The caller's thread stays in a polling loop, while the state is read and changed on one serial
 * queue that recorder and progress callbacks also post to. A pass runs once more than a second of
 * new audio has arrived, and its segments are split into confirmed ones and a tail that may still
 * change. The loop ends when isRecording is cleared or a pass throws.
 */
#include "Susurra/streaming/AudioStreamTranscriber.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include "Susurra/audio/AudioProcessor.hpp"
#include "Susurra/core/WhisperError.hpp"
#include "Susurra/results/TextUtilities.hpp"
#include "Tallow/core/Logging.hpp"
#include "platform/core/CancellationError.hpp"
#include "platform/core/SerialQueue.hpp"
#include "platform/core/Unicode.hpp"

namespace susurra {

namespace {

constexpr float kSampleRate = 16000;
constexpr auto kPollInterval = std::chrono::milliseconds(100);

}  // namespace

// Held by shared_ptr so that queued work can refer to it weakly: a callback arriving after its
// release finds nothing to lock and does nothing.
struct AudioStreamTranscriber::Core : std::enable_shared_from_this<Core> {
  std::shared_ptr<TranscriptionRunner> transcribeTask;
  std::shared_ptr<AudioProcessing> audioProcessor;
  DecodingOptions decodingOptions;
  int requiredSegmentsForConfirmation = 0;
  float silenceThreshold = 0;
  int compressionCheckWindow = 0;
  bool useVAD = false;
  StateChangeCallback stateChangeCallback;
  std::shared_ptr<platform::Clock> clock;
  platform::SerialQueue queue{"local.susurra.stream-transcriber"};
  State state;  // on the queue only

  // One assignment of the state, reported to the callback. On the queue.
  template <typename Change>
  void assign(Change change) {
    // The copy taken before the change lets the callback compare both states. The callback runs on
    // the queue, so later state changes wait until it returns.
    State old = state;
    change(state);
    if (stateChangeCallback) stateChangeCallback(old, state);
  }

  template <typename Result, typename Work>
  Result onQueue(Work work) {
    // The optional lets Result be a type without a default constructor. Since sync waits for the
    // block, the value is set before it is read.
    std::optional<Result> result;
    queue.sync([&] { result = work(); });
    return std::move(*result);
  }

  void setWaitingTextIfEmpty() {
    queue.sync([&] {
      // Test and change share one queue block, so a progress report can't slip in between and be
      // overwritten.
      if (state.currentText.empty()) assign([](State& s) { s.currentText = kWaitingText; });
    });
  }

  // The stop token is read here alone, so a stop request takes effect on a pass that waits, before
  // or after the sleep, and not during a transcription.
  void pause(const std::stop_token& stop) {
    if (stop.stop_requested()) throw platform::CancellationError();
    clock->sleepFor(kPollInterval);
    if (stop.stop_requested()) throw platform::CancellationError();
  }

  void transcribeCurrentBuffer(const std::stop_token& stop) {
    const auto count = static_cast<std::int64_t>(audioProcessor->audioSampleCount());
    const auto lastBufferSize = onQueue<int>([&] { return state.lastBufferSize; });
    // Measures the audio added since the last transcribed buffer. At 16000 Hz, 24000 new samples
    // are 1.5 s and pass the test below, while exactly 16000 do not.
    const float newSeconds = static_cast<float>(count - lastBufferSize) / kSampleRate;
    if (newSeconds > 1) {
      const bool voice = !useVAD || AudioProcessor::isVoiceDetected(audioProcessor->relativeEnergy(),
                                                                    newSeconds, silenceThreshold);
      if (voice) {
        const auto samples = audioProcessor->audioSamples();
        // Recorded from the samples actually taken, as the buffer may have grown since the count
        // was read. A pass without voice leaves the old size, so the unheard audio counts again
        // next time.
        queue.sync([&] { assign([&](State& s) { s.lastBufferSize = static_cast<int>(samples.size()); }); });
        updateSegments(transcribeAudioSamples(samples));
        return;
      }
      tallow::Logging::debug("No voice detected, skipping transcribe");
    }
    setWaitingTextIfEmpty();
    pause(stop);
  }

  std::shared_ptr<TranscriptionResult> transcribeAudioSamples(const std::vector<float>& samples) {
    DecodingOptions options = decodingOptions;
    // The whole buffer is passed on each run, with the end of the last confirmed segment as the
    // clip point.
    options.clipTimestamps = {onQueue<float>([&] { return state.lastConfirmedSegmentEndSeconds; })};
    const std::weak_ptr<Core> weak = weak_from_this();
    const auto callback = [weak, options,
                           window = compressionCheckWindow](const TranscriptionProgress& progress) {
      if (const auto core = weak.lock()) {
        // The state update is posted without waiting, so decoding isn't held up by it. The weak
        // reference is locked again inside because the core may be gone by the time the block
        // runs.
        core->queue.async([weak, progress] {
          if (const auto alive = weak.lock()) alive->onProgress(progress);
        });
      }
      // Decided at once from captured copies, without touching the queue or the core.
      return shouldStopEarly(progress, options, window);
    };
    auto result = transcribeTask->run(samples, options, callback);
    if (!result) throw WhisperError::transcriptionFailed("Transcription gave no result");
    return result;
  }

  // Holds back the newest segments, which later audio may still change. With 2 required, 5
  // segments confirm the first 3 and leave 2 unconfirmed; with 2 or fewer, none is confirmed.
  void updateSegments(const std::shared_ptr<TranscriptionResult>& result) {
    const auto segments = result->segments();
    queue.sync([&] {
      assign([](State& s) { s.currentText.clear(); });
      assign([](State& s) { s.unconfirmedText.clear(); });
      const auto required = static_cast<std::size_t>(std::max(requiredSegmentsForConfirmation, 0));
      if (segments.size() <= required) {
        assign([&](State& s) { s.unconfirmedSegments = segments; });
        return;
      }
      const auto split = segments.begin() + static_cast<std::ptrdiff_t>(segments.size() - required);
      const std::vector<TranscriptionSegment> confirmed(segments.begin(), split);
      // `confirmed` can't be empty here, as there are more segments than required. The confirmed
      // end moves forward only, so a run that reaches no further adds nothing.
      if (confirmed.back().end > state.lastConfirmedSegmentEndSeconds) {
        assign([&](State& s) { s.lastConfirmedSegmentEndSeconds = confirmed.back().end; });
        const auto& known = state.confirmedSegments;
        // Looks for the new segments as one contiguous run, so a run already stored isn't appended
        // twice.
        if (std::search(known.begin(), known.end(), confirmed.begin(), confirmed.end()) == known.end()) {
          assign([&](State& s) {
            s.confirmedSegments.insert(s.confirmedSegments.end(), confirmed.begin(), confirmed.end());
          });
        }
      }
      assign([&](State& s) { s.unconfirmedSegments.assign(split, segments.end()); });
    });
  }

  // On the queue.
  void onProgress(const TranscriptionProgress& progress) {
    const int fallbacks = static_cast<int>(progress.timings.totalDecodingFallbacks);
    // The waiting text is no hypothesis: a report replacing it keeps nothing of it.
    if (state.currentText != kWaitingText &&
        platform::unicode::graphemeClusters(progress.text).size() <
            platform::unicode::graphemeClusters(state.currentText).size()) {
      if (fallbacks == state.currentFallbacks) {
        assign([](State& s) { s.unconfirmedText.push_back(s.currentText); });
      } else {
        tallow::Logging::info("Fallback occured: " + std::to_string(fallbacks));
      }
    }
    assign([&](State& s) { s.currentText = progress.text; });
    // Set last, because the comparison above needs the previous count.
    assign([&](State& s) { s.currentFallbacks = fallbacks; });
  }
};

AudioStreamTranscriber::AudioStreamTranscriber(std::shared_ptr<TranscriptionRunner> transcribeTask,
                                               std::shared_ptr<AudioProcessing> audioProcessor,
                                               DecodingOptions decodingOptions,
                                               int requiredSegmentsForConfirmation, float silenceThreshold,
                                               int compressionCheckWindow, bool useVAD,
                                               StateChangeCallback stateChangeCallback,
                                               std::shared_ptr<platform::Clock> clock)
    : core_(std::make_shared<Core>()) {
  core_->transcribeTask = std::move(transcribeTask);
  core_->audioProcessor = std::move(audioProcessor);
  core_->decodingOptions = std::move(decodingOptions);
  core_->requiredSegmentsForConfirmation = requiredSegmentsForConfirmation;
  core_->silenceThreshold = silenceThreshold;
  core_->compressionCheckWindow = compressionCheckWindow;
  core_->useVAD = useVAD;
  core_->stateChangeCallback = std::move(stateChangeCallback);
  core_->clock = clock ? std::move(clock) : platform::Clock::system();
}

AudioStreamTranscriber::~AudioStreamTranscriber() = default;

AudioStreamTranscriber::State AudioStreamTranscriber::state() const {
  return core_->onQueue<State>([&] { return core_->state; });
}

void AudioStreamTranscriber::startStreamTranscription(std::stop_token stop) {
  // The local copy keeps the core alive for the whole loop, even if the transcriber is destroyed
  // meanwhile.
  const auto core = core_;
  if (core->onQueue<bool>([&] { return core->state.isRecording; })) return;
  if (!AudioProcessor::requestRecordPermission()) {
    tallow::Logging::error("Microphone access was not granted.");
    return;
  }
  // Checks again and sets the flag in one queue block: two callers could both pass the first check
  // while permission is being requested, and one of them must lose.
  const bool started = core->onQueue<bool>([&] {
    if (core->state.isRecording) return false;
    // A new recording starts from an empty buffer: nothing of the last one still applies.
    core->assign([](State& s) {
      s = State{};
      s.isRecording = true;
    });
    return true;
  });
  if (!started) return;
  const std::weak_ptr<Core> weak = core;
  // The samples passed in are ignored; the callback merely prompts a fresh read of the energy
  // values on the queue.
  core->audioProcessor->startRecordingLive(std::nullopt, [weak](const std::vector<float>&) {
    if (const auto alive = weak.lock()) {
      alive->queue.async([weak] {
        if (const auto current = weak.lock()) {
          auto energy = current->audioProcessor->relativeEnergy();
          current->assign([&](State& s) { s.bufferEnergy = std::move(energy); });
        }
      });
    }
  });
  tallow::Logging::info("Realtime transcription has started");
  while (core->onQueue<bool>([&] { return core->state.isRecording; })) {
    try {
      core->transcribeCurrentBuffer(stop);
    } catch (const std::exception& error) {
      tallow::Logging::error("Error: " + std::string(error.what()));
      break;
    }
  }
}

// Clearing the flag first lets the loop end at its next check. A transcription already running
// still finishes and may update the state after this returns.
void AudioStreamTranscriber::stopStreamTranscription() {
  core_->queue.sync([&] { core_->assign([](State& s) { s.isRecording = false; }); });
  core_->audioProcessor->stopRecording();
  tallow::Logging::info("Realtime transcription has ended");
}

// Gives false when the newest tokens compress too well, a sign of repetition, or when the average
// log-probability is too low. Otherwise it gives no value; it never returns true. With a window of
// 20, the repetition test starts at 21 tokens, and a negative window counts as 0.
std::optional<bool> AudioStreamTranscriber::shouldStopEarly(const TranscriptionProgress& progress,
                                                            const DecodingOptions& options,
                                                            int compressionCheckWindow) {
  const auto window = static_cast<std::size_t>(std::max(compressionCheckWindow, 0));
  if (progress.tokens.size() > window) {
    const std::vector<std::int64_t> newest(progress.tokens.end() - static_cast<std::ptrdiff_t>(window),
                                           progress.tokens.end());
    // A missing threshold counts as 0, so any positive ratio gives false.
    if (TextUtilities::compressionRatio(newest) > options.compressionRatioThreshold.value_or(0)) return false;
  }
  if (progress.avgLogprob && options.logProbThreshold && *progress.avgLogprob < *options.logProbThreshold) {
    return false;
  }
  return std::nullopt;
}

}  // namespace susurra
