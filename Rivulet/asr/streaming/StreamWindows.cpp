#include "Rivulet/asr/streaming/StreamWindows.hpp"

#include <algorithm>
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
  if (streamEnd_) {
    const std::int64_t masked = static_cast<std::int64_t>(*streamEnd_ / kHop) - skip;
    if (masked >= 0 && masked < frames)
      for (std::int64_t b = 0; b < nMels_; ++b) values[b * frames + masked] = 0.0f;
  }
  return out;
}

void StreamWindows::advance(std::span<const float> audio) {
  const std::size_t window = nextWindowSamples();
  if (audio.size() < window) throw std::invalid_argument("a decoded window is shorter than the window");
  advanceBy(audio, window);
}

void StreamWindows::advanceBy(std::span<const float> audio, std::size_t samples) {
  // The last kHistorySamples of the history followed by the first `samples` of `audio`.
  std::vector<float> before(history_);
  before.insert(before.end(), audio.begin(), audio.begin() + static_cast<std::ptrdiff_t>(samples));
  history_.assign(before.end() - static_cast<std::ptrdiff_t>(kHistorySamples), before.end());
  atStart_ = false;
  if (streamEnd_) *streamEnd_ -= std::min(*streamEnd_, samples);
}

std::int64_t StreamWindows::lastFrameCount(std::size_t tailSamples) const {
  return static_cast<std::int64_t>(tailSamples / kHop) + (atStart_ ? 1 : 0);
}

platform::MultiArray StreamWindows::lastFrames(std::span<const float> tail) {
  const std::int64_t frames = lastFrameCount(tail.size());
  if (tail.size() >= nextWindowSamples() || frames < 1)
    throw std::invalid_argument("a stream's last window of " + std::to_string(tail.size()) +
                                " samples is whole or holds no frame");
  std::vector<float> padded(tail.begin(), tail.end());
  padToWindow(padded);
  // The whole window's first frames are the stream's; the later ones lie past its end.
  const platform::MultiArray whole = melFrames(padded);
  const std::int64_t wholeFrames = whole.shape()[2];
  platform::MultiArray out({1, nMels_, frames}, platform::MultiArrayDataType::float32);
  for (std::int64_t b = 0; b < nMels_; ++b)
    std::copy_n(whole.data<float>() + b * wholeFrames, frames, out.data<float>() + b * frames);
  return out;
}

std::size_t StreamWindows::advanceLast(std::span<const float> tail) {
  const std::size_t hops = tail.size() / kHop * kHop;
  advanceBy(tail, hops);
  return hops;
}

void StreamWindows::reset() {
  history_.assign(kHistorySamples, 0.0f);
  atStart_ = true;
}

void StreamWindows::padToWindow(std::vector<float>& buffer) const {
  // Each sample 0.97 times the one before pre-emphasizes to zero.
  const float preemph = mel_->preemph();
  float previous = buffer.empty() ? history_.back() : buffer.back();
  while (buffer.size() < samplesNeeded()) {
    previous *= preemph;
    buffer.push_back(previous);
  }
}

void StreamWindows::decodeWholeWindows(std::vector<float>& buffer, const WindowDecode& decode) {
  while (buffer.size() >= samplesNeeded()) {
    const std::size_t consumed = decode(buffer, false);
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(consumed));
  }
}

void StreamWindows::decodeStreamEnd(std::vector<float>& buffer, bool trueLength, const WindowDecode& decode) {
  struct EndMark {  // the stream's end is known only while it is decoded
    std::optional<std::size_t>& end;
    ~EndMark() { end.reset(); }
  } mark{streamEnd_};
  std::size_t undecoded = buffer.size();
  if (trueLength) streamEnd_ = undecoded;
  while (undecoded > 0) {
    if (trueLength && undecoded < nextWindowSamples()) {
      buffer.resize(undecoded);  // the silence after a whole window before is no audio
      if (lastFrameCount(undecoded) > 0)
        buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(decode(buffer, true)));
      return;
    }
    padToWindow(buffer);
    const std::size_t consumed = decode(buffer, false);
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(consumed));
    undecoded = undecoded > consumed ? undecoded - consumed : 0;
  }
  buffer.clear();
}

}  // namespace rivulet
