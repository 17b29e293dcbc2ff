// The main window as an assistive client sees it: the application's own accessibility
// tree, read in-process through Qt's interfaces (the tree Qt publishes on the desktop's
// accessibility bus). A walk lists every element below a window with its frame in global
// screen coordinates, its role, a readable label and whether it lies inside a scroll area.
// Main thread only; the interfaces belong to Qt and live as long as their widgets.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Quedra/windows/Geometry.hpp"

class QAccessibleInterface;
class QWidget;

namespace quedra::selftest {

// Role names as the desktop's accessibility bus calls them.
inline constexpr const char* kRoleStaticText = "label";
inline constexpr const char* kRoleButton = "push button";
inline constexpr const char* kRoleScrollArea = "scroll pane";
inline constexpr const char* kRoleScrollBar = "scroll bar";
inline constexpr const char* kRoleListItem = "list item";

// Levels below the start element a walk visits (depths 0 to 39).
inline constexpr int kWalkDepth = 40;

struct ElementFrame {
  QAccessibleInterface* element = nullptr;
  Rect frame;
  // True when an ancestor between the walk's start and the element's parent is a scroll
  // area (a scroll area itself carries its parent's flag).
  bool inScrollArea = false;
  std::string role;  // "?" when unreadable
  std::optional<std::string> label;
};

// False for a hidden widget: nothing below it is on screen (a closed popup's list keeps
// its items, at made-up places). A walk skips such an element with everything below it.
bool isShowing(QAccessibleInterface* element);
// The element's rectangle; nullopt when it has none (hidden, or never laid out).
std::optional<Rect> elementFrame(QAccessibleInterface* element);
std::optional<std::string> elementRole(QAccessibleInterface* element);
// The first non-empty text of its name, description and value; nullopt when all are empty.
std::optional<std::string> elementLabel(QAccessibleInterface* element);

// Appends `element` (when it has a frame) and then its descendants, depth first, each
// before its children, down to depth kWalkDepth - 1. Elements without a frame are left
// out, their children are not.
void collectFrames(QAccessibleInterface* element, bool inScrollArea, int depth,
                   std::vector<ElementFrame>& into);

// The accessibility element of `window` among the application's windows: the first whose
// frame lies within 2 points of the window's in every coordinate. Throws SelfTestFailure
// naming `name` when there is none.
QAccessibleInterface* windowElement(QWidget* window, const std::string& name);

// windowElement then collectFrames from depth 0: the whole window, the window first.
std::vector<ElementFrame> walkWindow(QWidget* window, const std::string& name);

// Performs the element's press action; false when it has none.
bool pressElement(QAccessibleInterface* element);

}  // namespace quedra::selftest
