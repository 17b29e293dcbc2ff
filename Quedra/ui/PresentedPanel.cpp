#include "Quedra/ui/PresentedPanel.hpp"

#include <QEvent>
#include <QGuiApplication>
#include <QRegion>
#include <QVBoxLayout>

#include "Quedra/ui/OverlayView.hpp"
#include "Quedra/windows/WindowPresentation.hpp"
#include "platform/desktop/WindowHints.hpp"

namespace quedra {

namespace layout = window_layout;

PresentedPanel::PresentedPanel(Controller& controller, bool keepsOffDisplay)
    : QWidget(nullptr,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      keepsFrameOffDisplay(keepsOffDisplay),
      view_(new OverlayView(controller, this)) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TranslucentBackground);
  // A window manager keeps the windows it manages at least partly on screen.
  if (keepsFrameOffDisplay) setWindowFlag(Qt::X11BypassWindowManagerHint, true);
  setFocusPolicy(Qt::NoFocus);
  // The content keeps to the panel's bottom edge, so a taller panel grows it upward.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addStretch();
  layout->addWidget(view_);
  resize(static_cast<int>(layout::kOverlayContentSize.width),
         static_cast<int>(layout::kOverlayContentSize.height));
  // The mask follows the surfaces wherever the layout puts them.
  view_->installEventFilter(this);
  for (QWidget* surface : view_->surfaces()) surface->installEventFilter(this);
}

PresentedPanel::~PresentedPanel() = default;

QString PresentedPanel::statusShown() const { return view_->statusShown(); }
QString PresentedPanel::previewShown() const { return view_->previewShown(); }

Rect PresentedPanel::frame() const {
  const QRect g = geometry();
  return {static_cast<double>(g.x()), static_cast<double>(g.y()), static_cast<double>(g.width()),
          static_cast<double>(g.height())};
}

void PresentedPanel::setFrame(const Rect& frame) {
  setGeometry(static_cast<int>(frame.x), static_cast<int>(frame.y), static_cast<int>(frame.width),
              static_cast<int>(frame.height));
}

void PresentedPanel::setFrameOrigin(Point origin) {
  move(static_cast<int>(origin.x), static_cast<int>(origin.y));
}

double PresentedPanel::fittingHeight() const {
  const int height =
      layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width()) : sizeHint().height();
  return std::max(static_cast<double>(height), layout::kOverlayContentSize.height);
}

void PresentedPanel::orderFrontRegardless() {
  // A floating status, not a window to switch to: kept out of the taskbar and the window
  // switcher, asked before the window manager first sees it and again after.
  const bool x11 = QGuiApplication::platformName() == "xcb";
  if (x11) platform::desktop::skipTaskbarAndPager(static_cast<std::uint32_t>(winId()));
  // Without a compositor the see-through corners and the space above the card would show
  // black: the panel is cut to its surfaces, which draw square corners.
  composited_ = !x11 || platform::desktop::compositorRunning();
  view_->setRoundedCorners(composited_);
  updateMask();
  show();
  raise();
  if (x11) platform::desktop::skipTaskbarAndPager(static_cast<std::uint32_t>(winId()));
}

void PresentedPanel::orderOut() { hide(); }

bool PresentedPanel::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
      updateMask();
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

void PresentedPanel::updateMask() {
  QRegion region;
  if (!composited_) {
    for (QWidget* surface : view_->surfaces())
      if (surface->isVisibleTo(this)) region += QRect(surface->mapTo(this, QPoint(0, 0)), surface->size());
  }
  if (region.isEmpty())
    clearMask();
  else
    setMask(region);
}

bool PresentedPanel::isVisible() const { return QWidget::isVisible(); }

}  // namespace quedra
