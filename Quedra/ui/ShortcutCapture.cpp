#include "Quedra/ui/ShortcutCapture.hpp"

#include <QApplication>
#include <QKeyEvent>

#include "Quedra/ui/ShortcutKeyEvents.hpp"

namespace quedra {

ShortcutCapture::ShortcutCapture(Handler onKey, QWidget* parent) : QWidget(parent), onKey_(std::move(onKey)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
}

ShortcutCapture::~ShortcutCapture() { watch(false); }

void ShortcutCapture::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  watch(true);
}

void ShortcutCapture::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  watch(false);
}

void ShortcutCapture::watch(bool on) {
  if (on == watching_ || !qApp) return;
  watching_ = on;
  if (on)
    qApp->installEventFilter(this);
  else
    qApp->removeEventFilter(this);
}

bool ShortcutCapture::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
  // A press reaches the filter once per receiver on its way up; only the press delivered
  // to a widget of this window counts, and only while the window is the active one.
  auto* target = qobject_cast<QWidget*>(watched);
  if (!target || target->window() != window() || !window()->isActiveWindow()) return false;
  if (event->type() == QEvent::ShortcutOverride) {
    event->accept();  // keeps window shortcuts from taking the press
    return true;
  }
  const auto& keyEvent = static_cast<const QKeyEvent&>(*event);
  if (keyEvent.isAutoRepeat()) return true;
  if (onKey_) {
    const Handler handler = onKey_;  // the handler may end capture and delete this widget
    handler(shortcutKeyEvent(keyEvent));
  }
  return true;
}

}  // namespace quedra
