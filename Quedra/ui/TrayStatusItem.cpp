#include "Quedra/ui/TrayStatusItem.hpp"

#include <QCursor>
#include <QSystemTrayIcon>

#include "Quedra/menus/Menu.hpp"
#include "Quedra/ui/KeyMarkImages.hpp"
#include "Quedra/ui/ModelMenu.hpp"
#include "platform/core/Log.hpp"

namespace quedra {

struct TrayStatusItem::Impl {
  std::unique_ptr<ModelMenu> menu;  // outlives the tray that shows it
  QSystemTrayIcon tray;
  StatusImage image = StatusImage::idle;
  std::string title;

  void updateToolTip() {
    tray.setToolTip(KeyMark::imageDescription(image == StatusImage::listening) +
                    QString::fromStdString(title));
  }
};

TrayStatusItem::TrayStatusItem() : impl_(std::make_unique<Impl>()) {
  impl_->tray.setIcon(KeyMark::idleIcon());
  impl_->updateToolTip();
  // A click opens the menu, as a right-click does.
  QObject::connect(&impl_->tray, &QSystemTrayIcon::activated, [impl = impl_.get()](auto reason) {
    if (reason == QSystemTrayIcon::Trigger && impl->menu) impl->menu->popup(QCursor::pos());
  });
  // Shown even where no tray is there yet: a panel started after the application (a session
  // starting both at once, a panel restarted) takes the icon when it comes.
  impl_->tray.show();
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    platform::Logger("local.quedra.app", "window")
        .notice("no system tray on this desktop yet; the status item is shown once one starts");
  }
}

TrayStatusItem::~TrayStatusItem() = default;

void TrayStatusItem::setImage(StatusImage image) {
  impl_->image = image;
  impl_->tray.setIcon(image == StatusImage::listening ? KeyMark::listeningIcon() : KeyMark::idleIcon());
  impl_->updateToolTip();
}

void TrayStatusItem::setTitle(const std::string& title) {
  impl_->title = title;
  impl_->updateToolTip();
}

void TrayStatusItem::setMenu(std::shared_ptr<Menu> menu) {
  impl_->menu = std::make_unique<ModelMenu>(std::move(menu), ResponderChain{});
  impl_->tray.setContextMenu(impl_->menu.get());
}

StatusImage TrayStatusItem::image() const { return impl_->image; }
const std::string& TrayStatusItem::title() const { return impl_->title; }
QIcon TrayStatusItem::icon() const { return impl_->tray.icon(); }
QString TrayStatusItem::toolTip() const { return impl_->tray.toolTip(); }
QMenu* TrayStatusItem::contextMenu() const { return impl_->menu.get(); }
bool TrayStatusItem::showsOnceATrayStarts() const { return impl_->tray.isVisible(); }
bool TrayStatusItem::isShownInTray() const {
  return impl_->tray.isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

}  // namespace quedra
