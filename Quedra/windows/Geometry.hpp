// Screen geometry in the desktop's coordinates: points, origin at the top-left of the
// primary display, y growing downward.
#pragma once

#include <algorithm>
#include <optional>

namespace quedra {

struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  double width = 0;
  double height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  double minX() const { return x; }
  double minY() const { return y; }
  double maxX() const { return x + width; }
  double maxY() const { return y + height; }
  double midX() const { return x + width / 2; }
  bool isEmpty() const { return width <= 0 || height <= 0; }
  Point origin() const { return {x, y}; }

  bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
  bool intersects(const Rect& other) const {
    if (isEmpty() || other.isEmpty()) return false;
    return minX() < other.maxX() && other.minX() < maxX() && minY() < other.maxY() && other.minY() < maxY();
  }
  Rect united(const Rect& other) const {
    const double left = std::min(minX(), other.minX()), top = std::min(minY(), other.minY());
    return {left, top, std::max(maxX(), other.maxX()) - left, std::max(maxY(), other.maxY()) - top};
  }

  friend bool operator==(const Rect&, const Rect&) = default;
};

// One display: its whole frame and the part not covered by panels and docks.
struct Screen {
  Rect frame;
  Rect visibleFrame;
};

}  // namespace quedra
