// Input levels of a running recording in decibels (floor -160).
#pragma once

namespace quedra {

struct AudioLevels {
  static constexpr float kFloor = -160.0f;
  float average = kFloor;
  float peak = kFloor;
  friend bool operator==(const AudioLevels&, const AudioLevels&) = default;
};

}  // namespace quedra
