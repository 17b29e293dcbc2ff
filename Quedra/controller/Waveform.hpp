// The recording overlay's level display in closed form: 56 bars under a fixed symmetric
// envelope whose ripples move with time and whose amplitude follows the live level while
// recording and a slow pulse while transcribing. Pure functions; thread-safe.
#pragma once

#include <string>

namespace quedra::waveform {

inline constexpr int kBarCount = 56;

// One frame's inputs: the smoothed level (nominally 0...1), the mode, the desktop's
// reduced-motion wish and the time in seconds.
struct Frame {
  double level = 0;
  bool transcribing = false;
  bool recording = false;
  bool reduceMotion = false;
  double time = 0;
};

// Whether the bars move on their own (recording or transcribing, and motion allowed).
bool animates(const Frame& frame);
// 0.22 + 0.12 sin(3t) while transcribing (0.25 still under reduced motion); while
// recording min(1, 1.2 max(level, 0)^0.65), a level that is not a number counting as 0;
// otherwise 0.
double gain(const Frame& frame);
// The height of bar `index` (0...55) in a display `height` high; at least 2.
double barHeight(int index, const Frame& frame, double height);
// 0.4 at both ends up to 0.95 in the middle.
double barOpacity(int index);

}  // namespace quedra::waveform

namespace quedra {

// Whole minutes, a colon and seconds padded to two digits: 0 gives "0:00", 65 "1:05".
std::string elapsedText(long seconds);

}  // namespace quedra
