/*
 * Pure placement arithmetic for the main window and the overlay: each result depends only on the
 * arguments and fixed layout constants, in coordinates whose y grows downward.
 */
#include "Quedra/windows/WindowPresentation.hpp"

#include <algorithm>

namespace quedra::window_layout {

// Places the origin right of the box around all displays, level with its top. Displays spanning x
// 0 to 1920 and 1920 to 3200 give x = 3200 + kHiddenOffset. No displays give no origin.
std::optional<Point> hiddenOrigin(const std::vector<Rect>& displays) {
  std::optional<Rect> all;
  for (const auto& display : displays) all = all ? all->united(display) : display;
  if (!all) return std::nullopt;
  return Point{all->maxX() + kHiddenOffset, all->minY()};
}

// Touching edges do not count as overlap. An empty frame, or an empty display list, gives true.
bool isOutsideEveryDisplay(const Rect& frame, const std::vector<Rect>& displays) {
  return std::none_of(displays.begin(), displays.end(), [&](const Rect& d) { return d.intersects(frame); });
}

Point overlayOrigin(const Rect& visibleFrame, double overlayHeight) {
  return {visibleFrame.midX() - kOverlayContentSize.width / 2,
          visibleFrame.maxY() - kOverlayBottomMargin - overlayHeight};
}

// Falls back to the first screen when the pointer is unknown or on no screen.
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

// Width and height exclude the decoration, while x and y place the decorated window. With an area
// of 1000 x 700 at the origin, a top decoration of 30 and a frame of 800 x 900 at (900, 100), the
// height becomes 670 and the origin (200, 0).
Rect frameFittingArea(const Rect& frame, const Rect& area, Size minimumFrame, FrameMargins decoration) {
  const double roomWidth = area.width - decoration.left - decoration.right;
  const double roomHeight = area.height - decoration.top - decoration.bottom;
  // The minimum is itself capped by the room, so it never forces a size larger than the area
  // allows.
  const double width = std::max(std::min(frame.width, roomWidth), std::min(minimumFrame.width, roomWidth));
  const double height =
      std::max(std::min(frame.height, roomHeight), std::min(minimumFrame.height, roomHeight));
  const double outerWidth = width + decoration.left + decoration.right;
  const double outerHeight = height + decoration.top + decoration.bottom;
  // The lower bound wins over the upper one, so an area too small keeps the title bar on it.
  const double x = std::max(area.x, std::min(frame.x, area.maxX() - outerWidth));
  const double y = std::max(area.y, std::min(frame.y, area.maxY() - outerHeight));
  return {x, y, width, height};
}

}  // namespace quedra::window_layout
