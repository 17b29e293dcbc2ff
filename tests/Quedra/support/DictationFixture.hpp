// A started controller with a loaded scripted engine, virtual time shared by the main
// loop, the controller's clock and the shortcut clock, and helpers that drive a dictation
// through the hot key's grabber the way the X server would.
#pragma once

#include <X11/keysym.h>

#include <functional>
#include <memory>
#include <utility>

#include "Quedra/controller/Controller.hpp"
#include "tests/Quedra/support/ControllerFixture.hpp"

namespace quedra::testing {

class DictationFixture : public ControllerFixture {
 protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    startController();
  }
  void TearDown() override {
    controller.reset();
    ControllerFixture::TearDown();
  }

  // A started controller over the doubles with `loaded` as its engine (the scripted one when
  // none is given); `prepare` sets what the test needs in place before it starts.
  void startController(std::shared_ptr<TranscriptionEngine> loaded = nullptr,
                       const std::function<void(Controller&)>& prepare = {}) {
    controller = makeController();
    controller->services().clock = std::make_shared<LoopClock>(loop);
    controller->services().shortcutClock = [loop = loop] { return loop->now(); };
    controller->engine = loaded ? std::move(loaded) : engine;
    controller->loadedModel.set("parakeet-tdt-0.6b-v3");
    if (prepare) prepare(*controller);
    target = textField();
    controller->start(nullptr);
    loop->runPending();
  }

  // Runs background jobs and the main-thread work they post until nothing is left.
  void settle() {
    while (!background->jobs.empty() || loop->pendingCount() > 0) {
      background->runAll();
      loop->runPending();
    }
  }
  // The hot key's events, delivered on the main loop's next turn.
  void press() { key(XK_space, true); }
  void release() { key(XK_space, false); }
  void escape() {
    key(XK_Escape, true);
    key(XK_Escape, false);
  }
  void key(unsigned keysym, bool pressed) {
    grabber->send(keysym, pressed);
    loop->runPending();
  }
  // A dictation recording from the start: pressed, granted and capturing.
  void startRecording() {
    press();
    settle();
    release();
  }
  Controller::Phase phase() const { return controller->phase(); }

  std::shared_ptr<ScriptedEngine> engine = std::make_shared<ScriptedEngine>();
  std::unique_ptr<Controller> controller;
};

}  // namespace quedra::testing
