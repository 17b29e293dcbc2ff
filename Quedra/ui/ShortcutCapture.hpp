// The invisible key catcher behind the Settings page's capture prompt. While it sits in a
// window it watches the application's key presses; while that window is the active one
// it hands each press to its handler and swallows it, so that no button fires and no
// field types. Presses in another window go on as usual. Main thread only.
#pragma once

#include <QWidget>
#include <functional>

#include "Quedra/shortcuts/Shortcut.hpp"

namespace quedra {

class ShortcutCapture : public QWidget {
 public:
  using Handler = std::function<void(const ShortcutKeyEvent&)>;

  explicit ShortcutCapture(Handler onKey, QWidget* parent = nullptr);
  ~ShortcutCapture() override;

  // Replaces the handler; it takes effect with the next press.
  void setOnKey(Handler onKey) { onKey_ = std::move(onKey); }
  // Whether the application-wide watch is installed (only while in a shown window).
  bool isWatching() const { return watching_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void watch(bool on);

  Handler onKey_;
  bool watching_ = false;
};

}  // namespace quedra
