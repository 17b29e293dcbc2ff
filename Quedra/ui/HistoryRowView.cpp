/*
 * Draws one history entry as a clickable card of three labels: date, destination and preview. The
 * row holds its own copy of the entry and passes it to the supplied callbacks, so copying and
 * deleting happen outside the view. A left click copies, and the context menu offers both actions.
 */
#include "Quedra/ui/HistoryRowView.hpp"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "Quedra/controller/HistoryRows.hpp"
#include "Quedra/ui/Brand.hpp"

namespace quedra {

namespace type = Brand::WindowType;

HistoryRowView::HistoryRowView(HistoryEntry entry, Actions actions, QWidget* parent)
    : QFrame(parent), entry_(std::move(entry)), actions_(std::move(actions)) {
  setObjectName("historyRow");
  setCursor(Qt::PointingHandCursor);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->setSpacing(6);
  layout->addWidget(Brand::label(QString::fromStdString(history_rows::listDate(entry_)), type::secondary(),
                                 Brand::Tone::muted));
  // A copy, because `body` returns a shared constant font that other widgets use.
  QFont medium = type::body();
  medium.setWeight(QFont::Medium);
  layout->addWidget(Brand::label(QString::fromStdString(history_rows::destination(entry_)), medium));
  layout->addWidget(Brand::label(QString::fromStdString(history_rows::preview(entry_)), type::secondary(),
                                 Brand::Tone::muted));
  // Long words are cut at the list's width rather than widening it.
  for (auto* label : findChildren<QLabel*>())
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  setAccessibleName(QString::fromStdString(history_rows::accessibilityLabel(entry_)));
  setAccessibleDescription("Copies the transcript");
  // Gives the row its initial background as well as its state.
  setSelected(false);
}

void HistoryRowView::setSelected(bool selected) {
  selected_ = selected;
  const bool dark = Brand::isDark(QApplication::palette());
  const auto& swatch = selected ? Brand::Swatch::fill : Brand::Swatch::surface;
  // The object name limits the rule to the row: QLabel derives from QFrame, so a bare QFrame
  // selector would paint the labels too.
  setStyleSheet(QString("QFrame#historyRow { background: %1; }").arg(swatch.color(dark).name()));
}

void HistoryRowView::mouseReleaseEvent(QMouseEvent* event) {
  // Dragging off the row before letting go cancels the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    actions_.copy(entry_);
  QFrame::mouseReleaseEvent(event);
}

void HistoryRowView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  QAction* copy = menu.addAction("Copy");
  QAction* remove = menu.addAction("Delete");
  const HistoryEntry entry = entry_;  // the row may be rebuilt by the action
  const auto actions = actions_;
  // Blocks in a nested event loop until the menu closes; dismissing it returns null, which matches
  // neither action.
  QAction* chosen = menu.exec(event->globalPos());
  if (chosen == copy) actions.copy(entry);
  if (chosen == remove) actions.remove(entry);
}

}  // namespace quedra
