/*
 * Flattens Qt's accessibility tree into a list of elements with frame, role and label, and can
 * press one of them. A walk first finds the window among the application element's children, then
 * recurses depth first. Hidden widgets cut off their whole subtree, while a missing frame drops
 * just the one element. Nothing is cached, so each walk reads the tree as it stands at that
 * moment.
 */
#include "Quedra/selftest/harness/AccessibleWalk.hpp"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QWidget>
#include <cmath>

#include "Quedra/selftest/harness/SelfTestFailure.hpp"

namespace quedra::selftest {
namespace {

// The mapping cannot be reversed: Grouping and Pane both give "panel".
std::string roleName(QAccessible::Role role) {
  switch (role) {
    case QAccessible::Window:
      return "frame";
    case QAccessible::StaticText:
      return kRoleStaticText;
    case QAccessible::Button:
      return kRoleButton;
    case QAccessible::ScrollBar:
      return kRoleScrollBar;
    case QAccessible::ListItem:
      return kRoleListItem;
    case QAccessible::List:
      return "list";
    case QAccessible::EditableText:
      return "text";
    case QAccessible::CheckBox:
      return "check box";
    case QAccessible::RadioButton:
      return "radio button";
    case QAccessible::ComboBox:
      return "combo box";
    case QAccessible::Grouping:
      return "panel";
    case QAccessible::Client:
      return "filler";
    case QAccessible::Pane:
      return "panel";
    case QAccessible::Splitter:
      return "split pane";
    case QAccessible::Graphic:
      return "image";
    case QAccessible::ProgressBar:
      return "progress bar";
    case QAccessible::Slider:
      return "slider";
    case QAccessible::MenuBar:
      return "menu bar";
    case QAccessible::PopupMenu:
      return "menu";
    case QAccessible::MenuItem:
      return "menu item";
    case QAccessible::ToolBar:
      return "tool bar";
    case QAccessible::Separator:
      return "separator";
    case QAccessible::Link:
      return "link";
    case QAccessible::Canvas:
      return "canvas";
    // A role with no case keeps its number in the text, so a failure message can still tell two
    // such roles apart.
    default:
      return "role " + std::to_string(static_cast<int>(role));
  }
}

}  // namespace

// An element with no widget behind it counts as showing, since there is no visibility to ask for.
// For a widget, isVisible is also false when one of its ancestors is hidden.
bool isShowing(QAccessibleInterface* element) {
  if (!element || !element->isValid()) return false;
  const auto* widget = qobject_cast<QWidget*>(element->object());
  return !widget || widget->isVisible();
}

std::optional<Rect> elementFrame(QAccessibleInterface* element) {
  // The invisible state is asked here as well because isShowing lets elements without a widget
  // through.
  if (!element || !element->isValid() || element->state().invisible) return std::nullopt;
  const QRect rect = element->rect();
  // QRect counts as valid only when width and height are both at least 1, so a rectangle 0 wide
  // and 20 high gives nullopt.
  if (!rect.isValid()) return std::nullopt;
  return Rect{static_cast<double>(rect.x()), static_cast<double>(rect.y()), static_cast<double>(rect.width()),
              static_cast<double>(rect.height())};
}

std::optional<std::string> elementRole(QAccessibleInterface* element) {
  if (!element || !element->isValid()) return std::nullopt;
  // Qt gives its scroll areas the generic client role; the bus tells them apart.
  const auto role = element->role();
  // Without this case the area would be called "filler", and collectFrames, which compares with
  // kRoleScrollArea, would not flag what lies inside it. A scroll area that reports another role
  // keeps that role's name.
  if (role == QAccessible::Client && qobject_cast<QAbstractScrollArea*>(element->object()))
    return std::string(kRoleScrollArea);
  return roleName(role);
}

std::optional<std::string> elementLabel(QAccessibleInterface* element) {
  if (!element || !element->isValid()) return std::nullopt;
  // The order decides: an element named "Save" with the value "1" is labelled "Save".
  for (const auto kind : {QAccessible::Name, QAccessible::Description, QAccessible::Value}) {
    const QString text = element->text(kind);
    if (!text.isEmpty()) return text.toStdString();
  }
  return std::nullopt;
}

void collectFrames(QAccessibleInterface* element, bool inScrollArea, int depth,
                   std::vector<ElementFrame>& into) {
  // The walk starts at depth 0, so elements at depth 39 are still listed and the call for depth 40
  // returns at once. The null test also covers children that Qt cannot provide.
  if (depth >= kWalkDepth || !element || !element->isValid()) return;
  if (!isShowing(element)) return;
  const std::string role = elementRole(element).value_or("?");
  if (const auto frame = elementFrame(element))
    into.push_back({element, *frame, inScrollArea, role, elementLabel(element)});
  // The flag is never cleared on the way down: a scroll area outside any other is listed with
  // false, and everything below it with true.
  const bool childrenInScrollArea = inScrollArea || role == kRoleScrollArea;
  const int count = element->childCount();
  for (int i = 0; i < count; ++i) collectFrames(element->child(i), childrenInScrollArea, depth + 1, into);
}

QAccessibleInterface* windowElement(QWidget* window, const std::string& name) {
  QAccessibleInterface* application = QAccessible::queryAccessibleInterface(qApp);
  expect(application != nullptr, "Could not create the app accessibility element");
  // A count of zero passes here and ends in the throw after the loop.
  expect(application->childCount() >= 0, "Could not read the app's accessibility windows for " + name);
  // By the object it stands for: the windows of several controllers may share a frame
  // where the self-test parks them.
  for (int i = 0; i < application->childCount(); ++i) {
    QAccessibleInterface* candidate = application->child(i);
    if (candidate && candidate->object() == window) return candidate;
  }
  throw SelfTestFailure("Could not find the settings window's accessibility element for " + name);
}

std::vector<ElementFrame> walkWindow(QWidget* window, const std::string& name) {
  std::vector<ElementFrame> frames;
  collectFrames(windowElement(window, name), false, 0, frames);
  return frames;
}

// True means that the press action was offered and requested. doAction reports nothing back, so
// the caller has to check the effect itself.
bool pressElement(QAccessibleInterface* element) {
  QAccessibleActionInterface* actions = element ? element->actionInterface() : nullptr;
  if (!actions || !actions->actionNames().contains(QAccessibleActionInterface::pressAction())) return false;
  actions->doAction(QAccessibleActionInterface::pressAction());
  return true;
}

}  // namespace quedra::selftest
