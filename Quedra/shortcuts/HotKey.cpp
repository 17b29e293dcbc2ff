#include "Quedra/shortcuts/HotKey.hpp"

#include <set>

#include "Quedra/runtime/MainLoop.hpp"
#include "Quedra/shortcuts/HotKeyError.hpp"
#include "Quedra/shortcuts/ShortcutKeys.hpp"
#include "platform/core/Mutex.hpp"

namespace quedra {

using platform::desktop::GrabStatus;

// What the grabber's thread reaches: the loop to post to, and the hot key while it lives.
struct HotKey::Dispatch {
  platform::Mutex lock;
  std::shared_ptr<MainLoop> loop QUEDRA_GUARDED_BY(lock);
  HotKey* owner = nullptr;     // main thread only; cleared at teardown
  int shortcutToken = 0;       // main thread only
  int escapeToken = 0;         // main thread only
  std::set<int> escapeTokens;  // every Escape grab so far: a release may follow its ungrab
};

HotKey::HotKey(std::shared_ptr<platform::desktop::KeyGrabber> grabber)
    : grabber_(std::move(grabber)), dispatch_(std::make_shared<Dispatch>()) {
  dispatch_->owner = this;
  grabber_->setHandler([dispatch = dispatch_](int token, bool pressed) {
    std::shared_ptr<MainLoop> loop;
    {
      platform::MutexLock guard(dispatch->lock);
      loop = dispatch->loop;
    }
    if (!loop) return;
    loop->post([dispatch, token, pressed] {
      if (dispatch->owner) dispatch->owner->deliver(token, pressed);
    });
  });
}

HotKey::~HotKey() {
  setCancellationEnabled(false);
  if (dispatch_->shortcutToken != 0) grabber_->ungrab(dispatch_->shortcutToken);
  grabber_->setHandler({});
  dispatch_->owner = nullptr;
  onCancel = onPress = onRelease = nullptr;
}

void HotKey::useMainLoop(std::shared_ptr<MainLoop> loop) {
  platform::MutexLock guard(dispatch_->lock);
  dispatch_->loop = std::move(loop);
}

void HotKey::registerShortcut(const Shortcut& shortcut) {
  const auto combination = shortcut_keys::combination(shortcut);
  if (!combination) throw HotKeyError(HotKeyError::kInvalid);
  // Grabbing it again would find it held by this very registration.
  if (dispatch_->shortcutToken != 0 && combination == shortcutCombination_) return;
  const auto grab = grabber_->grab(*combination);
  switch (grab.status) {
    case GrabStatus::grabbed:
      break;
    case GrabStatus::inUse:
      throw HotKeyError(HotKeyError::kExists);
    case GrabStatus::unavailable:
      throw HotKeyError(HotKeyError::kInvalid);
  }
  if (dispatch_->shortcutToken != 0) grabber_->ungrab(dispatch_->shortcutToken);
  dispatch_->shortcutToken = grab.token;
  shortcutCombination_ = combination;
}

void HotKey::setCancellationEnabled(bool enabled) {
  if (enabled && dispatch_->escapeToken == 0) {
    auto escape = shortcut_keys::combination(Shortcut{Shortcut::kEscapeKey, 0, ""});
    // The shortcut's modifiers may still be held when Escape is pressed.
    escape->anyModifiers = true;
    dispatch_->escapeToken = grabber_->grab(*escape).token;
    if (dispatch_->escapeToken != 0) dispatch_->escapeTokens.insert(dispatch_->escapeToken);
  } else if (!enabled && dispatch_->escapeToken != 0) {
    grabber_->ungrab(dispatch_->escapeToken);
    dispatch_->escapeToken = 0;
  }
}

bool HotKey::cancellationEnabled() const { return dispatch_->escapeToken != 0; }

void HotKey::deliver(int token, bool pressed) {
  // Any grab but Escape counts as the shortcut, also a replaced one whose event was queued.
  if (dispatch_->escapeTokens.count(token)) {
    if (pressed && onCancel) onCancel();
  } else if (pressed) {
    if (onPress) onPress();
  } else if (onRelease) {
    onRelease();
  }
}

}  // namespace quedra
