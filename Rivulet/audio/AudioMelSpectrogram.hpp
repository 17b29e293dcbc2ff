// The log-mel front end shared by the streaming recognizers and diarizers: pre-emphasis,
// short-time Fourier transform with a Hann window, Slaney mel filterbank, natural log
// with a floor. Results come flat, band-major or frame-major, padded to a frame multiple.
//
// Not thread-safe: the computations reuse scratch buffers of the instance. Each owner keeps
// its own instance and runs one computation at a time on it.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "Rivulet/core/Error.hpp"

namespace rivulet {

// A configuration the front end cannot run with.
class AudioMelSpectrogramError : public Error {
 public:
  using Error::Error;
};

class AudioMelSpectrogram {
 public:
  enum class PaddingMode {
    center,     // nFFT / 2 zero samples are added on each side
    prePadded,  // the caller already supplied the context; nothing is added
  };
  enum class LogFloorMode {
    additive,  // ln(energy + floor)
    clamped,   // ln(max(energy, floor))
  };

  // The speech models' usual front end: 16 kHz, 512-point transform, 10 ms hop, 25 ms
  // symmetric window, pre-emphasis 0.97, additive floor 2^-24.
  struct Settings {
    int sampleRate = 16000;
    int nMels = 128;
    int nFFT = 512;
    int hopLength = 160;
    int winLength = 400;
    float preemph = 0.97f;
    int padTo = 1;  // below 2 means no padding
    float logFloor = 5.9604645e-08f;
    LogFloorMode logFloorMode = LogFloorMode::additive;
    bool windowPeriodic = false;
  };

  struct FlatResult {
    std::vector<float> mel;  // nMels × numFrames values
    int melLength = 0;       // frames computed
    int numFrames = 0;       // frames after rounding up to a multiple of padTo
  };

  struct NestedResult {
    std::vector<std::vector<std::vector<float>>> mel;  // one batch of nMels rows of frames
    int melLength = 0;
  };

  // Throws AudioMelSpectrogramError for a rate, band count or hop below 1, an odd or
  // too-short transform length, a window longer than the transform or shorter than 1,
  // or when the transform cannot be set up.
  explicit AudioMelSpectrogram(const Settings& settings);
  ~AudioMelSpectrogram();
  AudioMelSpectrogram(const AudioMelSpectrogram&) = delete;
  AudioMelSpectrogram& operator=(const AudioMelSpectrogram&) = delete;

  // Band-major (band b of frame i at b × numFrames + i), centred. `lastAudioSample` is the
  // sample before `audio` in the stream (0 at its start). Empty input or no frame gives
  // nMels zeros, melLength 0, numFrames 1.
  FlatResult computeFlat(std::span<const float> audio, float lastAudioSample = 0);

  // Frame-major (band b of frame i at i × nMels + b). An expected frame count replaces
  // the computed one, larger (frames past the input hold the log floor) or smaller.
  FlatResult computeFlatTransposed(std::span<const float> audio, float lastAudioSample = 0,
                                   PaddingMode paddingMode = PaddingMode::center,
                                   std::optional<int> expectedFrameCount = std::nullopt);

  // Frames of winLength samples every hop, no pre-emphasis and no padding at the ends.
  NestedResult compute(std::span<const float> audio);

  const std::vector<std::vector<float>>& getFilterbank() const { return melFilterbank_; }
  const std::vector<float>& getHannWindow() const { return hannWindow_; }
  const Settings& settings() const { return settings_; }
  int nFFT() const { return settings_.nFFT; }
  float preemph() const { return settings_.preemph; }

  // The frame count of `sampleCount` samples in a padding mode.
  int frameCount(std::size_t sampleCount, PaddingMode paddingMode) const;

 private:
  struct Transform;
  struct Band {
    int firstBin = 0;            // first bin with a non-zero weight
    std::vector<float> weights;  // the band's weights from firstBin on
  };

  FlatResult computeFlatLayout(std::span<const float> audio, float lastAudioSample, PaddingMode paddingMode,
                               std::optional<int> expectedFrameCount, bool frameMajor);
  // Fills powerSpec_ for the samples in frame_.
  void computePowerSpectrum();
  float logEnergy(float energy) const;

  Settings settings_;
  std::vector<float> hannWindow_;
  std::vector<std::vector<float>> melFilterbank_;
  std::vector<Band> bands_;  // the filterbank without its zero weights
  std::unique_ptr<Transform> transform_;
  std::vector<float> frame_;
  std::vector<float> powerSpec_;
  std::vector<float> signal_;
};

}  // namespace rivulet
