/*
 * Converts samples to normalized log-mel frames with a short-time Fourier transform. The
 * constructor validates the settings, then prepares the window, the filterbank and the FFT plan,
 * which compute reuses for each frame. Within compute the clip is padded, cut into overlapping
 * frames, windowed, transformed to power and summed into bands. The static helpers use no object
 * state, so they can be called on their own.
 */
#include "Rivulet/tts/styletts2/StyleTTS2MelExtractor.hpp"

#include <kissfft/kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace rivulet {

// Owns the kissfft plan. The null test matters when the constructor throws before the plan is
// allocated: this member already exists then and is destroyed with a null config.
struct StyleTTS2MelExtractor::Transform {
  kiss_fftr_cfg config = nullptr;
  ~Transform() {
    if (config) kiss_fftr_free(config);
  }
};

StyleTTS2MelExtractor::StyleTTS2MelExtractor(Settings settings)
    : settings_(settings), nFreqBins_(settings.nFFT / 2 + 1), transform_(std::make_unique<Transform>()) {
  // An even length is required because kissfft's real transform works only on even sizes. The
  // check precedes the helpers, which size their arrays from these numbers.
  if (settings.nFFT < 2 || settings.nFFT % 2 != 0 || settings.winLength < 1 ||
      settings.winLength > settings.nFFT || settings.hopLength < 1 || settings.nMels < 1)
    throw std::invalid_argument("StyleTTS2 mel settings out of range");
  window_ = hannWindowPadded(settings.winLength, settings.nFFT);
  filterbank_ = htkMelFilterbank(settings.nMels, settings.nFFT, settings.filterSampleRate, 0.0f,
                                 static_cast<float>(settings.filterSampleRate) * 0.5f);
  // The 0 selects the forward transform, and the two null pointers make kissfft allocate the
  // plan's memory itself.
  transform_->config = kiss_fftr_alloc(settings.nFFT, 0, nullptr, nullptr);
  if (!transform_->config) throw std::invalid_argument("StyleTTS2 mel transform could not be set up");
}

StyleTTS2MelExtractor::~StyleTTS2MelExtractor() = default;

std::vector<float> StyleTTS2MelExtractor::hannWindowPadded(int winLength, int nFFT) {
  std::vector<float> window(static_cast<std::size_t>(std::max(nFFT, 0)), 0.0f);
  // For 1200 in 2048 the offset is 424, so the window starts from 0 at index 424 and peaks at
  // index 1024.
  const int offset = (nFFT - winLength) / 2;
  for (int i = 0; i < winLength; ++i) {
    const int at = offset + i;
    // Matters only for a window longer than the transform, which the constructor refuses but a
    // direct caller can pass.
    if (at < 0 || at >= nFFT) continue;
    // Dividing by winLength and not winLength - 1 makes the window periodic.
    window[at] = static_cast<float>(0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * i / winLength)));
  }
  return window;
}

std::vector<float> StyleTTS2MelExtractor::htkMelFilterbank(int nMels, int nFFT, int sampleRate, float fMin,
                                                           float fMax) {
  const int bins = nFFT / 2 + 1;
  std::vector<float> frequencies(bins);
  const float step = static_cast<float>(sampleRate) / static_cast<float>(nFFT);
  for (int k = 0; k < bins; ++k) frequencies[k] = step * static_cast<float>(k);
  const auto toMel = [](double f) { return 2595.0 * std::log10(1.0 + f / 700.0); };
  const double low = toMel(fMin);
  const double high = toMel(fMax);
  // Each band needs a left edge, a centre and a right edge, and neighbours share them, hence two
  // more points than bands. They are evenly spaced in mel and converted back to Hz.
  std::vector<double> edges(nMels + 2);
  for (int i = 0; i < nMels + 2; ++i) {
    const double mel = low + (high - low) * i / (nMels + 1);
    edges[i] = 700.0 * (std::pow(10.0, mel / 2595.0) - 1.0);
  }
  std::vector<float> bank(static_cast<std::size_t>(nMels) * bins, 0.0f);
  for (int b = 0; b < nMels; ++b) {
    const double l = edges[b], c = edges[b + 1], r = edges[b + 2];
    for (int k = 0; k < bins; ++k) {
      const double t = frequencies[k];
      if (t < l || t > r) continue;
      double weight = 0.0;
      // With edges at 0, 10 and 20 Hz, a bin at 5 Hz weighs 0.5, one at 10 Hz weighs 1 and one at
      // 15 Hz weighs 0.5. The width tests avoid a division by zero when edges coincide.
      if (t <= c)
        weight = c - l > 0 ? (t - l) / (c - l) : 0.0;
      else
        weight = r - c > 0 ? (r - t) / (r - c) : 0.0;
      bank[static_cast<std::size_t>(b) * bins + k] = static_cast<float>(std::max(weight, 0.0));
    }
  }
  return bank;
}

std::vector<float> StyleTTS2MelExtractor::reflectPad(const std::vector<float>& samples, int pad) {
  if (pad <= 0) return samples;
  const auto n = static_cast<long>(samples.size());
  if (n == 0) return std::vector<float>(2 * static_cast<std::size_t>(pad), 0.0f);
  std::vector<float> out(n + 2 * static_cast<std::size_t>(pad));
  // {1, 2, 3, 4} with a pad of 2 becomes {3, 2, 1, 2, 3, 4, 3, 2}. When the clip is too short to
  // mirror, the index is clamped: {5, 6} with a pad of 3 becomes {6, 6, 6, 5, 6, 5, 5, 5}.
  for (long k = 0; k < pad; ++k) out[k] = samples[std::min(n - 1, pad - k)];
  std::copy(samples.begin(), samples.end(), out.begin() + pad);
  for (long m = 0; m < pad; ++m) out[pad + n + m] = samples[std::max(n - 2 - m, 0L)];
  return out;
}

StyleTTS2MelExtractor::Result StyleTTS2MelExtractor::compute(const std::vector<float>& audio) const {
  const int nFFT = settings_.nFFT;
  const auto padded = reflectPad(audio, nFFT / 2);
  const long length = static_cast<long>(padded.size());
  Result result;
  // One second at 24 kHz with a transform of 2048 and a hop of 300 pads to 26048 samples and gives
  // 24000 / 300 + 1 = 81 frames. The floor division leaves out a last partial hop, so no frame
  // reads past the padded data.
  result.frames = length >= nFFT ? static_cast<int>((length - nFFT) / settings_.hopLength + 1) : 0;
  if (result.frames == 0) return result;
  const int frames = result.frames;
  result.mel.assign(static_cast<std::size_t>(settings_.nMels) * frames, 0.0f);
  std::vector<float> frame(nFFT);
  std::vector<kiss_fft_cpx> spectrum(nFreqBins_);
  std::vector<float> power(nFreqBins_);
  for (int i = 0; i < frames; ++i) {
    const float* start = padded.data() + static_cast<std::size_t>(i) * settings_.hopLength;
    for (int j = 0; j < nFFT; ++j) frame[j] = start[j] * window_[j];
    kiss_fftr(transform_->config, frame.data(), spectrum.data());
    for (int k = 0; k < nFreqBins_; ++k)
      power[k] = spectrum[k].r * spectrum[k].r + spectrum[k].i * spectrum[k].i;
    for (int b = 0; b < settings_.nMels; ++b) {
      const float* row = filterbank_.data() + static_cast<std::size_t>(b) * nFreqBins_;
      float energy = 0.0f;
      for (int k = 0; k < nFreqBins_; ++k) energy += row[k] * power[k];
      // The epsilon keeps the logarithm finite for silence: with the default settings, zero energy
      // gives (ln(0.00001) + 4) / 4, about -1.88.
      result.mel[static_cast<std::size_t>(b) * frames + i] =
          (std::log(settings_.logEpsilon + energy) - settings_.mean) / settings_.std;
    }
  }
  return result;
}

}  // namespace rivulet
