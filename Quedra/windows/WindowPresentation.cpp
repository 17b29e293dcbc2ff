#include "Quedra/windows/WindowPresentation.hpp"

#include <algorithm>

namespace quedra::window_layout {

std::optional<Point> hiddenOrigin(const std::vector<Rect>& displays) {
  std::optional<Rect> all;
  for (const auto& display : displays) all = all ? all->united(display) : display;
  if (!all) return std::nullopt;
  return Point{all->maxX() + kHiddenOffset, all->minY()};
}

bool isOutsideEveryDisplay(const Rect& frame, const std::vector<Rect>& displays) {
  return std::none_of(displays.begin(), displays.end(), [&](const Rect& d) { return d.intersects(frame); });
}

Point overlayOrigin(const Rect& visibleFrame, double overlayHeight) {
  return {visibleFrame.midX() - kOverlayContentSize.width / 2,
          visibleFrame.maxY() - kOverlayBottomMargin - overlayHeight};
}

std::optional<Screen> overlayScreen(const std::vector<Screen>& screens, std::optional<Point> pointer) {
  if (pointer) {
    for (const auto& screen : screens)
      if (screen.frame.contains(*pointer)) return screen;
  }
  if (screens.empty()) return std::nullopt;
  return screens.front();
}

Size raisedMinimumContentSize(Size requested) {
  return {std::max(requested.width, kMainWindowMinimumContentSize.width),
          std::max(requested.height, kMainWindowMinimumContentSize.height)};
}

Rect frameHoldingMinimum(const Rect& requested, Size minimumFrame) {
  // With y growing downward the top edge is the origin's y, so growing the height keeps it.
  return {requested.x, requested.y, std::max(requested.width, minimumFrame.width),
          std::max(requested.height, minimumFrame.height)};
}

}  // namespace quedra::window_layout
