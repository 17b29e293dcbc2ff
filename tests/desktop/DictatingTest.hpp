// The fixture of the dictation suites: the dictating user's settings and stores, a private
// sound server with the test microphone, and a started controller whose model has loaded.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "Quedra/controller/Controller.hpp"
#include "tests/support/pulse/PipeSource.hpp"
#include "tests/support/pulse/PulseDaemon.hpp"

namespace quedra::desktop_testing {

class DictatingTest : public ::testing::Test {
 protected:
  using Phase = Controller::Phase;

  static void SetUpTestSuite();

  // Starts the controller and waits until its model has loaded.
  void SetUp() override;
  // Lets go of the shortcut out of the box, then of the controller.
  void TearDown() override;

  // Whether the dictation is over: idle, with no transcription still coming.
  bool finished() const;

  testing_support::PulseDaemon daemon;
  // At the recognizer's own rate, so the coded samples arrive as they were written.
  testing_support::PipeSource microphone{daemon, "mic", "Test Microphone", {"float32le", 16000, 1}};
  std::unique_ptr<Controller> controller;
};

}  // namespace quedra::desktop_testing
