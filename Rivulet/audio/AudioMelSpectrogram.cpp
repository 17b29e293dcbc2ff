/*
 * Computes log-mel energies frame by frame: windowed samples go into frame_, computePowerSpectrum
 * turns them into powerSpec_, and each band's weighted sum passes through logEnergy. The
 * constructor checks the settings and builds the window, filterbank and transform once; later
 * calls only overwrite the scratch vectors. The two flat variants share computeFlatLayout, which
 * applies pre-emphasis and padding and uses the trimmed bands_. compute() takes the samples as
 * they are and sums over the full filterbank rows.
 */
#include "Rivulet/audio/AudioMelSpectrogram.hpp"

#include <kissfft/kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace rivulet {
namespace {

// The Slaney scale with its constants rounded to 32-bit float, thresholds included.
constexpr float kLinearHzPerMel = 66.666664f;  // 200 / 3
constexpr float kBreakMel = 15.000001f;        // 1000 Hz on the mel scale
constexpr float kLogStep = 0.068751775f;       // ln(6.4) / 27

// Linear below 1000 Hz and logarithmic from there on: 500 Hz gives 7.5 mel, and 6400 Hz gives 15 +
// 27 = 42.
float hzToMel(float hz) {
  return hz >= 1000.0f ? kBreakMel + std::log(hz / 1000.0f) / kLogStep : hz / kLinearHzPerMel;
}
// The inverse of hzToMel; both must share the same constants and break point, or band edges near
// 1000 Hz would shift.
float melToHz(float mel) {
  return mel >= kBreakMel ? 1000.0f * std::exp((mel - kBreakMel) * kLogStep) : mel * kLinearHzPerMel;
}

// A symmetric window ends on zero, while a periodic one stops a step earlier. For length 4 the
// symmetric form is 0, 0.75, 0.75, 0 and the periodic form 0, 0.5, 1, 0.5.
std::vector<float> hannWindow(int length, bool periodic) {
  std::vector<float> window(static_cast<std::size_t>(length));
  const int denominator = periodic ? length : length - 1;
  if (denominator == 0) {  // a symmetric window of one sample: pass it through
    window[0] = 1.0f;
    return window;
  }
  for (int i = 0; i < length; ++i) {
    window[i] =
        0.5f * (1.0f - std::cos(6.2831855f * static_cast<float>(i) / static_cast<float>(denominator)));
  }
  return window;
}

// Places nMels + 2 points evenly on the mel scale; band b rises from point b to b + 1 and falls to
// b + 2, so neighbouring bands overlap.
std::vector<std::vector<float>> slaneyFilterbank(int nFFT, int nMels, int sampleRate, float fMin,
                                                 float fMax) {
  const int bins = nFFT / 2 + 1;
  const float melMin = hzToMel(fMin);
  const float melMax = hzToMel(fMax);
  std::vector<float> points(static_cast<std::size_t>(nMels + 2));
  for (int i = 0; i < nMels + 2; ++i) {
    points[i] = melToHz(melMin + (melMax - melMin) * static_cast<float>(i) / static_cast<float>(nMels + 1));
  }
  std::vector<std::vector<float>> filterbank(static_cast<std::size_t>(nMels), std::vector<float>(bins, 0.0f));
  for (int b = 0; b < nMels; ++b) {
    const float left = points[b];
    const float centre = points[b + 1];
    const float right = points[b + 2];
    // Gives every triangle an area of 1 over Hz, so wide high bands do not outweigh narrow low
    // ones: edges at 100 and 200 Hz give a peak of 0.02.
    const float scale = 2.0f / (right - left);
    for (int k = 0; k < bins; ++k) {
      const float f = static_cast<float>(sampleRate) * static_cast<float>(k) / static_cast<float>(nFFT);
      // The centre itself belongs to the falling side, where its weight is the full peak. A band
      // too narrow to contain a bin keeps a row of zeros.
      if (f >= left && f < centre) {
        filterbank[b][k] = scale * (f - left) / (centre - left);
      } else if (f >= centre && f <= right) {
        filterbank[b][k] = scale * (right - f) / (right - centre);
      }
    }
  }
  return filterbank;
}

void require(bool condition, const std::string& what) {
  if (!condition) throw AudioMelSpectrogramError("Invalid mel spectrogram settings: " + what);
}

}  // namespace

struct AudioMelSpectrogram::Transform {
  kiss_fftr_cfg config = nullptr;
  std::vector<kiss_fft_cpx> spectrum;
  // The config is null if its allocation failed: the AudioMelSpectrogram constructor then throws,
  // and this destructor still runs.
  ~Transform() {
    if (config) kiss_fftr_free(config);
  }
};

AudioMelSpectrogram::AudioMelSpectrogram(const Settings& settings) : settings_(settings) {
  // At least 1, because computeFlatLayout divides by it.
  settings_.padTo = std::max(settings_.padTo, 1);
  require(settings_.sampleRate >= 1, "sample rate below 1");
  require(settings_.nMels >= 1, "no mel bands");
  require(settings_.hopLength >= 1, "hop below 1");
  // The real-input transform of kissfft works only on even lengths.
  require(settings_.nFFT >= 2 && settings_.nFFT % 2 == 0, "the transform length must be even");
  require(settings_.winLength >= 1 && settings_.winLength <= settings_.nFFT,
          "window longer than the transform");

  hannWindow_ = hannWindow(settings_.winLength, settings_.windowPeriodic);
  melFilterbank_ = slaneyFilterbank(settings_.nFFT, settings_.nMels, settings_.sampleRate, 0.0f,
                                    static_cast<float>(settings_.sampleRate) * 0.5f);
  // Each triangle covers a few bins; keeping only those turns the projection onto the
  // bands into a handful of short dot products per frame.
  for (const auto& filter : melFilterbank_) {
    const auto first = std::find_if(filter.begin(), filter.end(), [](float w) { return w != 0.0f; });
    // base() of the reverse iterator points one past the last non-zero weight. The row 0, 0, 0.1,
    // 0.2, 0 gives firstBin 2 and two weights; an all-zero row gives first > last and an empty
    // band, whose energy is 0.
    const auto last = std::find_if(filter.rbegin(), filter.rend(), [](float w) { return w != 0.0f; }).base();
    Band band;
    if (first < last) {
      band.firstBin = static_cast<int>(first - filter.begin());
      band.weights.assign(first, last);
    }
    bands_.push_back(std::move(band));
  }

  transform_ = std::make_unique<Transform>();
  transform_->config = kiss_fftr_alloc(settings_.nFFT, 0, nullptr, nullptr);
  if (!transform_->config) {
    throw AudioMelSpectrogramError("The Fourier transform of length " + std::to_string(settings_.nFFT) +
                                   " cannot be set up");
  }
  // Real input of nFFT samples has nFFT / 2 + 1 distinct bins, 257 for 512.
  transform_->spectrum.resize(static_cast<std::size_t>(settings_.nFFT / 2 + 1));
  frame_.assign(static_cast<std::size_t>(settings_.nFFT), 0.0f);
  powerSpec_.assign(static_cast<std::size_t>(settings_.nFFT / 2 + 1), 0.0f);
}

AudioMelSpectrogram::~AudioMelSpectrogram() = default;

// Centred input is counted by the window length and pre-padded input by the transform length. With
// the default settings, 16000 samples give (16000 + 512 - 400) / 160 + 1 = 101 frames centred and
// (16000 - 512) / 160 + 1 = 97 pre-padded.
int AudioMelSpectrogram::frameCount(std::size_t sampleCount, PaddingMode paddingMode) const {
  const auto n = static_cast<long long>(sampleCount);
  if (paddingMode == PaddingMode::center) {
    return static_cast<int>((n + 2 * (settings_.nFFT / 2) - settings_.winLength) / settings_.hopLength + 1);
  }
  return static_cast<int>(std::max(0LL, (n - settings_.nFFT) / settings_.hopLength + 1));
}

AudioMelSpectrogram::FlatResult AudioMelSpectrogram::computeFlat(std::span<const float> audio,
                                                                 float lastAudioSample) {
  return computeFlatLayout(audio, lastAudioSample, PaddingMode::center, std::nullopt, false);
}

AudioMelSpectrogram::FlatResult AudioMelSpectrogram::computeFlatTransposed(
    std::span<const float> audio, float lastAudioSample, PaddingMode paddingMode,
    std::optional<int> expectedFrameCount) {
  return computeFlatLayout(audio, lastAudioSample, paddingMode, expectedFrameCount, true);
}

// Squared magnitudes, neither scaled nor square-rooted. The whole of frame_ is transformed, so
// callers must clear whatever an earlier frame left there.
void AudioMelSpectrogram::computePowerSpectrum() {
  kiss_fftr(transform_->config, frame_.data(), transform_->spectrum.data());
  for (std::size_t k = 0; k < powerSpec_.size(); ++k) {
    const kiss_fft_cpx& bin = transform_->spectrum[k];
    powerSpec_[k] = bin.r * bin.r + bin.i * bin.i;
  }
}

// The additive floor shifts every energy slightly, while the clamped one changes only those at or
// below it. Both keep the logarithm finite for silence: with the default floor, energy 0 gives
// about -16.6.
float AudioMelSpectrogram::logEnergy(float energy) const {
  if (settings_.logFloorMode == LogFloorMode::additive) return std::log(energy + settings_.logFloor);
  return std::log(energy <= settings_.logFloor ? settings_.logFloor : energy);
}

AudioMelSpectrogram::FlatResult AudioMelSpectrogram::computeFlatLayout(std::span<const float> audio,
                                                                       float lastAudioSample,
                                                                       PaddingMode paddingMode,
                                                                       std::optional<int> expectedFrameCount,
                                                                       bool frameMajor) {
  const int nMels = settings_.nMels;
  const int frames = expectedFrameCount.value_or(frameCount(audio.size(), paddingMode));
  // Also guards the read of audio[0] below.
  if (frames < 1 || audio.empty()) return {std::vector<float>(static_cast<std::size_t>(nMels), 0.0f), 0, 1};
  // Rounds up to a multiple of padTo: 101 frames with padTo 16 become 112. The 11 extra frames
  // keep the 0 that mel is filled with, not the log floor.
  const int padded = (frames + settings_.padTo - 1) / settings_.padTo * settings_.padTo;

  // The pre-emphasized signal with its zero margins.
  const std::size_t side =
      paddingMode == PaddingMode::center ? static_cast<std::size_t>(settings_.nFFT / 2) : 0;
  signal_.assign(audio.size() + 2 * side, 0.0f);
  const float preemph = settings_.preemph;
  // Uses the sample before this chunk, so a stream cut into chunks is filtered as if it were
  // continuous.
  signal_[side] = audio[0] - preemph * lastAudioSample;
  for (std::size_t k = 1; k < audio.size(); ++k) signal_[side + k] = audio[k] - preemph * audio[k - 1];

  std::vector<float> mel(static_cast<std::size_t>(nMels) * static_cast<std::size_t>(padded), 0.0f);
  const int winLength = settings_.winLength;
  // Centres the window in the transform: (512 - 400) / 2 = 56 zeros on each side.
  const int offset = (settings_.nFFT - winLength) / 2;
  const auto signalLength = static_cast<long long>(signal_.size());
  std::fill(frame_.begin(), frame_.end(), 0.0f);  // the margins around the window stay zero
  for (int i = 0; i < frames; ++i) {
    const long long start = static_cast<long long>(i) * settings_.hopLength + offset;
    // A window can run past the signal, since frameCount leaves out the offset and an expected
    // count may be larger. For 16048 centred samples, frame 101 starts at 16216 of 16560 and finds
    // 344 samples; a start beyond the end gives 0.
    const long long available = std::clamp<long long>(signalLength - start, 0, winLength);
    float* window = frame_.data() + offset;
    for (long long j = 0; j < available; ++j) window[j] = signal_[start + j] * hannWindow_[j];
    // Clears what the previous frame left in the rest of the window.
    std::fill(window + available, window + winLength, 0.0f);
    computePowerSpectrum();
    for (int b = 0; b < nMels; ++b) {
      const Band& band = bands_[b];
      const float* power = powerSpec_.data() + band.firstBin;
      float energy = 0;
      for (std::size_t k = 0; k < band.weights.size(); ++k) energy += band.weights[k] * power[k];
      // Band-major rows are padded frames long, so the stride is padded and not frames.
      const std::size_t at =
          frameMajor ? static_cast<std::size_t>(i) * nMels + b : static_cast<std::size_t>(b) * padded + i;
      mel[at] = logEnergy(energy);
    }
  }
  return {std::move(mel), frames, padded};
}

AudioMelSpectrogram::NestedResult AudioMelSpectrogram::compute(std::span<const float> audio) {
  const auto n = static_cast<long long>(audio.size());
  // Division truncates toward zero: 300 samples with a 400-sample window and a hop of 160 still
  // give one frame, its tail zero, while empty input gives none.
  const int frames = static_cast<int>((n - settings_.winLength) / settings_.hopLength + 1);
  if (frames < 1) return {};
  NestedResult result;
  result.melLength = frames;
  auto& rows = result.mel.emplace_back(static_cast<std::size_t>(settings_.nMels), std::vector<float>(frames));
  for (int i = 0; i < frames; ++i) {
    std::fill(frame_.begin(), frame_.end(), 0.0f);
    const long long start = static_cast<long long>(i) * settings_.hopLength;
    for (long long j = 0; j < settings_.winLength && start + j < n; ++j)
      frame_[j] = audio[start + j] * hannWindow_[j];
    computePowerSpectrum();
    for (int b = 0; b < settings_.nMels; ++b) {
      float energy = 0;
      for (std::size_t k = 0; k < powerSpec_.size(); ++k) energy += melFilterbank_[b][k] * powerSpec_[k];
      rows[b][i] = logEnergy(energy);
    }
  }
  return result;
}

}  // namespace rivulet
