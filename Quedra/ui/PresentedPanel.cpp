#include "Quedra/ui/PresentedPanel.hpp"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "Quedra/controller/Controller.hpp"
#include "platform/desktop/WindowHints.hpp"

namespace quedra {

namespace layout = window_layout;

PresentedPanel::PresentedPanel(Controller& controller, bool keepsOffDisplay)
    : QWidget(nullptr,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      keepsFrameOffDisplay(keepsOffDisplay),
      controller_(controller),
      status_(new QLabel(this)),
      preview_(new QLabel(this)) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::NoFocus);
  preview_->setWordWrap(true);
  for (QLabel* label : {status_, preview_}) label->setStyleSheet("color: white;");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 12, 16, 12);
  layout->addWidget(preview_);
  layout->addWidget(status_);
  layout->addStretch();
  resize(static_cast<int>(layout::kOverlayContentSize.width),
         static_cast<int>(layout::kOverlayContentSize.height));
  subscription_ = controller_.changed.connect([this] { refresh(); });
  refresh();
}

PresentedPanel::~PresentedPanel() { controller_.changed.disconnect(subscription_); }

void PresentedPanel::refresh() {
  status_->setText(QString::fromStdString(controller_.status()));
  preview_->setText(QString::fromStdString(controller_.previewText()));
  preview_->setVisible(!controller_.previewText().empty());
}

QString PresentedPanel::statusShown() const { return status_->text(); }
QString PresentedPanel::previewShown() const { return preview_->isHidden() ? QString() : preview_->text(); }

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
  show();
  raise();
  if (x11) platform::desktop::skipTaskbarAndPager(static_cast<std::uint32_t>(winId()));
}

void PresentedPanel::orderOut() { hide(); }

bool PresentedPanel::isVisible() const { return QWidget::isVisible(); }

void PresentedPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath background;
  background.addRoundedRect(QRectF(rect()), 14, 14);
  painter.fillPath(background, QColor(30, 31, 34, 235));
}

}  // namespace quedra
