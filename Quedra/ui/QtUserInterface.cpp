/*
 * Builds the Qt objects the controller asks for through its interface and converts Qt's integer
 * geometry into the controller's rectangles and points of doubles. The factories hand ownership to
 * the caller and keep no record of what they made; the state they share is the menu and the
 * responder, passed on to a main window as it is created. performStandardAction stands apart from
 * the class: it turns an action's name into an effect on the focused widget, the active window or
 * the application, and looks its target up afresh on each call.
 */
#include "Quedra/ui/QtUserInterface.hpp"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScreen>
#include <QWidget>
#include <vector>

#include "Quedra/ui/PresentedPanel.hpp"
#include "Quedra/ui/PresentedWindow.hpp"
#include "Quedra/ui/TrayStatusItem.hpp"
#include "platform/core/BundleInfo.hpp"

namespace quedra {
namespace {

Rect toRect(const QRect& r) {
  return {static_cast<double>(r.x()), static_cast<double>(r.y()), static_cast<double>(r.width()),
          static_cast<double>(r.height())};
}

}  // namespace

void performStandardAction(const std::string& action) {
  QWidget* focus = QApplication::focusWidget();
  static const std::vector<std::string> kEditSlots{"undo", "redo", "cut", "copy", "paste", "selectAll"};
  // Drops the colon and what follows: "copy:" becomes "copy". A name without a colon stays whole,
  // because find then returns npos and substr runs to the end.
  const std::string name = action.substr(0, action.find(':'));
  for (const auto& slot : kEditSlots) {
    if (name != slot) continue;
    // A focused widget that is not a text field (a page's scroll area) has no such slot: the
    // action then does nothing, as the menu item would in a window without a field.
    const QByteArray signature = QByteArray::fromStdString(slot + "()");
    if (focus && focus->metaObject()->indexOfMethod(signature) >= 0)
      QMetaObject::invokeMethod(focus, slot.c_str());
    return;
  }
  if (name == "delete") {
    if (!focus) return;
    // sendEvent delivers synchronously and does not take ownership, so the event can live on the
    // stack.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(focus, &press);
  } else if (name == "orderFrontStandardAboutPanel") {
    const auto version = platform::BundleInfo::main().shortVersion.value_or("unversioned");
    QMessageBox::about(
        QApplication::activeWindow(), "About Quedra",
        QString("Quedra %1\nDictation for this computer.").arg(QString::fromStdString(version)));
  } else if (name == "terminate") {
    QCoreApplication::quit();
  } else if (name == "performClose") {
    // close() goes through the window's closeEvent, so the window itself decides what closing
    // means. With no active window nothing happens.
    if (QWidget* window = QApplication::activeWindow()) window->close();
  } else if (name == "performMiniaturize") {
    if (QWidget* window = QApplication::activeWindow()) window->showMinimized();
  } else if (name == "performZoom") {
    if (QWidget* window = QApplication::activeWindow())
      window->isMaximized() ? window->showNormal() : window->showMaximized();
  }
}

QtUserInterface::QtUserInterface(std::shared_ptr<Menu> mainMenu,
                                 std::function<void(const std::string&)> responder)
    : mainMenu_(std::move(mainMenu)), responder_(std::move(responder)) {}

std::vector<Screen> QtUserInterface::screens() const {
  std::vector<Screen> result;
  const QScreen* primary = QGuiApplication::primaryScreen();
  // The primary screen goes first and is skipped in the loop, so it appears once: screens A, B, C
  // with B primary give B, A, C.
  if (primary) result.push_back({toRect(primary->geometry()), toRect(primary->availableGeometry())});
  for (const QScreen* screen : QGuiApplication::screens())
    if (screen != primary)
      result.push_back({toRect(screen->geometry()), toRect(screen->availableGeometry())});
  return result;
}

std::optional<Point> QtUserInterface::pointerLocation() const {
  const QPoint pointer = QCursor::pos();
  return Point{static_cast<double>(pointer.x()), static_cast<double>(pointer.y())};
}

void QtUserInterface::activateIgnoringOtherApps() {
  // On X11 the application has no activation of its own: the window asks for the focus
  // when it is made key.
}

std::unique_ptr<StatusItem> QtUserInterface::makeStatusItem() { return std::make_unique<TrayStatusItem>(); }

std::unique_ptr<MainWindow> QtUserInterface::makeMainWindow(Controller& controller,
                                                            NavigationStore& navigation,
                                                            WindowPresentation presentation,
                                                            std::function<void()> onClose) {
  // The menu and the responder are copied rather than moved, so a later call can still pass them
  // on.
  return std::make_unique<PresentedWindow>(controller, navigation, presentation, std::move(onClose),
                                           mainMenu_, responder_);
}

std::unique_ptr<OverlayPanel> QtUserInterface::makeOverlay(Controller& controller,
                                                           bool keepsFrameOffDisplay) {
  return std::make_unique<PresentedPanel>(controller, keepsFrameOffDisplay);
}

}  // namespace quedra
