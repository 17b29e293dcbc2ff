/*
 * Diarizes a whole recording by running the model on overlapping windows of its mel spectrogram
 * and merging their predictions into one timeline. Each entry point brings the audio to the
 * model's sample rate and ends in processLocked, which expects the mutex to be held and models to
 * be set. Since a window may number its speakers differently from the one before, each later
 * window is first aligned on the frames it shares with the predictions gathered so far. An
 * initialize call must come before processing.
 */
#include "Rivulet/diarization/sortformer/OfflineSortformerDiarizer.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Rivulet/audio/AudioConverter.hpp"
#include "Rivulet/diarization/sortformer/SortformerError.hpp"
#include "Rivulet/diarization/sortformer/SortformerSpeakerStitcher.hpp"
#include "Rivulet/diarization/timeline/DiarizerTimelineError.hpp"

namespace rivulet {
namespace {

using Config = OfflineSortformerConfig;

DiarizerTimelineConfig checkedTimelineConfig(const std::optional<DiarizerTimelineConfig>& given) {
  auto config =
      given.value_or(DiarizerTimelineConfig::defaults(Config::numSpeakers, Config::frameDurationSeconds()));
  // The predictions are laid out with the model's four values per frame.
  if (config.numSpeakers != Config::numSpeakers) {
    throw DiarizerTimelineError::invalidConfiguration("the offline Sortformer diarizer needs " +
                                                      std::to_string(Config::numSpeakers) + " speakers");
  }
  // Built only so that settings its constructor rejects throw here, when the diarizer is created,
  // and not at the first recording.
  DiarizerTimeline validated(config);
  return config;
}

// The publisher's full-context forward first scales the whole recording by
// 1 / (max + 0.001), its largest sample taken signed; its streaming path does not. A
// denominator of zero would make every sample infinite, so that recording stays as it is.
std::vector<float> scaledForFullContext(std::span<const float> samples) {
  // The samples must not be empty, as the maximum is dereferenced; processLocked returns earlier
  // in that case. A largest sample of 0.499 gives a scale of 1 / 0.5 = 2.
  constexpr float kGuard = 0.001f;
  const float scale = 1.0f / (*std::max_element(samples.begin(), samples.end()) + kGuard);
  std::vector<float> scaled(samples.begin(), samples.end());
  if (std::isfinite(scale))
    for (float& sample : scaled) sample *= scale;
  return scaled;
}

}  // namespace

OfflineSortformerDiarizer::OfflineSortformerDiarizer(
    const OfflineSortformerConfig& config, const std::optional<DiarizerTimelineConfig>& timelineConfig)
    : config_(config), timelineConfig_(checkedTimelineConfig(timelineConfig)), melSpectrogram_({}) {}

bool OfflineSortformerDiarizer::isAvailable() const {
  platform::MutexLock lock(mutex_);
  return models_ != nullptr;
}

void OfflineSortformerDiarizer::initialize(const std::filesystem::path& modelPath,
                                           platform::ComputeUnits computeUnits) {
  // Loading finishes before the mutex is taken, so other calls are not held up by it, and a load
  // that throws leaves the current models in place.
  initialize(OfflineSortformerModels::load(config_, modelPath, computeUnits));
}

void OfflineSortformerDiarizer::initializeFromHuggingFace(platform::ComputeUnits computeUnits,
                                                          const ProgressHandler& progressHandler,
                                                          std::stop_token stop) {
  initialize(OfflineSortformerModels::loadFromHuggingFace(config_, std::nullopt, computeUnits,
                                                          progressHandler, std::move(stop)));
}

void OfflineSortformerDiarizer::initialize(std::shared_ptr<OfflineSortformerModels> models) {
  platform::MutexLock lock(mutex_);
  models_ = std::move(models);
}

std::shared_ptr<DiarizerTimeline> OfflineSortformerDiarizer::processComplete(
    std::span<const float> samples, std::optional<double> sourceSampleRate) {
  // Held for the whole run, so recordings are processed one after another and the models cannot be
  // replaced between windows.
  platform::MutexLock lock(mutex_);
  if (!models_) throw SortformerError::notInitialized();
  // No rate means the samples are already at the model's rate.
  if (sourceSampleRate && *sourceSampleRate != static_cast<double>(Config::sampleRate)) {
    const auto resampled = AudioConverter(Config::sampleRate, false).resample(samples, *sourceSampleRate);
    return processLocked(resampled);
  }
  return processLocked(samples);
}

std::shared_ptr<DiarizerTimeline> OfflineSortformerDiarizer::processComplete(
    const std::filesystem::path& audioFile) {
  // The spectrogram and the overlapping windows' predictions span the whole recording, so it
  // is held whole: a file longer than AudioConverter::kMaxFileSeconds is refused
  // (AudioConverterError::fileTooLong) before it is read.
  const auto samples = AudioConverter(Config::sampleRate, false).resampleAudioFile(audioFile);
  // The lock is taken inside this call, after the file has been decoded.
  return processComplete(samples, std::nullopt);
}

std::shared_ptr<DiarizerTimeline> OfflineSortformerDiarizer::processLocked(std::span<const float> samples) {
  if (samples.empty()) return std::make_shared<DiarizerTimeline>(timelineConfig_);
  const auto spectrum = melSpectrogram_.computeFlatTransposed(scaledForFullContext(samples), 0,
                                                              AudioMelSpectrogram::PaddingMode::center);
  // The spectrogram's last frames reach past the end of the audio; the model's publisher
  // counts one frame per whole hop.
  const std::int64_t n = std::min<std::int64_t>(
      spectrum.melLength, static_cast<std::int64_t>(samples.size()) / Config::melStride);
  // Fewer than 160 samples do not fill one hop and give a timeline without predictions.
  if (n < 1) return std::make_shared<DiarizerTimeline>(timelineConfig_);

  constexpr int W = Config::windowOutputFrames;
  constexpr int S = Config::subsamplingFactor;
  constexpr int T = Config::windowMelFrames;
  constexpr int M = Config::numSpeakers;
  constexpr int F = Config::melFeatures;
  // Capped one frame below the window so that the hop is at least one output frame and the loop
  // always advances. A negative setting counts as no overlap.
  const int requested = std::min(W - 1, config_.overlapOutputFrames);
  const int overlap = std::max(requested, 0);
  // In mel frames, and a multiple of S, so each window starts exactly on an output frame. The
  // default overlap of 100 gives 284 * 8 = 2272.
  const std::int64_t hop = static_cast<std::int64_t>(W - overlap) * S;
  // Rounded up, so a partial group of mel frames at the end still gets an output frame: n = 5000
  // gives 625.
  const std::int64_t totalFrames = (n + S - 1) / S;

  std::vector<float> predictions(static_cast<std::size_t>(totalFrames * M), 0.0f);
  // Marks output frames that already hold a prediction, to tell a first value from one that must
  // be averaged.
  std::vector<char> filled(static_cast<std::size_t>(totalFrames), 0);
  std::int64_t v = 0;
  int windows = 0;
  while (true) {
    const std::int64_t remaining = n - v;
    // The last window may be shorter than T. With n = 5000 the second window starts at 2272 and
    // holds 2728 mel frames, which give 341 output frames from 284 up to the end at 625.
    const auto d = static_cast<int>(std::min<std::int64_t>(remaining, T));
    const std::span<const float> slice(spectrum.mel.data() + v * F, static_cast<std::size_t>(d) * F);
    const auto window = models_->runOffline(slice, d);
    const std::int64_t valid = std::min<std::int64_t>((d + S - 1) / S, W);
    const std::int64_t start = v / S;
    // Checked before the window is indexed by frame and speaker below; surplus values are ignored.
    if (static_cast<std::int64_t>(window.size()) < valid * M) {
      throw SortformerError::inferenceFailed("speaker_preds holds " + std::to_string(window.size()) +
                                             " values, fewer than the window's " + std::to_string(valid * M));
    }
    const std::int64_t rows = std::min(valid, totalFrames - start);

    // Identity order for the first window, which defines the speaker slots that later windows are
    // matched to.
    std::vector<int> perm{0, 1, 2, 3};
    if (windows > 0 && requested > 0) {
      // Limited to frames that both the gathered predictions and this window have. The window
      // before was a full one, so it has already filled the overlap frames from start on.
      const auto k = static_cast<int>(std::min<std::int64_t>({totalFrames - start, valid, overlap}));
      if (k > 0) {
        perm = SortformerSpeakerStitcher::alignment(
            std::span<const float>(predictions).subspan(static_cast<std::size_t>(start * M)), window, k, M);
      }
    }
    for (std::int64_t i = 0; i < rows; ++i) {
      const std::int64_t g = start + i;
      const bool first = !filled[static_cast<std::size_t>(g)];
      for (int s = 0; s < M; ++s) {
        // Column s of the window goes to slot perm[s], also past the overlap, so a speaker keeps
        // one slot throughout. With perm {1, 0, 2, 3}, the window's first speaker is written to
        // slot 1.
        float& target = predictions[static_cast<std::size_t>(g * M + perm[static_cast<std::size_t>(s)])];
        const float value = window[static_cast<std::size_t>(i * M + s)];
        // Shared frames take the mean, so 0.8 followed by 0.4 becomes 0.6. If the overlap exceeds
        // half a window, a frame can be averaged more than twice, and later windows then weigh
        // more.
        target = first ? value : (target + value) * 0.5f;
      }
      filled[static_cast<std::size_t>(g)] = 1;
    }
    ++windows;
    // A window shorter than T has reached the end of the spectrogram, so nothing is left to cover.
    if (remaining < T) break;
    v += hop;
    // Without overlap, a full window can end exactly at n; stopping here avoids running an empty
    // one.
    if (v >= n) break;
  }
  logger_.info("Offline diarization: " + std::to_string(windows) + " window(s), " +
               std::to_string(totalFrames) + " frames");
  return std::make_shared<DiarizerTimeline>(predictions, std::vector<float>{}, timelineConfig_, true);
}

}  // namespace rivulet
