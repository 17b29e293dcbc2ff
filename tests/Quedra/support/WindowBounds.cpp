/*
 * Compares the right edge of each visible descendant with the window's width and describes those
 * that run past it.
 */
#include "tests/Quedra/support/WindowBounds.hpp"

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

namespace quedra::testing {
namespace {

// A widget that is neither label nor button is named by its accessible name, which may be empty.
QString shownText(const QWidget& widget) {
  if (const auto* label = qobject_cast<const QLabel*>(&widget)) return label->text();
  if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) return button->text();
  return widget.accessibleName();
}

}  // namespace

std::vector<std::string> pastTheRightEdge(const QWidget& window) {
  std::vector<std::string> past;
  for (const QWidget* widget : window.findChildren<QWidget*>()) {
    // Popups and dialogs are windows of their own.
    if (widget->window() != &window || !widget->isVisibleTo(&window)) continue;
    // The point lies just past the last pixel: a widget 300 wide at x 100 gives 400, which still
    // fits a window 400 wide.
    const int right = widget->mapTo(&window, QPoint(widget->width(), 0)).x();
    if (right > window.width())
      past.push_back(QString("%1 \"%2\" ends at %3 of %4")
                         .arg(widget->metaObject()->className(), shownText(*widget))
                         .arg(right)
                         .arg(window.width())
                         .toStdString());
  }
  return past;
}

}  // namespace quedra::testing
