// The shape of PCM audio: sample format, rate, channel count and channel layout.
// A plain value; thread-compatible.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

enum class SampleFormat {
  float32,  // IEEE float, nominally in [-1, 1]
  int16,    // signed 16-bit integer, full scale ±32768
};

struct AudioFormat {
  SampleFormat sampleFormat = SampleFormat::float32;
  double sampleRate = 0;
  int channelCount = 0;
  // Interleaved: one block of frames × channels samples (L R L R ...). Planar: one block
  // per channel. A mono format is the same either way, but the flag still takes part in
  // equality, as callers use it to tell formats apart.
  bool interleaved = false;

  // Mono, non-interleaved 32-bit float: the format the speech models consume.
  static AudioFormat monoFloat(double sampleRate) { return {SampleFormat::float32, sampleRate, 1, false}; }

  // A positive finite rate and 1 to 64 channels.
  bool isValid() const;
  std::size_t bytesPerSample() const { return sampleFormat == SampleFormat::float32 ? 4 : 2; }
  // Number of separate sample blocks: 1 when interleaved, else the channel count.
  int bufferCount() const { return interleaved ? 1 : channelCount; }
  // Human-readable, e.g. "2 ch, 44100 Hz, Float32, interleaved".
  std::string description() const;

  friend bool operator==(const AudioFormat&, const AudioFormat&) = default;
};

}  // namespace platform
