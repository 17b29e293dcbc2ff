// How the application's windows are presented, and the placement rules of the main
// window and the overlay. Pure functions; thread-safe.
#pragma once

#include <optional>
#include <vector>

#include "Quedra/windows/Geometry.hpp"

namespace quedra {

// activating: windows come forward and take focus. orderingOnly: nothing takes focus and
// windows are parked beside all displays (the built-in self-test drives a real controller).
enum class WindowPresentation { activating, orderingOnly };

namespace window_layout {

inline constexpr Size kMainWindowContentSize{640, 790};
inline constexpr Size kMainWindowMinimumContentSize{640, 520};
inline constexpr Size kOverlayContentSize{330, 92};
inline constexpr double kOverlayBottomMargin = 38;
inline constexpr double kHiddenOffset = 200;
inline constexpr double kOverlayDismissDelaySeconds = 2.5;
inline constexpr const char* kMainWindowTitle = "Quedra";
inline constexpr const char* kFrameAutosaveName = "QuedraWindow";
inline constexpr const char* kFrameDefaultsKey = "NSWindow Frame QuedraWindow";

// 200 points right of the union of all displays, at the union's top edge; nullopt without
// any display.
std::optional<Point> hiddenOrigin(const std::vector<Rect>& displays);

// True when `frame` meets none of the displays.
bool isOutsideEveryDisplay(const Rect& frame, const std::vector<Rect>& displays);

// Top-left corner of the overlay: centred on the visible frame, its bottom edge 38 points
// above the visible frame's bottom edge.
Point overlayOrigin(const Rect& visibleFrame, double overlayHeight);

// The screen to put the overlay on: the first whose frame holds the pointer, else the
// first (main) screen; nullopt without screens.
std::optional<Screen> overlayScreen(const std::vector<Screen>& screens, std::optional<Point> pointer);

// The minimum content size a request is raised to (never below 640 x 520).
Size raisedMinimumContentSize(Size requested);

// A requested main-window frame raised to hold `minimumFrame`, keeping its top edge and its
// left edge where they were requested.
Rect frameHoldingMinimum(const Rect& requested, Size minimumFrame);

// What a window manager's decoration adds around a window, in points.
struct FrameMargins {
  double left = 0, top = 0, right = 0, bottom = 0;
};

// A main-window frame (its outer top-left corner and its inner size) made to fit `area`, a
// screen's available geometry, with `decoration` around it: the size shrunk to the area, but
// not below `minimumFrame` unless the area is smaller; then the frame moved inside the area,
// its top-left corner (the title bar) first where the area cannot hold it whole.
Rect frameFittingArea(const Rect& frame, const Rect& area, Size minimumFrame, FrameMargins decoration = {});

}  // namespace window_layout
}  // namespace quedra
