// The status item as a system-tray icon with the status menu as its menu. Without a tray
// on the desktop the item keeps its state and shows nothing until one starts. Main thread
// only.
#pragma once

#include <QIcon>
#include <QString>
#include <memory>

class QMenu;

#include "Quedra/windows/StatusItem.hpp"

namespace quedra {

class TrayStatusItem final : public StatusItem {
 public:
  TrayStatusItem();
  ~TrayStatusItem() override;

  void setImage(StatusImage image) override;
  // The desktop's tray shows no text beside an icon; the title joins the tooltip.
  void setTitle(const std::string& title) override;
  void setMenu(std::shared_ptr<Menu> menu) override;

  StatusImage image() const;
  const std::string& title() const;
  // What the tray shows: the icon and the text that names it.
  QIcon icon() const;
  QString toolTip() const;
  // The menu the tray opens; nullptr before setMenu.
  QMenu* contextMenu() const;
  // Whether the icon is shown in a tray.
  bool isShownInTray() const;
  // Whether a tray that starts later (a panel started after the application) takes the icon.
  bool showsOnceATrayStarts() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quedra
