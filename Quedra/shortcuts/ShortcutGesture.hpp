// What the controller remembers of the shortcut between its pressed and released events,
// to tell a hold (talk while held) from a tap (toggle). A plain value.
#pragma once

#include <optional>

namespace quedra {

struct ShortcutGesture {
  // A release at least this long after the starting press is a hold.
  static constexpr double kHoldThreshold = 0.4;

  // True between a handled press of the shortcut and its release.
  bool keyIsDown = false;
  // The clock reading (seconds) of the press that started the current dictation, kept
  // until that press is released or the dictation ends.
  std::optional<double> pendingPress;
};

}  // namespace quedra
