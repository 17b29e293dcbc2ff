/*
 * Puts the content and a stretch into a padded widget that the scroll area resizes with its
 * viewport, so short content stays at the top and long content scrolls. The padding depends on the
 * style, so it is worked out at construction and again on each style change.
 */
#include "Quedra/ui/PageFrame.hpp"

#include <QEvent>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

namespace quedra {
namespace {

constexpr int kPadding = 24;

}  // namespace

PageFrame::PageFrame(QWidget* content, QWidget* parent) : QScrollArea(parent), padded_(new QWidget) {
  setObjectName("pageFrame");
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  padded_->setObjectName("brandCanvas");
  auto* layout = new QVBoxLayout(padded_);
  layout->addWidget(content);
  layout->addStretch();
  // Comes after the layout is filled, as QScrollArea expects, and passes ownership of `padded_` to
  // the scroll area.
  setWidget(padded_);
  applyPadding();
}

PageFrame* PageFrame::fill(QWidget* page, QWidget* content) {
  // `page` must not have a layout yet, as Qt refuses a second one.
  auto* outer = new QVBoxLayout(page);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* frame = new PageFrame(content);
  outer->addWidget(frame);
  return frame;
}

int PageFrame::trailingPadding() const { return padded_->layout()->contentsMargins().right(); }

void PageFrame::changeEvent(QEvent* event) {
  QScrollArea::changeEvent(event);
  if (event->type() == QEvent::StyleChange) applyPadding();
}

void PageFrame::applyPadding() {
  // Overlay (transient) scroll bars draw over the content, so the content keeps clear of
  // them; classic ones take their own gutter beside the viewport.
  const bool overlay = style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this) != 0;
  // A transient bar 10 pixels wide makes the right margin 24 + 10 = 34; a classic one leaves it at
  // 24.
  const int scroller = overlay ? style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) : 0;
  padded_->layout()->setContentsMargins(kPadding, kPadding, kPadding + scroller, kPadding);
}

}  // namespace quedra
