/*
 * Turns samples into normalised log-mel rows of a fixed length. The constructor checks the
 * configuration and prepares what does not depend on the audio: the padded window, the filter bank
 * with its non-zero ranges, and the FFT plan. compute then runs pre-emphasis, padding, framing,
 * transform, projection and logarithm, and normalises each row over its valid frames.
 * padOrTruncate comes last and fits the rows to the length a model expects.
 */
#include "Rivulet/asr/cohere/CohereMelSpectrogram.hpp"

#include <kissfft/kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "Rivulet/asr/cohere/CohereAsrConfig.hpp"
#include "Rivulet/asr/cohere/CohereAsrError.hpp"

namespace rivulet {
namespace {

constexpr float kLinearHzPerMel = 66.666664f;  // 200 / 3
constexpr float kBreakMel = 15.0f;             // 1000 Hz
constexpr float kLogStep = 0.068751775f;       // ln(6.4) / 27

// Linear below 1000 Hz and logarithmic above, meeting at mel 15. For example, 6400 Hz is 15 +
// ln(6.4) / kLogStep = 42. melToHz must stay the exact inverse, because the filter edges are
// spaced in mel and converted back.
float hzToMel(float hz) {
  return hz < 1000.0f ? hz / kLinearHzPerMel : kBreakMel + std::log(hz / 1000.0f) / kLogStep;
}
float melToHz(float mel) {
  return mel < kBreakMel ? mel * kLinearHzPerMel : 1000.0f * std::exp((mel - kBreakMel) * kLogStep);
}

void require(bool condition, const std::string& what) {
  if (!condition) throw CohereAsrError::invalidInput(what);
}

}  // namespace

// The real transform of the configured size; kissfft's output is the plain DFT.
struct CohereMelSpectrogram::Transform {
  kiss_fftr_cfg config = nullptr;
  ~Transform() {
    if (config) kiss_fftr_free(config);
  }
};

CohereMelSpectrogram::Config CohereMelSpectrogram::encoderConfig() {
  using namespace CohereAsrConfig;
  // Designated initialisers must follow the order in which Config declares its fields. The
  // 400-sample window is 25 ms at 16 kHz.
  return {.sampleRate = sampleRate,
          .winLength = 400,
          .hopLength = MelSpec::hopLength,
          .nMels = MelSpec::nMels,
          .fMin = MelSpec::fMin,
          .fMax = MelSpec::fMax,
          .preemph = MelSpec::preemphasis,
          .magPower = 2.0f,
          .logZeroGuard = 5.9604645e-08f,
          .cmvnEpsilon = 1e-5f};
}

CohereMelSpectrogram::CohereMelSpectrogram(const Config& config) : config_(config) {
  require(config.sampleRate > 0, "Mel sample rate must be positive");
  require(config.hopLength > 0, "Mel hop length must be positive");
  require(config.nMels > 0, "Mel bin count must be positive");
  // The lower bound keeps winLength - 1 from being 0 in the window formula and makes the transform
  // size even, as kiss_fftr needs. The upper bound keeps the doubling of nFFT_ within int.
  require(config.winLength >= 2 && config.winLength <= (1 << 24), "Mel window must hold 2 to 2^24 samples");
  while (nFFT_ < config.winLength) nFFT_ *= 2;

  std::vector<float> window(static_cast<std::size_t>(config.winLength));
  for (int i = 0; i < config.winLength; ++i) {
    window[i] =
        0.5f *
        (1.0f - std::cos(6.2831855f * static_cast<float>(i) / static_cast<float>(config.winLength - 1)));
  }
  paddedWindow_.assign(static_cast<std::size_t>(nFFT_), 0.0f);
  // Centres the window in the transform: 400 samples in 512 leave 56 zeros on each side.
  std::copy(window.begin(), window.end(), paddedWindow_.begin() + (nFFT_ - config.winLength) / 2);

  melFilter_ = slaneyFilterBank(config.sampleRate, nFFT_, config.nMels, config.fMin, config.fMax);
  for (const auto& filter : melFilter_) {
    const auto weighted = [](float weight) { return weight != 0.0f; };
    const auto first = std::find_if(filter.begin(), filter.end(), weighted);
    // base() of the reverse search is one past the last weight. For a filter without weights it is
    // the row's start while first is its end, so the max below makes the range empty.
    const auto last = std::find_if(filter.rbegin(), filter.rend(), weighted).base();
    filterBins_.emplace_back(static_cast<int>(first - filter.begin()),
                             static_cast<int>(std::max(first, last) - filter.begin()));
  }
  transform_ = std::make_unique<Transform>();
  transform_->config = kiss_fftr_alloc(nFFT_, 0, nullptr, nullptr);
  // If this throws, the members built so far are still destroyed, and Transform skips freeing a
  // null plan.
  if (!transform_->config)
    throw CohereAsrError::invalidInput("FFT setup failed for n=" + std::to_string(nFFT_));
}

// Defined here, where Transform is complete; unique_ptr cannot delete the type that the header
// merely declares.
CohereMelSpectrogram::~CohereMelSpectrogram() = default;

std::vector<std::vector<float>> CohereMelSpectrogram::slaneyFilterBank(int sampleRate, int nFFT, int nMels,
                                                                       float fMin, float fMax) {
  const int bins = nFFT / 2 + 1;
  const float melMin = hzToMel(fMin);
  const float melMax = hzToMel(fMax);
  // Neighbouring filters share edges: filter j rises from point j to j + 1 and falls to j + 2, so
  // nMels filters need nMels + 2 points.
  std::vector<float> points(static_cast<std::size_t>(nMels + 2));
  for (int i = 0; i < nMels + 2; ++i)
    points[i] = melToHz(melMin + static_cast<float>(i) * (melMax - melMin) / static_cast<float>(nMels + 1));

  std::vector<std::vector<float>> filter(static_cast<std::size_t>(nMels), std::vector<float>(bins, 0.0f));
  for (int j = 0; j < nMels; ++j) {
    const float left = points[j], centre = points[j + 1], right = points[j + 2];
    // Dividing by the width gives wide and narrow triangles the same area. The fallback and the
    // 1e-10 floors below avoid division by zero when edges coincide.
    const float area = right - left > 1e-10f ? 2.0f / (right - left) : 2e10f;
    for (int k = 0; k < bins; ++k) {
      const float f = static_cast<float>(sampleRate) * static_cast<float>(k) / static_cast<float>(nFFT);
      if (f < left || f > right) continue;
      const float weight = f <= centre ? (f - left) / std::max(centre - left, 1e-10f)
                                       : (right - f) / std::max(right - centre, 1e-10f);
      filter[j][k] = weight * area;
    }
  }
  return filter;
}

int CohereMelSpectrogram::validFrameCount(long long samples) const {
  return static_cast<int>(std::max(samples, 0LL) / config_.hopLength);
}

CohereMelSpectrogram::Output CohereMelSpectrogram::compute(const std::vector<float>& audio) const {
  const std::size_t count = audio.size();
  std::vector<float> signal(audio);
  // The size check also protects count - 1, which would wrap around for empty audio. The first
  // sample has no predecessor and stays as it is.
  if (config_.preemph != 0.0f && count >= 2) {
    for (std::size_t i = count - 1; i >= 1; --i) signal[i] = audio[i] - config_.preemph * audio[i - 1];
  }
  const std::size_t pad = static_cast<std::size_t>(nFFT_ / 2);
  std::vector<float> padded(count + 2 * pad, 0.0f);
  std::copy(signal.begin(), signal.end(), padded.begin() + static_cast<std::ptrdiff_t>(pad));
  // The padding adds exactly nFFT_ samples in total, so this equals count / hop + 1: 16000 samples
  // give 101 frames, and empty audio still gives one. Frame t is centred on sample t * hop.
  const int numFrames = static_cast<int>((padded.size() - static_cast<std::size_t>(nFFT_)) /
                                         static_cast<std::size_t>(config_.hopLength)) +
                        1;
  const int bins = nFFT_ / 2 + 1;

  Output output;
  output.mel.assign(static_cast<std::size_t>(config_.nMels), std::vector<float>(numFrames, 0.0f));
  std::vector<float> frame(static_cast<std::size_t>(nFFT_));
  std::vector<kiss_fft_cpx> spectrum(static_cast<std::size_t>(bins));
  std::vector<float> magnitude(static_cast<std::size_t>(bins));
  for (int t = 0; t < numFrames; ++t) {
    const float* start = padded.data() + static_cast<std::size_t>(t) * config_.hopLength;
    for (int i = 0; i < nFFT_; ++i) frame[i] = start[i] * paddedWindow_[i];
    kiss_fftr(transform_->config, frame.data(), spectrum.data());
    if (config_.magPower == 2.0f) {  // the usual power spectrum, without the root and the power
      for (int k = 0; k < bins; ++k)
        magnitude[k] = spectrum[k].r * spectrum[k].r + spectrum[k].i * spectrum[k].i;
    } else {
      for (int k = 0; k < bins; ++k)
        magnitude[k] = std::pow(std::hypot(spectrum[k].r, spectrum[k].i), config_.magPower);
    }
    for (int j = 0; j < config_.nMels; ++j) {
      float energy = 0.0f;
      const auto [first, last] = filterBins_[j];
      for (int k = first; k < last; ++k) energy += melFilter_[j][k] * magnitude[k];
      // The guard keeps the logarithm finite for silence; with 2^-24 the floor is about -16.6.
      output.mel[j][t] = std::log(config_.logZeroGuard + energy);
    }
  }

  const int valid = validFrameCount(static_cast<long long>(count));
  output.validFrames = valid;
  // The variance divides by valid - 1, so a single valid frame keeps its plain log values.
  if (valid > 1) {
    for (auto& row : output.mel) {
      float sum = 0.0f;
      for (int t = 0; t < valid; ++t) sum += row[t];
      const float mean = sum / static_cast<float>(valid);
      float squares = 0.0f;
      for (int t = 0; t < valid; ++t) squares += (row[t] - mean) * (row[t] - mean);
      float deviation = std::sqrt(squares / static_cast<float>(valid - 1));
      if (!std::isfinite(deviation)) deviation = 0.0f;
      // For a constant row the deviation is 0, and the epsilon alone keeps the divisor positive.
      const float denominator = config_.cmvnEpsilon + deviation;
      for (int t = 0; t < valid; ++t) row[t] = (row[t] - mean) / denominator;
    }
  }
  // The frames past the valid count were computed from the signal's tail and padding, and were
  // left out of the statistics. Clearing them makes them look like the zeros padOrTruncate
  // appends.
  for (auto& row : output.mel) std::fill(row.begin() + std::min(valid, numFrames), row.end(), 0.0f);
  return output;
}

std::pair<std::vector<std::vector<float>>, int> CohereMelSpectrogram::padOrTruncate(
    std::vector<std::vector<float>> mel, int validFrames, int fixedFrames) {
  require(fixedFrames >= 0, "Fixed frame count must not be negative");
  if (mel.empty()) return {std::move(mel), 0};
  const std::size_t fixed = static_cast<std::size_t>(fixedFrames);
  const std::size_t length = mel.front().size();
  if (fixed < length) {
    for (auto& row : mel)
      if (row.size() > fixed) row.resize(fixed);
  } else if (fixed > length) {
    // Every row grows by the same amount, taken from the first row, so the rows are expected to be
    // equally long.
    for (auto& row : mel) row.insert(row.end(), fixed - length, 0.0f);
  }
  return {std::move(mel), std::min(fixedFrames, validFrames)};
}

}  // namespace rivulet
