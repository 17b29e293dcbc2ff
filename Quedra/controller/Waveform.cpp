/*
 * Turns a frame and a bar index into numbers to draw, keeping no state between calls. A height
 * multiplies the fixed envelope, a rippling shape and the gain shared by the whole frame; opacity
 * uses the envelope alone.
 */
#include "Quedra/controller/Waveform.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace quedra::waveform {
namespace {

double envelope(int index) {
  const double theta = (static_cast<double>(index) / (kBarCount - 1)) * std::numbers::pi;
  // Rounding could leave the sine just below zero at an end, and pow() of a negative base with
  // exponent 0.7 is NaN.
  return std::pow(std::max(0.0, std::sin(theta)), 0.7);
}

}  // namespace

bool animates(const Frame& frame) { return !frame.reduceMotion && (frame.recording || frame.transcribing); }

double gain(const Frame& frame) {
  if (frame.transcribing) return frame.reduceMotion ? 0.25 : 0.22 + 0.12 * std::sin(3 * frame.time);
  if (frame.recording) {
    // std::max(NaN, 0.0) would return NaN, hence the separate test.
    const double level = std::isnan(frame.level) ? 0 : std::max(frame.level, 0.0);
    return std::min(1.0, 1.2 * std::pow(level, 0.65));
  }
  return 0;
}

double barHeight(int index, const Frame& frame, double height) {
  const double a = frame.reduceMotion ? 0.5 : 0.5 + 0.5 * std::sin(3.4 * frame.time);
  const double b = frame.reduceMotion ? 0.5 : 0.5 + 0.5 * std::sin(5.1 * frame.time);
  const double theta = (static_cast<double>(index) / (kBarCount - 1)) * std::numbers::pi;
  const double c = std::cos(3 * theta), s = std::sin(7 * theta);
  // The weights add up to 1, so the shape stays within 0.42 to 1 and a bar above the minimum of 2
  // does not exceed `height`. Squaring makes the ripples mirror-symmetric.
  const double shape = 0.42 + 0.35 * c * c * a + 0.23 * s * s * b;
  return std::max(2.0, envelope(index) * (shape * (gain(frame) * height)));
}

double barOpacity(int index) { return 0.4 + 0.55 * envelope(index); }

}  // namespace quedra::waveform

namespace quedra {

std::string elapsedText(long seconds) {
  const long whole = std::max(0L, seconds);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  return text;
}

}  // namespace quedra
