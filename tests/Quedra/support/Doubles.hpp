// Recording and scripted doubles of the controller's services.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quedra/capture/InputDevices.hpp"
#include "Quedra/controller/UserInterface.hpp"
#include "Quedra/shortcuts/HotKeyError.hpp"
#include "Quedra/shortcuts/ShortcutRegistrar.hpp"
#include "Quedra/speech/TranscriptionEngine.hpp"
#include "Quedra/system/LaunchAtLoginService.hpp"
#include "Quedra/system/Updater.hpp"

namespace quedra::testing {

// Keeps the last value of each kind. The title begins as "unset" so that a test can tell a title
// never set from one set to empty.
struct FakeStatusItem final : StatusItem {
  StatusImage image = StatusImage::idle;
  std::string title = "unset";
  std::shared_ptr<Menu> menu;
  void setImage(StatusImage value) override { image = value; }
  void setTitle(const std::string& value) override { title = value; }
  void setMenu(std::shared_ptr<Menu> value) override { menu = std::move(value); }
};

// Both ways of ordering the window front make it visible; the separate counters show which one was
// used.
struct FakeMainWindow final : MainWindow {
  Rect rect{0, 0, 640, 790};
  bool visible = false;
  bool occluded = false;
  bool hasSidebar = true;
  int orderFrontCount = 0;
  int makeKeyCount = 0;
  int sidebarToggles = 0;
  std::function<void()> onClose;

  void orderFrontRegardless() override { ++orderFrontCount, visible = true; }
  void makeKeyAndOrderFront() override { ++makeKeyCount, visible = true; }
  void setFrameOrigin(Point origin) override { rect.x = origin.x, rect.y = origin.y; }
  Rect frame() const override { return rect; }
  bool isVisible() const override { return visible; }
  bool isOccluded() const override { return occluded; }
  // Without a sidebar the && stops early, so nothing is counted and the answer is false. With one,
  // the first toggle raises the count to 1, which converts to true.
  bool toggleSidebar() override { return hasSidebar && ++sidebarToggles; }
  // Hidden before the callback runs, so code called from onClose already sees isVisible() as
  // false.
  void performClose() override {
    visible = false;
    if (onClose) onClose();
  }
};

// The fitting height is separate from the frame: a test sets `fitting` to play content that grew,
// and the frame stays at its old size until setFrame is called.
struct FakeOverlay final : OverlayPanel {
  Rect rect{0, 0, 330, 92};
  double fitting = 92;
  bool visible = false;
  int orderFrontCount = 0;
  Rect frame() const override { return rect; }
  void setFrame(const Rect& value) override { rect = value; }
  void setFrameOrigin(Point origin) override { rect.x = origin.x, rect.y = origin.y; }
  double fittingHeight() const override { return fitting; }
  void orderFrontRegardless() override { ++orderFrontCount, visible = true; }
  void orderOut() override { visible = false; }
  bool isVisible() const override { return visible; }
};

// Hands out the doubles above and keeps pointers to them.
struct FakeUserInterface final : UserInterface {
  // One display whose second rectangle leaves out a strip 30 high: 30 + 1050 = 1080.
  std::vector<Screen> displays{{{0, 0, 1920, 1080}, {0, 30, 1920, 1050}}};
  std::optional<Point> pointer;
  int activations = 0;
  int mainWindowsMade = 0;
  int overlaysMade = 0;
  WindowPresentation madeWith = WindowPresentation::activating;
  bool overlayKeepsOffDisplay = false;
  // These three do not own anything. Each is null until its make function runs, then points at the
  // latest object made, and dangles once the caller that received the unique_ptr destroys it.
  FakeStatusItem* statusItem = nullptr;
  FakeMainWindow* window = nullptr;
  FakeOverlay* overlay = nullptr;

  std::vector<Screen> screens() const override { return displays; }
  std::optional<Point> pointerLocation() const override { return pointer; }
  void activateIgnoringOtherApps() override { ++activations; }
  std::unique_ptr<StatusItem> makeStatusItem() override {
    auto item = std::make_unique<FakeStatusItem>();
    statusItem = item.get();
    return item;
  }
  std::unique_ptr<MainWindow> makeMainWindow(Controller&, NavigationStore&, WindowPresentation presentation,
                                             std::function<void()> onClose) override {
    auto made = std::make_unique<FakeMainWindow>();
    // Stored in the double so that a test can play the user closing the window through
    // performClose.
    made->onClose = std::move(onClose);
    madeWith = presentation;
    ++mainWindowsMade;
    window = made.get();
    return made;
  }
  std::unique_ptr<OverlayPanel> makeOverlay(Controller&, bool keepsFrameOffDisplay) override {
    auto made = std::make_unique<FakeOverlay>();
    overlayKeepsOffDisplay = keepsFrameOffDisplay;
    ++overlaysMade;
    overlay = made.get();
    return made;
  }
};

// Registers what it is given, or throws a HotKeyError with `failure` as its code.
struct ScriptedShortcutRegistrar final : ShortcutRegistrar {
  std::optional<int> failure;
  std::vector<Shortcut> registered;
  void registerShortcut(const Shortcut& shortcut) override {
    // Thrown before the shortcut is recorded, so `registered` lists successes only. The failure
    // stays in force for later calls until a test clears it.
    if (failure) throw HotKeyError(*failure);
    registered.push_back(shortcut);
  }
};

// A check is only counted; it does not change `pending`, which the test sets itself.
struct FakeUpdater final : Updater {
  std::optional<std::string> pending;
  int checks = 0;
  std::optional<std::string> pendingUpdateVersion() const override { return pending; }
  void checkForUpdates() override { ++checks; }
};

struct FakeInputDevices final : InputDevices {
  std::vector<InputDevice> devices;
  // Independent of `devices`: the default may be absent while devices are connected, or name one
  // that is not in the list.
  std::optional<InputDevice> fallback;
  std::vector<InputDevice> connected() const override { return devices; }
  std::optional<InputDevice> systemDefault() const override { return fallback; }
};

// A login item whose register and unregister may throw an error with a given code.
struct ScriptedLoginItem final : LaunchAtLoginService {
  LaunchAtLoginStatus current = LaunchAtLoginStatus::notRegistered;
  std::optional<int> registerFailure;
  std::optional<int> unregisterFailure;
  // The status a successful registerItem leaves behind. Setting something other than enabled plays
  // a registration that raises no error yet does not end up enabled; unregisterItem ignores it.
  LaunchAtLoginStatus statusAfterCall = LaunchAtLoginStatus::enabled;
  int registers = 0;
  int unregisters = 0;
  LaunchAtLoginStatus status() const override { return current; }
  void registerItem() override {
    // Counted before the possible throw, so failed attempts are included, while `current` keeps
    // its earlier status on failure.
    ++registers;
    if (registerFailure) throw LaunchAtLoginError(*registerFailure, "The operation couldn't be completed.");
    current = statusAfterCall;
  }
  void unregisterItem() override {
    ++unregisters;
    if (unregisterFailure)
      throw LaunchAtLoginError(*unregisterFailure, "The operation couldn't be completed.");
    current = LaunchAtLoginStatus::notRegistered;
  }
  void openLoginItemsSettings() override {}
};

// A loaded engine that hears nothing; `outdated` engines ask for their files to be made again.
struct SilentEngine final : TranscriptionEngine {
  explicit SilentEngine(bool outdated = false) : outdated(outdated) {}
  bool outdated;
  bool needsConversionAgain() const override { return outdated; }
  double minimumRecordingDuration() const override { return 0.3; }
  // Returns empty text at once for whatever file and language it is given, without looking at the
  // stop token.
  std::string transcribe(const std::filesystem::path&, const std::string&, std::stop_token) override {
    return {};
  }
  std::shared_ptr<PreviewStreamer> makePreview() override { return nullptr; }
};

}  // namespace quedra::testing
