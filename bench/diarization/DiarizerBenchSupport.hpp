// What the diarizer benchmarks share: the seconds between two clock readings, a timed model
// (bench/support), a synthetic conversation of a few voices, and read speech
// looped to any length.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <numeric>
#include <random>
#include <stdexcept>
#include <vector>

#include "Rivulet/audio/AudioConverter.hpp"
#include "bench/support/TimedModel.hpp"
#include "platform/ml/Model.hpp"

namespace quedra::bench {

using Clock = std::chrono::steady_clock;

inline double seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct ConversationShape {
  unsigned seed;
  std::vector<double> pitches;  // one voice per pitch, taking turns in this order
  double pauseSeconds;          // between turns
  bool noisyPauses;             // the pauses carry the voices' noise, else silence
};

// Voices taking turns of 2 to 6 s with pauses: five harmonics of each voice's pitch with a
// syllable-rate envelope and a little noise.
inline std::vector<float> conversation(double totalSeconds, const ConversationShape& shape) {
  std::mt19937 random(shape.seed);
  std::uniform_real_distribution<double> turn(2.0, 6.0);
  std::normal_distribution<float> noise(0.0f, 0.01f);
  const auto count = static_cast<std::size_t>(totalSeconds * 16000);
  std::vector<float> samples(count);
  std::size_t at = 0;
  std::size_t voice = 0;
  while (at < count) {
    const auto length = std::min(count - at, static_cast<std::size_t>(turn(random) * 16000));
    const double pitch = shape.pitches[voice];
    for (std::size_t i = 0; i < length; ++i) {
      const double t = static_cast<double>(i) / 16000;
      const double envelope = 0.5 + 0.5 * std::sin(2 * M_PI * 4 * t);
      double value = 0;
      for (int h = 1; h <= 5; ++h) value += std::sin(2 * M_PI * pitch * h * t) / h;
      samples[at + i] = static_cast<float>(0.2 * envelope * value) + noise(random);
    }
    at += length;
    const auto pause = std::min(count - at, static_cast<std::size_t>(shape.pauseSeconds * 16000));
    if (shape.noisyPauses)
      for (std::size_t i = 0; i < pause; ++i) samples[at + i] = noise(random);
    at += pause;
    voice = (voice + 1) % shape.pitches.size();
  }
  return samples;
}

// The .wav files of `folder` in name order, at 16 kHz mono, end to end and repeated until
// `totalSeconds` are filled. Throws std::runtime_error when the folder holds no speech.
inline std::vector<float> loopedSpeech(const std::filesystem::path& folder, double totalSeconds) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".wav") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::vector<float> speech;
  const rivulet::AudioConverter converter;
  for (const auto& file : files) {
    const auto samples = converter.resampleAudioFile(file);
    speech.insert(speech.end(), samples.begin(), samples.end());
  }
  if (speech.empty()) throw std::runtime_error("no speech in " + folder.string());
  std::vector<float> samples(static_cast<std::size_t>(totalSeconds * 16000));
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = speech[i % speech.size()];
  return samples;
}

}  // namespace quedra::bench
