// The Cohere recognizer's feature extractor: 16 kHz mono samples into per-feature-normalised
// log-mel frames (pre-emphasis, zero centre padding, symmetric Hann window centred in the
// transform, magnitude spectrum raised to a power, Slaney mel filter bank, natural log with
// an additive guard, mean and variance normalisation over the frames that carry audio).
//
// Immutable after construction; `compute` keeps its working buffers to itself, so one
// instance may serve any number of threads at once.
#pragma once

#include <memory>
#include <utility>
#include <vector>

namespace rivulet {

class CohereMelSpectrogram {
 public:
  struct Config {
    int sampleRate = 0;
    int winLength = 0;  // analysis window in samples; the transform is the next power of two
    int hopLength = 0;
    int nMels = 0;
    float fMin = 0.0f;
    float fMax = 0.0f;
    float preemph = 0.0f;  // 0 turns pre-emphasis off
    float magPower = 0.0f;
    float logZeroGuard = 0.0f;  // added before the logarithm
    float cmvnEpsilon = 0.0f;   // added to the standard deviation
  };

  // One row per mel bin, one value per frame; frames from validFrames on are zeros.
  struct Output {
    std::vector<std::vector<float>> mel;
    int validFrames = 0;
  };

  // The configuration the deployed encoder was trained with: 16 kHz, a 400-sample window
  // (a 512-point transform), 10 ms hop, 128 bins up to 8 kHz, pre-emphasis 0.97, power
  // spectrum, guard 2^-24, epsilon 1e-5.
  static Config encoderConfig();

  // Throws CohereAsrError(invalidInput) for a sample rate, hop or bin count below 1 or a
  // window shorter than 2 samples.
  explicit CohereMelSpectrogram(const Config& config);
  ~CohereMelSpectrogram();
  CohereMelSpectrogram(const CohereMelSpectrogram&) = delete;
  CohereMelSpectrogram& operator=(const CohereMelSpectrogram&) = delete;

  const Config& config() const { return config_; }
  int nFFT() const { return nFFT_; }
  const std::vector<float>& paddedWindow() const { return paddedWindow_; }
  const std::vector<std::vector<float>>& melFilter() const { return melFilter_; }

  // count / hop + 1 frames (an even transform), of which count / hop carry audio.
  Output compute(const std::vector<float>& audio) const;

  // max(samples, 0) / hop.
  int validFrameCount(long long samples) const;

  // Rows cut or zero-extended to `fixedFrames` (the extension counted from the first row's
  // length), with min(fixedFrames, validFrames) as the feature length. An empty mel stays
  // empty with length 0. Throws CohereAsrError(invalidInput) for a negative fixedFrames.
  static std::pair<std::vector<std::vector<float>>, int> padOrTruncate(std::vector<std::vector<float>> mel,
                                                                       int validFrames, int fixedFrames);

  // The Slaney filter bank: nMels rows of nFFT / 2 + 1 area-normalised triangle weights.
  static std::vector<std::vector<float>> slaneyFilterBank(int sampleRate, int nFFT, int nMels, float fMin,
                                                          float fMax);

 private:
  struct Transform;

  Config config_;
  int nFFT_ = 1;
  std::vector<float> paddedWindow_;
  std::vector<std::vector<float>> melFilter_;
  // Each filter's first and one-past-last bin with a weight: the projection skips the zeros.
  std::vector<std::pair<int, int>> filterBins_;
  std::unique_ptr<Transform> transform_;
};

}  // namespace rivulet
