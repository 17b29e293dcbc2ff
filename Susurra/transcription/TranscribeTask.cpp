/*
 * Turns one array of samples into a TranscriptionResult by sliding a window over each seek clip.
 * The run prepares the decoder inputs once, then calls decodeWindow until the seek reaches the
 * clip's end margin; each window passes through padding, log-mel features, encoding, decoding and
 * segment seeking, and decides where the next one starts. RunState carries the seek, tokens,
 * segments, language and decoder inputs between windows, so windows must run one after another.
 * Timings and the discovery callback may be touched from other threads, so each has its own mutex,
 * held only for short reads and updates and not while a stage runs.
 */
#include "Susurra/transcription/TranscribeTask.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <sstream>

#include "Susurra/core/CurrentTime.hpp"
#include "Susurra/core/Signposts.hpp"
#include "Susurra/core/WhisperError.hpp"
#include "Susurra/models/Constants.hpp"
#include "Susurra/results/TranscriptionUtilities.hpp"
#include "Susurra/transcription/PromptText.hpp"
#include "Tallow/core/Logging.hpp"
#include "platform/core/CancellationError.hpp"

namespace susurra {
namespace {

using tallow::Logging;
// An integer, so one side of a division must be made floating first: 24000 / 16000 on integers
// gives 1, not 1.5.
constexpr std::int64_t kTaskSampleRate = 16000;

// For log text only; snprintf cuts a value too long for the buffer instead of writing past it.
std::string twoDecimals(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value));
  return text;
}

// Seconds × 16000 truncated to a sample count; nothing when that is not a finite count.
std::optional<std::int64_t> samplesOf(float seconds) {
  const float samples = seconds * static_cast<float>(kTaskSampleRate);
  // The bound lies just under 2^63 (about 9.22e18), because casting a float outside the int64
  // range is undefined. NaN and infinity are caught by the first test. As an example, 1.5 s gives
  // 24000.
  if (!std::isfinite(samples) || std::abs(samples) >= 9.0e18f) return std::nullopt;
  return static_cast<std::int64_t>(samples);
}

// Cancellation is cooperative: a requested stop takes effect when this is reached between stages,
// or inside a stage that was handed the token.
void checkCancellation(const std::stop_token& stop) {
  if (stop.stop_requested()) throw platform::CancellationError();
}

}  // namespace

// What one run keeps between windows.
struct TranscribeTask::RunState {
  // A view, not a copy: the caller's samples must stay alive and unchanged until the run returns.
  std::span<const float> audio;
  DecodingOptions options;
  // Points at the argument of run, so it must not be kept beyond that call.
  const TranscriptionCallback* callback = nullptr;
  std::stop_token stop;
  // Filled by decodeWithFallback and kept for later windows; still empty at the end, it makes the
  // result use the default language code.
  std::optional<std::string> detectedLanguage;
  std::vector<TranscriptionSegment> segments;
  std::vector<std::int64_t> tokens;
  // The pointer itself may be replaced by a prefill, so go through this field rather than holding
  // an older copy.
  std::shared_ptr<DecodingInputsType> decoderInputs;
  // Sample index from the start of the whole audio, not of the clip.
  std::int64_t seek = 0;
};

// The fallback is built from the members, not the parameters, which have been moved from by then.
// That works because fallback_ is declared last in the class and members are initialised in
// declaration order. Its lambda captures this, which stays valid since the task can't be copied or
// moved.
TranscribeTask::TranscribeTask(TranscriptionTimings currentTimings, std::shared_ptr<Progress> progress,
                               std::shared_ptr<AudioProcessor> audioProcessor,
                               std::shared_ptr<AudioEncoding> audioEncoder,
                               std::shared_ptr<FeatureExtracting> featureExtractor,
                               std::shared_ptr<SegmentSeeking> segmentSeeker,
                               std::shared_ptr<TextDecoding> textDecoder,
                               std::shared_ptr<const WhisperTokenizer> tokenizer)
    : timings_(currentTimings),
      progress_(progress ? std::move(progress) : std::make_shared<Progress>()),
      audioEncoder_(std::move(audioEncoder)),
      featureExtractor_(std::move(featureExtractor)),
      segmentSeeker_(std::move(segmentSeeker)),
      textDecoder_(std::move(textDecoder)),
      audioProcessor_(audioProcessor ? std::move(audioProcessor) : std::make_shared<AudioProcessor>()),
      tokenizer_(std::move(tokenizer)),
      fallback_(textDecoder_, tokenizer_, [this](const std::function<void(TranscriptionTimings&)>& change) {
        platform::MutexLock lock(timingsMutex_);
        change(timings_);
      }) {}

// Returns a copy, so a window calls the function without holding the lock, and replacing the
// callback meanwhile doesn't disturb a call in progress.
SegmentDiscoveryCallback TranscribeTask::segmentDiscoveryCallback() const {
  platform::MutexLock lock(callbackMutex_);
  return segmentDiscoveryCallback_;
}

void TranscribeTask::setSegmentDiscoveryCallback(SegmentDiscoveryCallback callback) {
  platform::MutexLock lock(callbackMutex_);
  segmentDiscoveryCallback_ = std::move(callback);
}

// The member pointers select which pair of fields to update, so one method serves all the stages.
// The caller reads currentTime() before its stage and calls this after it; a stage that throws is
// therefore not counted.
void TranscribeTask::countStage(double TranscriptionTimings::*seconds, double TranscriptionTimings::*runs,
                                double start) {
  const double elapsed = currentTime() - start;
  platform::MutexLock lock(timingsMutex_);
  timings_.*seconds += elapsed;
  timings_.*runs += 1;
}

TranscriptionTimings TranscribeTask::timings() const {
  platform::MutexLock lock(timingsMutex_);
  return timings_;
}

// Empty hook for derived tasks; decodeWindow calls it with the padded samples, while segmentSize
// gives the real length before padding.
void TranscribeTask::windowPreprocess(const platform::MultiArray&, std::int64_t, std::int64_t) {}

// The interval closes when the scope ends, so it also covers a decode that throws.
DecodingResult TranscribeTask::decodeWithFallback(const platform::MultiArray& encoderSegment,
                                                  const DecodingOptions& decodingOptions,
                                                  std::shared_ptr<DecodingInputsType>& decoderInputs,
                                                  std::optional<std::string>& detectedLanguage,
                                                  const TranscriptionCallback& callback,
                                                  std::stop_token stop) {
  const signposts::ScopedInterval interval("Decode", signposts::transcribeTask());
  return fallback_.decode(encoderSegment, decodingOptions, decoderInputs, detectedLanguage, callback, stop);
}

std::vector<TranscriptionSegment> TranscribeTask::windowPostProcess(
    std::int64_t, std::int64_t, std::vector<TranscriptionSegment> originalSegments) {
  return originalSegments;
}

// The order matters: decoder inputs are prepared before the prefill that builds on them, and the
// progress total is set before the first window reports against it.
std::shared_ptr<TranscriptionResult> TranscribeTask::run(std::span<const float> audioArray,
                                                         const std::optional<DecodingOptions>& decodeOptions,
                                                         const TranscriptionCallback& callback,
                                                         std::stop_token stop) {
  const signposts::ScopedInterval interval("TranscribeAudio", signposts::transcribeTask());
  {
    platform::MutexLock lock(timingsMutex_);
    // Keeps the earliest start seen, so when a task is run again, fullPipeline below is measured
    // from the first start and not from this run's.
    timings_.pipelineStart = std::min(timings_.pipelineStart, currentTime());
  }
  Logging::debug("Starting pipeline at: " + std::to_string(currentTime()));
  RunState state;
  state.audio = audioArray;
  state.options = decodeOptions.value_or(DecodingOptions());
  // Overrides the caller's own verbose setting: whether window details are written depends on the
  // logger alone.
  state.options.verbose = Logging::shared().isLoggingEnabled();
  state.callback = &callback;
  state.stop = stop;
  const auto contentFrames = static_cast<std::int64_t>(audioArray.size());
  const double clipStartSeconds =
      decodeOptions && !decodeOptions->clipTimestamps.empty() ? decodeOptions->clipTimestamps.front() : 0.0;
  {
    platform::MutexLock lock(timingsMutex_);
    // Only the first clip timestamp is subtracted; gaps between clips and an early clip end still
    // count. 480000 samples with a first timestamp of 5 s give 30 - 5 = 25 s.
    timings_.inputAudioSeconds = static_cast<double>(contentFrames) / kTaskSampleRate - clipStartSeconds;
  }

  const double initStart = currentTime();
  // Starts from the start-of-transcript token alone; the prefill below, when enabled, returns
  // inputs extended according to the options.
  state.decoderInputs =
      textDecoder_->prepareDecoderInputs({tokenizer_->specialTokens().startOfTranscriptToken});
  const double initTime = currentTime() - initStart;
  {
    platform::MutexLock lock(timingsMutex_);
    timings_.decodingInit = initTime;
  }
  Logging::debug("Decoder init time: " + std::to_string(initTime));
  if (state.options.usePrefillPrompt) {
    state.decoderInputs = textDecoder_->prefillDecoderInputs(state.decoderInputs, state.options);
  }
  Logging::debug("Prefill prompt: " + promptText(state.decoderInputs->initialPrompt(), *tokenizer_));

  // Clips are clamped to the audio before use, so no window starts past it.
  const auto clips = state.options.prepareSeekClips(contentFrames);
  std::ostringstream clipText;
  for (const auto& [start, end] : clips) clipText << "(" << start << ", " << end << ")";
  Logging::debug("Decoding seek clips: [" + clipText.str() + "]");
  std::int64_t total = 0;
  // A clip whose end precedes its start adds nothing, rather than lowering the total. Units are
  // samples: clips (0, 480000) and (800000, 960000) total 640000.
  for (const auto& [start, end] : clips) total += std::max<std::int64_t>(end - start, 0);
  progress_->setTotalUnitCount(total);
  const double loopStart = currentTime();

  for (const auto& [clipStart, clipEnd] : clips) {
    // Taken once per clip, since decodeWindow reports its position within the clip on top of this
    // base. Reading it again for every window would count earlier windows twice.
    const std::int64_t progressBase = progress_->completedUnitCount();
    const std::int64_t windowSamples =
        featureExtractor_->windowSamples().value_or(Constants::defaultWindowSamples);
    // A negative margin would start windows at or past the clip's end, where no samples are.
    const std::int64_t endMargin =
        std::max<std::int64_t>(samplesOf(state.options.windowClipTime).value_or(0), 0);
    state.seek = clipStart;
    // With a margin of 1 s (16000 samples) and a clip ending at 480000, no window starts at 464000
    // or later. A windowClipTime that gives no finite sample count means no margin.
    while (state.seek < clipEnd - endMargin)
      decodeWindow(state, clipStart, clipEnd, progressBase, windowSamples);
  }

  // The margin can leave the end of a clip undecoded and windows without segments report no
  // progress, so the count is brought up to the total here.
  progress_->setCompletedUnitCount(progress_->totalUnitCount());
  TranscriptionTimings finished;
  {
    platform::MutexLock lock(timingsMutex_);
    const double now = currentTime();
    timings_.decodingLoop = now - loopStart;
    timings_.fullPipeline = now - timings_.pipelineStart;
    // Copied under the same lock as the final durations, then used after release, so an overridden
    // finalizeTranscriptionResult can call timings().
    finished = timings_;
  }
  return finalizeTranscriptionResult(state.tokens, std::move(state.segments), state.detectedLanguage,
                                     finished);
}

// Decodes the window at state.seek and moves the seek on. State is changed in place: if a stage
// throws, the seek stays where it was and the exception ends the run.
void TranscribeTask::decodeWindow(RunState& state, std::int64_t clipStart, std::int64_t clipEnd,
                                  std::int64_t progressBase, std::int64_t windowSamples) {
  const auto contentFrames = static_cast<std::int64_t>(state.audio.size());
  const std::int64_t seek = state.seek;
  // The real samples in this window, limited by clip, audio and window length. With a seek of
  // 448000, a clip end of 480000 and windows of 480000, it is 32000, or 2 s.
  const std::int64_t segmentSize = std::min({clipEnd - seek, contentFrames - seek, windowSamples});
  const float seekSeconds = static_cast<float>(seek) / kTaskSampleRate;
  const float endSeconds = static_cast<float>(seek + segmentSize) / kTaskSampleRate;
  Logging::debug("Decoding Seek: " + std::to_string(seek) + " (" + twoDecimals(seekSeconds) + "s)");
  Logging::debug("Decoding Window Size: " + std::to_string(segmentSize) + " (" +
                 twoDecimals(endSeconds - seekSeconds) + "s)");

  const double audioStart = currentTime();
  // The subspan needs a seek no greater than the audio size, which the clamped clips provide. A
  // negative length would turn into a huge size_t, hence the floor at zero.
  const auto window = state.audio.subspan(static_cast<std::size_t>(seek),
                                          static_cast<std::size_t>(std::max<std::int64_t>(segmentSize, 0)));
  // Asks for windowSamples samples whatever the real length; segmentSize goes on carrying the real
  // length to the steps that place segments in time.
  const auto audioSamples = audioProcessor_->padOrTrim(window, 0, windowSamples);
  if (!audioSamples) throw WhisperError::transcriptionFailed("Audio samples are nil");
  windowPreprocess(*audioSamples, seek, segmentSize);
  countStage(&TranscriptionTimings::audioProcessing, &TranscriptionTimings::totalAudioProcessingRuns,
             audioStart);
  checkCancellation(state.stop);

  const double melStart = currentTime();
  const auto mel = featureExtractor_->logMelSpectrogram(*audioSamples, state.stop);
  if (!mel) throw WhisperError::transcriptionFailed("Mel output is nil");
  // Counted only after the null check, so a failed extraction adds neither time nor a run.
  countStage(&TranscriptionTimings::logmels, &TranscriptionTimings::totalLogmelRuns, melStart);
  checkCancellation(state.stop);

  const double encoderStart = currentTime();
  const auto encoderOutput = audioEncoder_->encodeFeatures(*mel, state.stop);
  if (!encoderOutput) throw WhisperError::transcriptionFailed("Encoder output is nil");
  countStage(&TranscriptionTimings::encoding, &TranscriptionTimings::totalEncodingRuns, encoderStart);
  std::int64_t windowId = 0;
  {
    platform::MutexLock lock(timingsMutex_);
    windowId = static_cast<std::int64_t>(timings_.totalDecodingWindows - timings_.totalDecodingFallbacks);
  }
  Logging::info("Decoding " + twoDecimals(seekSeconds) + "s - " + twoDecimals(endSeconds) + "s");
  checkCancellation(state.stop);

  const TranscriptionCallback* userCallback = state.callback;
  // Stamps a copy of each progress report with this window's id, then hands the user's answer back
  // to the decoder unchanged. An empty user callback yields no answer at all.
  const TranscriptionCallback wrapper = [userCallback, windowId](const TranscriptionProgress& progress) {
    if (!userCallback || !*userCallback) return std::optional<bool>();
    TranscriptionProgress copy = progress;
    copy.windowId = windowId;
    return (*userCallback)(copy);
  };
  // Inputs and language are passed by reference: inputs replaced or a language found during this
  // decode are what the next window starts with.
  const DecodingResult result = decodeWithFallback(*encoderOutput, state.options, state.decoderInputs,
                                                   state.detectedLanguage, wrapper, state.stop);

  const double windowingStart = currentTime();
  const SpecialTokens& special = tokenizer_->specialTokens();
  // The number of segments collected so far is passed along, as the seeker sees just this window.
  // It may return no segments, which skips the reporting below but still moves the seek.
  auto [proposedSeek, segments] = segmentSeeker_->findSeekPointAndSegments(
      result, state.options, static_cast<std::int64_t>(state.segments.size()), seek, segmentSize,
      kTaskSampleRate, special.timeTokenBegin, special.specialTokenBegin, *tokenizer_);
  // A proposal behind the current seek is ignored, so audio is not gone over again.
  std::int64_t nextSeek = std::max(seek, proposedSeek);

  // Alignment weights come from the decoder's cache; without them the segments stay as the seeker
  // cut them, even if word timings were requested.
  if (state.options.wordTimestamps && result.cache && result.cache->alignmentWeights) {
    const double wordsStart = currentTime();
    segments = segmentSeeker_->addWordTimestamps(
        segments.value_or(std::vector<TranscriptionSegment>{}), *result.cache->alignmentWeights, *tokenizer_,
        seek, segmentSize, Constants::defaultPrependPunctuations(), Constants::defaultAppendPunctuations(),
        static_cast<float>(static_cast<double>(seek) / kTaskSampleRate), state.options, timings());
    {
      platform::MutexLock lock(timingsMutex_);
      timings_.decodingWordTimestamps += currentTime() - wordsStart;
      timings_.totalTimestampAlignmentRuns += 1;
    }
    if (segments) {
      // Written as a negated comparison so that a NaN start or end is dropped as well as an empty
      // or reversed segment.
      std::erase_if(*segments,
                    [](const TranscriptionSegment& segment) { return !(segment.start < segment.end); });
      if (!segments->empty()) {
        // The last remaining segment can push the seek forward but not back. An end of 12.5 s
        // becomes sample 200000, compared directly with the seek because both count from the start
        // of the audio.
        if (const auto end = samplesOf(segments->back().end)) nextSeek = std::max(nextSeek, *end);
      }
      if (state.options.verbose) {
        Logging::debug("Word timestamps:");
        for (const auto& segment : *segments) {
          for (const auto& word : segment.words.value_or(std::vector<WordTiming>{})) {
            char line[64];
            std::snprintf(line, sizeof line, "[%.3g -> %.3g] prob: ", static_cast<double>(word.start),
                          static_cast<double>(word.end));
            Logging::debug(line + std::to_string(word.probability) + ", word: " + word.word);
          }
        }
      }
    }
  }
  // Applied after the word timings so that it limits their advance too. The guard below comes
  // last, as a cap of zero or less would otherwise stop the loop from moving.
  if (state.options.maxWindowSeek) nextSeek = std::min(nextSeek, seek + *state.options.maxWindowSeek);
  // The seek always advances: a window that moved nothing would be decoded again forever.
  if (nextSeek <= seek) nextSeek = seek + std::max<std::int64_t>(segmentSize, 1);

  if (segments) {
    // The hook takes ownership of the segments and what it returns is what gets reported and
    // stored, so a derived task can drop or change them here.
    auto processed = windowPostProcess(seek, segmentSize, std::move(*segments));
    if (state.options.verbose) {
      Logging::debug("Segments for window:");
      for (const auto& line : TranscriptionUtilities::formatSegments(processed, true)) Logging::debug(line);
    }
    // Runs on the decoding thread with no lock held, before the segments are moved into the state;
    // a slow callback delays the next window.
    if (const auto discovered = segmentDiscoveryCallback()) discovered(processed);
    for (auto& segment : processed) {
      // Tokens are copied before the segment is moved on the next line, which would leave its
      // token list unusable.
      state.tokens.insert(state.tokens.end(), segment.tokens.begin(), segment.tokens.end());
      state.segments.push_back(std::move(segment));
    }
    {
      platform::MutexLock lock(timingsMutex_);
      timings_.decodingWindowing += currentTime() - windowingStart;
      timings_.totalDecodingWindows += 1;
    }
    // Clamped to the clip's end because the seek may overshoot it. With a base of 480000, a clip
    // from 800000 and a next seek of 880000, the count becomes 560000.
    progress_->setCompletedUnitCount(progressBase + std::min(nextSeek, clipEnd) - clipStart);
  }
  // Every window leaves the inputs rewound, silent ones too, so that the next window never
  // starts from the positions and masks this one left.
  state.decoderInputs->reset(Constants::maxTokenContext);
  state.seek = nextSeek;
}

// Builds the text from the tokens, not from the segments' own text, so a change made by
// windowPostProcess shows up here only if it changed the tokens.
std::shared_ptr<TranscriptionResult> TranscribeTask::finalizeTranscriptionResult(
    const std::vector<std::int64_t>& tokens, std::vector<TranscriptionSegment> segments,
    const std::optional<std::string>& language, const TranscriptionTimings& timings) {
  std::vector<std::int64_t> textTokens;
  const std::int64_t bound = tokenizer_->specialTokens().specialTokenBegin;
  // Keeps text tokens alone; everything from the first special token id upwards is dropped.
  std::copy_if(tokens.begin(), tokens.end(), std::back_inserter(textTokens),
               [bound](std::int64_t token) { return token < bound; });
  // Decoding all tokens in one call keeps a character whole when its bytes are spread over
  // neighbouring tokens.
  std::string text = tokenizer_->decode(textTokens);
  const auto first = text.find_first_not_of(" \t");
  // Trims spaces and tabs but not line breaks. Text of blanks alone, or none, gives an empty
  // string; for two spaces, "hi" and a space, first is 2, the last index 3 and the length 3 - 2 +
  // 1 = 2.
  text = first == std::string::npos ? std::string()
                                    : text.substr(first, text.find_last_not_of(" \t") - first + 1);
  return std::make_shared<TranscriptionResult>(std::move(text), std::move(segments),
                                               language.value_or(Constants::defaultLanguageCode), timings);
}

}  // namespace susurra
