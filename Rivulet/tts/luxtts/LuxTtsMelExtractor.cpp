/*
 * Turns samples into rows of log-mel energies. extract() pads the audio by half a frame at both
 * ends, then windows, transforms and mel-weights one frame per hop. The window and filterbank are
 * function-local statics shared by all extractors, while the FFT state belongs to one instance.
 * frameCount() is also what the manager budgets with, so it has to agree with the rows extract()
 * returns.
 */
#include "Rivulet/tts/luxtts/LuxTtsMelExtractor.hpp"

#include <kissfft/kiss_fftr.h>

#include <algorithm>
#include <cmath>

#include "Rivulet/tts/luxtts/LuxTtsConstants.hpp"

namespace rivulet {
namespace {

using namespace LuxTtsConstants;
// A real transform of nFFT samples has this many distinct bins, from 0 Hz up to half the sample
// rate: 513 for 1024.
constexpr int kBins = nFFT / 2 + 1;

// Dividing by nFFT rather than nFFT - 1 makes the window periodic: it is 0 at index 0 and peaks at
// 1 in the middle, index 512 of 1024.
const std::vector<float>& window() {
  static const std::vector<float> values = [] {
    std::vector<float> w(nFFT);
    for (int i = 0; i < nFFT; ++i)
      w[static_cast<std::size_t>(i)] =
          0.5F * (1.0F - std::cos(6.283185F * static_cast<float>(i) / static_cast<float>(nFFT)));
    return w;
  }();
  return values;
}

// nMels rows of kBins weights.
const std::vector<float>& filterbank() {
  static const std::vector<float> weights = [] {
    const auto mel = [](double f) { return 2595.0 * std::log10(1.0 + f / 700.0); };
    const auto hertz = [](double m) { return 700.0 * (std::pow(10.0, m / 2595.0) - 1.0); };
    const double top = mel(melSampleRate / 2.0);
    std::vector<double> points(nMels + 2);
    // Points equally spaced in mel, converted back to hertz. Band m rises from point m to a peak
    // at m + 1 and falls to m + 2, hence two more points than bands.
    for (int i = 0; i < nMels + 2; ++i) points[static_cast<std::size_t>(i)] = hertz(top * i / (nMels + 1));
    std::vector<float> w(static_cast<std::size_t>(nMels * kBins));
    for (int m = 0; m < nMels; ++m) {
      const double lower = points[static_cast<std::size_t>(m)],
                   centre = points[static_cast<std::size_t>(m + 1)],
                   upper = points[static_cast<std::size_t>(m + 2)];
      for (int k = 0; k < kBins; ++k) {
        const double f = (melSampleRate / 2.0) * k / (nFFT / 2);
        // The lower of the two slopes, cut off at 0. At 24 kHz, band 0 spans about 0, 20.4 and
        // 41.3 Hz; bin 1 lies at 23.4 Hz and gets min(1.15, 0.85) = 0.85.
        const double weight =
            std::max(0.0, std::min((f - lower) / (centre - lower), (upper - f) / (upper - centre)));
        w[static_cast<std::size_t>(m * kBins + k)] = static_cast<float>(weight);
      }
    }
    return w;
  }();
  return weights;
}

}  // namespace

// Owns the forward FFT state. Its allocation can fail and leave null, which extract() checks.
// kiss_fftr writes to scratch memory inside this state, so one extractor must not run in two
// threads at once, although extract() is const.
struct LuxTtsMelExtractor::Transform {
  kiss_fftr_cfg config = kiss_fftr_alloc(nFFT, 0, nullptr, nullptr);
  ~Transform() {
    if (config) kiss_fftr_free(config);
  }
};

LuxTtsMelExtractor::LuxTtsMelExtractor() : transform_(new Transform) {}
LuxTtsMelExtractor::~LuxTtsMelExtractor() { delete transform_; }

std::int64_t LuxTtsMelExtractor::frameCount(std::int64_t sampleCount) {
  // Integer division rounds down: 127 samples give 0 frames, 128 to 383 give 1, and 384 give 2.
  return (sampleCount + 128) / hopLength;
}

std::vector<std::vector<float>> LuxTtsMelExtractor::extract(const std::vector<float>& audio) const {
  const auto n = static_cast<std::int64_t>(audio.size());
  // Below 128 samples frameCount() is 0 as well, so the two agree; returning here also keeps the
  // mirroring below from indexing empty audio.
  if (n < 128 || !transform_->config) return {};
  constexpr std::int64_t half = nFFT / 2;
  std::vector<float> padded(static_cast<std::size_t>(n + nFFT));
  for (std::int64_t i = 0; i < n; ++i)
    padded[static_cast<std::size_t>(half + i)] = audio[static_cast<std::size_t>(i)];
  // Mirrors without repeating the edge sample: the slot just before the audio gets audio[1]. If
  // the audio is shorter than the mirror, the index is clamped and the last sample repeats.
  for (std::int64_t k = 0; k < half; ++k)
    padded[static_cast<std::size_t>(k)] = audio[static_cast<std::size_t>(std::min(n - 1, half - k))];
  // The same at the far end, starting from audio[n - 2] and clamped at the first sample.
  for (std::int64_t i = 0; i < half; ++i)
    padded[static_cast<std::size_t>(half + n + i)] =
        audio[static_cast<std::size_t>(std::max<std::int64_t>(n - 2 - i, 0))];

  const std::vector<float>& w = window();
  const std::vector<float>& bank = filterbank();
  std::vector<float> frame(nFFT);
  std::vector<kiss_fft_cpx> spectrum(kBins);
  std::vector<float> magnitude(kBins);
  std::vector<std::vector<float>> rows;
  // frames * 256 is at most n + 128, so the last frame ends by n + 896, inside the n + 1024 padded
  // samples.
  const std::int64_t frames = frameCount(n);
  rows.reserve(static_cast<std::size_t>(frames));
  for (std::int64_t t = 0; t < frames; ++t) {
    for (int i = 0; i < nFFT; ++i)
      frame[static_cast<std::size_t>(i)] =
          padded[static_cast<std::size_t>(t * hopLength + i)] * w[static_cast<std::size_t>(i)];
    kiss_fftr(transform_->config, frame.data(), spectrum.data());
    for (int k = 0; k < kBins; ++k)
      magnitude[static_cast<std::size_t>(k)] =
          std::sqrt(spectrum[static_cast<std::size_t>(k)].r * spectrum[static_cast<std::size_t>(k)].r +
                    spectrum[static_cast<std::size_t>(k)].i * spectrum[static_cast<std::size_t>(k)].i);
    std::vector<float> row(nMels);
    for (int m = 0; m < nMels; ++m) {
      float sum = 0;
      const float* weights = bank.data() + m * kBins;
      for (int k = 0; k < kBins; ++k) sum += weights[k] * magnitude[static_cast<std::size_t>(k)];
      // The floor keeps silence finite: a sum of 0 becomes ln(1e-7), about -16.1, instead of minus
      // infinity.
      row[static_cast<std::size_t>(m)] = std::log(std::max(sum, logMelFloor));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace rivulet
