// The Settings page: under its title why the settings are not saved (while writing them
// fails), then the cards "Shortcut" (the global shortcut and its
// capture), "Recording" (the microphone), "Paste" (automatic paste, whether the X server
// takes the paste keystroke, and the paste rules) and "App" (start at login). It shows the controller's
// published state and keeps the permissions, start at login and the input devices fresh while it is shown.
// Main thread only.
#pragma once

#include <QWidget>

class QBoxLayout;
class QCheckBox;
class QLabel;
class QPushButton;

namespace quedra {

class BrandWarning;
class Controller;
class ShortcutCapture;

class SettingsCardsView : public QWidget {
 public:
  explicit SettingsCardsView(Controller& controller, QWidget* parent = nullptr);
  ~SettingsCardsView() override;

  // Re-reads the permissions, the start-at-login state and the connected input devices.
  void refreshFromSystem();
  ShortcutCapture* capture() const { return capture_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* shortcutCard();
  QWidget* recordingCard();
  QWidget* pasteCard();
  QWidget* appCard();
  void render();

  Controller& controller_;
  int subscription_ = 0;
  bool rendering_ = false;

  QPushButton* shortcutButton_;
  QWidget* problemRow_;
  QLabel* problemText_;
  QPushButton* chooseAnother_;
  QWidget* captureRow_;
  // Why capture is on, while it was started to replace a shortcut another app holds.
  QLabel* captureReason_;
  // Whether the card's own button started the current capture (view-local).
  bool captureStartedByButton_ = false;
  ShortcutCapture* capture_ = nullptr;
  QWidget* fallbackRow_;
  QLabel* fallbackText_;
  QCheckBox* autoPaste_;
  QLabel* accessibilityLine_;
  QCheckBox* launchAtLogin_;
  QWidget* approvalRow_;
  QWidget* messageRow_;
  QLabel* messageText_;
  BrandWarning* notSaved_;
};

}  // namespace quedra
