#include "Rivulet/asr/streaming/StreamWindows.hpp"

#include <stdexcept>
#include <string>

namespace rivulet {
namespace {

constexpr std::size_t kHop = 160;
// A frame reads half a transform on either side of its centre; its first sample's
// pre-emphasis reads the one before.
constexpr std::size_t kHalfTransform = 256;
constexpr std::size_t kHistorySamples = kHalfTransform + 1;

}  // namespace

StreamWindows::StreamWindows(std::size_t firstSamples, std::size_t windowSamples, int nMels)
    : firstSamples_(firstSamples), windowSamples_(windowSamples), nMels_(nMels) {
  for (const std::size_t samples : {firstSamples, windowSamples}) {
    if (samples % kHop != 0 || samples < kHistorySamples)
      throw std::invalid_argument("a streaming window of " + std::to_string(samples) +
                                  " samples is not a whole number of 160-sample hops of at least 320");
  }
  AudioMelSpectrogram::Settings settings;  // 16 kHz, 512 / 160 / 400, symmetric window, 2^-24
  settings.nMels = nMels;
  mel_ = std::make_unique<AudioMelSpectrogram>(settings);
  reset();
}

std::size_t StreamWindows::nextWindowSamples() const { return atStart_ ? firstSamples_ : windowSamples_; }

platform::MultiArray StreamWindows::melFrames(std::span<const float> audio) {
  const std::size_t window = nextWindowSamples();
  if (audio.size() < window + kLookaheadSamples)
    throw std::invalid_argument("a streaming window needs " + std::to_string(window + kLookaheadSamples) +
                                " samples, not " + std::to_string(audio.size()));
  // History, window and look-ahead, then zeros that only the margins of the last frame's
  // transform read (its analysis window ends kLookaheadSamples after the window).
  span_.assign(history_.begin(), history_.end());
  span_.insert(span_.end(), audio.begin(),
               audio.begin() + static_cast<std::ptrdiff_t>(window + kLookaheadSamples));
  span_.resize(kHistorySamples + window + kHalfTransform, 0.0f);
  const AudioMelSpectrogram::FlatResult flat = mel_->computeFlatTransposed(
      std::span<const float>(span_).subspan(1), span_[0], AudioMelSpectrogram::PaddingMode::prePadded);
  // The frame on a later window's start was the previous window's last.
  const std::int64_t skip = atStart_ ? 0 : 1;
  const std::int64_t frames = flat.melLength - skip;
  platform::MultiArray out({1, nMels_, frames}, platform::MultiArrayDataType::float32);
  float* values = out.data<float>();
  for (std::int64_t f = 0; f < frames; ++f)
    for (std::int64_t b = 0; b < nMels_; ++b)
      values[b * frames + f] = flat.mel[static_cast<std::size_t>((f + skip) * nMels_ + b)];
  return out;
}

void StreamWindows::advance(std::span<const float> audio) {
  const std::size_t window = nextWindowSamples();
  if (audio.size() < window) throw std::invalid_argument("a decoded window is shorter than the window");
  history_.assign(audio.begin() + static_cast<std::ptrdiff_t>(window - kHistorySamples),
                  audio.begin() + static_cast<std::ptrdiff_t>(window));
  atStart_ = false;
}

void StreamWindows::reset() {
  history_.assign(kHistorySamples, 0.0f);
  atStart_ = true;
}

void StreamWindows::padToWindow(std::vector<float>& buffer) const {
  if (buffer.size() < samplesNeeded()) buffer.resize(samplesNeeded(), 0.0f);
}

}  // namespace rivulet
