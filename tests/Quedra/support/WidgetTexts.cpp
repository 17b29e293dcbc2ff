/*
 * Walks the widgets below a root to collect label and button texts or to find one push button by
 * its text. Visibility is judged relative to that root, so a page that was never shown can still
 * be read.
 */
#include "tests/Quedra/support/WidgetTexts.hpp"

#include <QLabel>
#include <QPushButton>

namespace quedra::testing {

QStringList visibleTexts(const QWidget& root) {
  QStringList texts;
  for (const QWidget* widget : root.findChildren<QWidget*>()) {
    if (!widget->isVisibleTo(&root)) continue;
    // As read: without the zero-width spaces a warning puts where a long path may break.
    if (const auto* label = qobject_cast<const QLabel*>(widget); label && !label->text().isEmpty())
      texts << QString(label->text()).remove(QChar(0x200B));
    if (const auto* button = qobject_cast<const QPushButton*>(widget); button && !button->text().isEmpty())
      texts << button->text();
  }
  return texts;
}

QPushButton* buttonTitled(const QWidget& root, const QString& title) {
  // The text must match exactly, and the first match wins when titles repeat.
  for (auto* button : root.findChildren<QPushButton*>())
    if (button->text() == title && button->isVisibleTo(&root)) return button;
  return nullptr;
}

}  // namespace quedra::testing
