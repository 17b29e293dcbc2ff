/*
 * Hosts the settings view and carries the window's frame across runs. Moves and resizes restart a
 * timer that ends in `saveFrame`; at construction, `restoreFrame` parses the saved text, applies
 * it and fits it to a screen. Frames on this path pair `pos()` with `size()`, the outer corner
 * with the inner size, because `move` and `resize` take just those. `autosaves_` gates all
 * writing. The menus and `minimum_` must be in place before a frame is set, as both enter into the
 * height.
 */
#include "Quedra/ui/PresentedWindow.hpp"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <sstream>

#include "Quedra/menus/Menu.hpp"
#include "Quedra/ui/ModelMenu.hpp"
#include "Quedra/ui/SettingsView.hpp"
#include "platform/core/UserDefaults.hpp"

namespace quedra {

namespace layout = window_layout;

PresentedWindow::PresentedWindow(Controller& controller, NavigationStore& navigation,
                                 WindowPresentation presentation, std::function<void()> onClose,
                                 std::shared_ptr<Menu> mainMenu,
                                 std::function<void(const std::string&)> responder)
    : onClose_(std::move(onClose)),
      view_(new SettingsView(controller, navigation)),
      saveTimer_(new QTimer(this)) {
  setWindowTitle(layout::kMainWindowTitle);
  setCentralWidget(view_);
  // A null menu leaves the bar empty, and items without a submenu are skipped.
  if (mainMenu) {
    for (const auto& item : mainMenu->items())
      if (item->submenu) menuBar()->addMenu(new ModelMenu(item->submenu, responder, menuBar()));
  }
  saveTimer_->setSingleShot(true);
  connect(saveTimer_, &QTimer::timeout, this, [this] { saveFrame(); });

  // Follows the menus, since `menuBarHeight` is 0 until the bar has an action. Content 600 high
  // under a bar of 24 needs a window of 624.
  setContentMinimumSize(layout::kMainWindowMinimumContentSize);
  resize(static_cast<int>(layout::kMainWindowContentSize.width),
         static_cast<int>(layout::kMainWindowContentSize.height) + menuBarHeight());

  if (presentation == WindowPresentation::orderingOnly) {
    // Neither read nor write the user's saved frame. A window manager keeps the windows it
    // manages at least partly on screen, so this one is left unmanaged to stay beside the
    // displays (and out of the taskbar).
    keepsFrameOffDisplay = true;
    setWindowFlag(Qt::X11BypassWindowManagerHint, true);
    // Leaves `autosaves_` off, so neither the timer nor closing writes this window's frame.
    return;
  }
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Without a usable saved frame the window is centred on the primary screen. With no screen at
  // all it stays where it is.
  if (!restoreFrame(layout::kFrameDefaultsKey) && screen) {
    QRect area = geometry();
    area.moveCenter(screen->availableGeometry().center());
    move(area.topLeft());
    fitToScreen();
  }
  // Set last, so no save can start while the initial frame is still being worked out.
  autosaves_ = true;
}

PresentedWindow::~PresentedWindow() = default;

void PresentedWindow::setContentMinimumSize(Size requested) {
  minimum_ = layout::raisedMinimumContentSize(requested);
  view_->setMinimumSize(static_cast<int>(minimum_.width), static_cast<int>(minimum_.height));
  setMinimumSize(static_cast<int>(minimum_.width), static_cast<int>(minimum_.height) + menuBarHeight());
}

void PresentedWindow::setFrame(const Rect& requested) {
  const int chrome = menuBarHeight();
  // `minimum_` covers the content alone while the frame includes the menu bar, hence the added
  // height.
  const Rect frame = layout::frameHoldingMinimum(requested, {minimum_.width, minimum_.height + chrome});
  move(static_cast<int>(frame.x), static_cast<int>(frame.y));
  resize(static_cast<int>(frame.width), static_cast<int>(frame.height));
}

bool PresentedWindow::restoreFrame(const std::string& defaultsKey) {
  const auto saved = platform::UserDefaults::standard().string(defaultsKey);
  const auto frame = saved ? parseSavedFrame(*saved) : std::nullopt;
  // A missing or malformed entry leaves the window untouched and lets the caller choose a place.
  if (!frame) return false;
  setFrame(*frame);
  fitToScreen();
  return true;
}

void PresentedWindow::fitToScreen() {
  if (keepsFrameOffDisplay) return;
  const QRect frame(pos(), size());
  // The centre decides which screen counts. A frame saved on a display since unplugged may have
  // its centre on none, and then the primary screen is used.
  const QScreen* screen = QGuiApplication::screenAt(frame.center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  // The decoration is known once the window manager has framed the window (a restore on a
  // shown window); before, the frame's top-left corner still keeps the title bar on screen.
  const QRect outer = frameGeometry(), inner = geometry();
  // Outer edges against inner ones: an outer top of 50 and an inner top of 80 give a title bar of
  // 30. With no decoration yet, all four are 0.
  const layout::FrameMargins decoration{
      double(inner.left() - outer.left()), double(inner.top() - outer.top()),
      double(outer.right() - inner.right()), double(outer.bottom() - inner.bottom())};
  const QRect area = screen->availableGeometry();
  const Rect fitted = layout::frameFittingArea(
      {double(frame.x()), double(frame.y()), double(frame.width()), double(frame.height())},
      {double(area.x()), double(area.y()), double(area.width()), double(area.height())},
      {double(minimumWidth()), double(minimumHeight())}, decoration);
  move(static_cast<int>(fitted.x), static_cast<int>(fitted.y));
  resize(static_cast<int>(fitted.width), static_cast<int>(fitted.height));
}

std::optional<Rect> PresentedWindow::parseSavedFrame(const std::string& text) {
  std::istringstream in(text);
  Rect frame;
  // Reads the first four numbers and ignores the screen area that `saveFrame` appends: "100 80 900
  // 600 0 0 1920 1040" gives 900 x 600 at (100, 80), and "100 80 900" gives nothing. Negative
  // positions are valid, as a screen may lie left of the primary one.
  if (!(in >> frame.x >> frame.y >> frame.width >> frame.height)) return std::nullopt;
  if (frame.width <= 0 || frame.height <= 0) return std::nullopt;
  return frame;
}

int PresentedWindow::menuBarHeight() const {
  // Uses the size hint because the bar has no laid-out height before the window is shown.
  return menuBar()->actions().isEmpty() ? 0 : menuBar()->sizeHint().height();
}

void PresentedWindow::saveFrameSoon() {
  // Each start resets the 300 ms, so a drag is written once, after it pauses.
  if (autosaves_) saveTimer_->start(300);
}

void PresentedWindow::saveFrame() {
  // Checked here too, since `closeEvent` calls this without going through the timer.
  if (!autosaves_) return;
  const QRect frame(pos(), size());  // what move() and resize() take back
  const QScreen* screen = this->screen();
  const QRect area = screen ? screen->availableGeometry() : QRect();
  char text[160];
  // Eight ints of at most 11 characters, each with a space, need 96 bytes plus the terminator,
  // well within 160. Without a screen the last four are 0.
  std::snprintf(text, sizeof text, "%d %d %d %d %d %d %d %d ", frame.x(), frame.y(), frame.width(),
                frame.height(), area.x(), area.y(), area.width(), area.height());
  platform::UserDefaults::standard().set(layout::kFrameDefaultsKey, std::string(text));
}

void PresentedWindow::orderFrontRegardless() {
  // Must be set before `show`, which reads it to decide whether to activate the window.
  setAttribute(Qt::WA_ShowWithoutActivating, true);
  show();
  raise();
}

void PresentedWindow::makeKeyAndOrderFront() {
  // Undoes what an earlier `orderFrontRegardless` may have left set. `showNormal` also brings back
  // a minimized window.
  setAttribute(Qt::WA_ShowWithoutActivating, false);
  showNormal();
  raise();
  activateWindow();
}

void PresentedWindow::setFrameOrigin(Point origin) {
  move(static_cast<int>(origin.x), static_cast<int>(origin.y));
}

Rect PresentedWindow::frame() const {
  // Includes the title bar and borders, unlike the size that `saveFrame` stores.
  const QRect frame = frameGeometry();
  return {static_cast<double>(frame.x()), static_cast<double>(frame.y()), static_cast<double>(frame.width()),
          static_cast<double>(frame.height())};
}

bool PresentedWindow::isVisible() const { return QMainWindow::isVisible(); }

bool PresentedWindow::isOccluded() const {
  const QWindow* window = windowHandle();
  // A window not yet shown may have no native handle, so that is checked before asking whether it
  // is exposed.
  if (isMinimized() || !window || !window->isExposed()) return true;
  // Parked beside every display (as the self-test does), nothing of it can be seen.
  const QRect frame = frameGeometry();
  // Overlapping one screen by a single pixel is enough to count as visible.
  for (const QScreen* screen : QGuiApplication::screens())
    if (screen->geometry().intersects(frame)) return false;
  return true;
}

bool PresentedWindow::toggleSidebar() { return SettingsView::toggleSidebar(this); }

void PresentedWindow::performClose() { close(); }

void PresentedWindow::closeEvent(QCloseEvent* event) {
  // Closing only hides the window; it is shown again by the next request.
  saveFrame();
  event->accept();
  hide();
  // Runs after hiding, so the callback already finds `isVisible` false. It may be empty.
  if (onClose_) onClose_();
}

void PresentedWindow::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  saveFrameSoon();
}

void PresentedWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  saveFrameSoon();
}

}  // namespace quedra
