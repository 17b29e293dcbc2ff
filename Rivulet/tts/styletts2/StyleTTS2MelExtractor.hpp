// The reference clip's normalized log-mel spectrogram for the StyleTTS2 reference encoder:
// reflect padding by half a transform, a periodic Hann window centred in the transform,
// power spectra, triangular HTK mel bands without area normalization, then
// (ln(eps + energy) - mean) / std. The engine builds its bands for 16 kHz although clips
// are 24 kHz, as its models were trained. Immutable after construction; `compute` may run
// on several threads at once.
#pragma once

#include <memory>
#include <vector>

namespace rivulet {

class StyleTTS2MelExtractor {
 public:
  struct Settings {
    int nFFT = 2048;  // even, at least 2
    int winLength = 1200;
    int hopLength = 300;
    int nMels = 80;
    int filterSampleRate = 16000;
    float mean = -4.0f;
    float std = 4.0f;
    float logEpsilon = 0.00001f;
  };

  struct Result {
    std::vector<float> mel;  // channel-major [nMels, frames]
    int frames = 0;
  };

  // Throws std::invalid_argument for an odd or too small transform, a window longer than
  // the transform, or a hop or band count below 1.
  explicit StyleTTS2MelExtractor(Settings settings);
  ~StyleTTS2MelExtractor();
  StyleTTS2MelExtractor(const StyleTTS2MelExtractor&) = delete;
  StyleTTS2MelExtractor& operator=(const StyleTTS2MelExtractor&) = delete;

  // frames = (n + 2*(nFFT/2) - nFFT) / hop + 1; an empty clip still gives one frame.
  Result compute(const std::vector<float>& audio) const;

  const Settings& settings() const { return settings_; }
  const std::vector<float>& window() const { return window_; }
  // nMels rows of nFFT/2 + 1 weights.
  const std::vector<float>& filterbank() const { return filterbank_; }

  static std::vector<float> hannWindowPadded(int winLength, int nFFT);
  static std::vector<float> htkMelFilterbank(int nMels, int nFFT, int sampleRate, float fMin, float fMax);
  // Mirror padding without repeating the edge sample; a clip shorter than the pad repeats
  // its end samples; an empty clip gives 2*pad zeros.
  static std::vector<float> reflectPad(const std::vector<float>& samples, int pad);

 private:
  struct Transform;
  Settings settings_;
  int nFreqBins_;
  std::vector<float> window_;
  std::vector<float> filterbank_;
  std::unique_ptr<Transform> transform_;
};

}  // namespace rivulet
