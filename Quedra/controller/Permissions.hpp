// The permissions the Home page shows (the microphone, whether the paste keystroke can be
// sent) and the action it offers for the microphone. A request's answer that arrives once this object is gone
// changes nothing.
//
// Thread-compatible: used on the main thread only.
#pragma once

#include <functional>
#include <memory>

#include "Quedra/capture/MicrophoneAccess.hpp"
#include "Quedra/runtime/MainLoop.hpp"
#include "Quedra/runtime/Observable.hpp"

namespace quedra {

struct ControllerServices;

class Permissions {
 public:
  // What the permissions read and write of their owner; every part must outlive this
  // object. The services (the microphone access, the checkers, the URL opener) are read
  // at each step.
  struct Context {
    const ControllerServices& services;
    Observable<MicrophoneAccess>& microphone;
    Observable<bool>& accessibilityTrusted;
  };

  explicit Permissions(Context context);
  Permissions(const Permissions&) = delete;
  Permissions& operator=(const Permissions&) = delete;

  // Reads both permissions again; each property is assigned only when it changed. While no
  // sound server answers, it is asked again every `kFollowSeconds` on the background, so the
  // pages show its return as it happens.
  void refresh();
  static constexpr double kFollowSeconds = 1.0;
  // Asks for the microphone (or opens the desktop's sound settings after a refusal), then
  // re-reads the permissions and calls `done`. A sound server that did not answer is asked
  // again, never taken for a refusal.
  void requestMicrophoneFromHome(std::function<void()> done = {});

 private:
  void setMicrophone(MicrophoneAccess access);
  void askSoundServer();

  Context context_;
  // Repeats while the sound server is away; an ask runs at a time.
  std::unique_ptr<Timer> follow_;
  bool asking_ = false;
  std::shared_ptr<bool> lifetime_ = std::make_shared<bool>(true);
};

}  // namespace quedra
