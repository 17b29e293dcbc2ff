// Sampling while the Models page shows a model, and the memory bench, through the controller.
#include <gtest/gtest.h>

#include "Quedra/controller/Controller.hpp"
#include "Quedra/controller/MemorySampler.hpp"
#include "Quedra/speech/TranscriptionEngine.hpp"
#include "tests/Quedra/support/ControllerFixture.hpp"

namespace quedra {
namespace {

using testing::ControllerFixture;
using Phase = Controller::Phase;
using testing::SilentEngine;

// Gives each test a started controller whose memory figures come from the reading field, so a test
// changes the measured memory by assigning to that field.
class MemorySamplerTest : public ControllerFixture {
 protected:
  void SetUp() override {
    // The base set-up comes first because startedController() relies on what the fixture prepares.
    ControllerFixture::SetUp();
    controller = startedController();
    // Captures this and not the number, so a later change to reading is seen by the next sample.
    controller->services().memoryReader = [this] { return reading; };
  }
  std::unique_ptr<Controller> controller;
  // Bytes handed to the sampler; std::nullopt is a measurement that could not be made and is
  // logged as unavailable.
  std::optional<double> reading = 2e6;
};

TEST_F(MemorySamplerTest, SamplesOnlyWhileTheModelsPageShowsALoadedOrLoadingModel) {
  controller->navigation.page.set(WindowPage::models);
  // After a page change these tests call update() by hand; a phase change gets there through its
  // observer.
  controller->memory().update();
  EXPECT_FALSE(controller->memory().isSampling()) << "no model loaded or loading";
  EXPECT_FALSE(controller->appMemory());

  controller->phase.set(Phase::loading);  // the phase observer re-evaluates
  EXPECT_TRUE(controller->memory().isSampling());
  EXPECT_EQ(controller->appMemory(), MemoryReading::measured(2e6));

  // The engine has to be in place before the phase goes idle: the observer checks again at that
  // moment, and without a loaded model sampling would stop.
  controller->engine = std::make_shared<SilentEngine>();
  controller->phase.set(Phase::idle);
  EXPECT_TRUE(controller->memory().isSampling());

  reading = 3e6;
  // Two seconds on the loop bring a tick, which moves the reading from 2e6 to 3e6 with no call to
  // update().
  loop->advance(2.0);
  EXPECT_EQ(controller->appMemory(), MemoryReading::measured(3e6));

  // Leaving the page stops sampling and clears the reading at once.
  controller->navigation.page.set(WindowPage::home);
  controller->memory().update();
  EXPECT_FALSE(controller->memory().isSampling());
  EXPECT_FALSE(controller->appMemory());
  // Stopping must also take the timer off the loop, or it would go on waking the program for
  // nothing.
  EXPECT_EQ(loop->timerCount(), 0u);
}

TEST_F(MemorySamplerTest, ClosingOrCoveringTheWindowStopsSampling) {
  controller->engine = std::make_shared<SilentEngine>();
  controller->navigation.page.set(WindowPage::models);
  controller->memory().update();
  ASSERT_TRUE(controller->memory().isSampling());
  // Covering is only a field set on the window, so the sampler learns of it at its next tick.
  ui->window->occluded = true;
  loop->advance(2.0);  // the tick re-checks
  EXPECT_FALSE(controller->memory().isSampling());

  ui->window->occluded = false;
  // Once sampling has stopped there is no tick left to notice the uncovered window, so update()
  // has to start it again.
  controller->memory().update();
  ASSERT_TRUE(controller->memory().isSampling());
  ui->window->performClose();
  loop->runPending();
  EXPECT_FALSE(controller->memory().isSampling());
}

TEST_F(MemorySamplerTest, WindowCheckerReplacesTheWindowTest) {
  controller->engine = std::make_shared<SilentEngine>();
  controller->navigation.page.set(WindowPage::models);
  bool seen = false;
  controller->services().memoryWindowChecker = [&] { return seen; };
  EXPECT_FALSE(controller->memory().isDue());
  seen = true;
  // The window is now hidden while the checker says it is seen; isDue() being true shows that the
  // checker's answer counts alone.
  ui->window->visible = false;
  EXPECT_TRUE(controller->memory().isDue());
}

TEST_F(MemorySamplerTest, BenchWritesTimeStampedChangesOnly) {
  controller->engine = std::make_shared<SilentEngine>();
  controller->memory().startBench(std::nullopt);
  EXPECT_EQ(controller->navigation.page(), WindowPage::models);
  ASSERT_EQ(benchLines.size(), 2u) << "the current reading and status come at once";
  // The 1.9 MB is 2000000 / 1048576 = 1.907, cut to one decimal. The stamp is the clock's time in
  // seconds with three decimals.
  EXPECT_EQ(benchLines[0], "[700000000.000] memory-reading 2000000.0 bytes \u00B7 1.9 MB\n");
  EXPECT_EQ(benchLines[1], "[700000000.000] status Choose a model to get started\n");

  loop->advance(2.0);  // equal reading: no assignment, no line
  EXPECT_EQ(benchLines.size(), 2u);
  reading = std::nullopt;
  // The clock and the loop move separately: the clock adds 4.250 seconds to the stamp, and the
  // loop makes the tick happen that takes the new reading.
  clock->advance(std::chrono::milliseconds(4250));
  loop->advance(2.0);
  controller->status.set("Ready");
  EXPECT_EQ(benchLines, (std::vector<std::string>{benchLines[0], benchLines[1],
                                                  "[700000004.250] memory-reading unavailable\n",
                                                  "[700000004.250] status Ready\n"}));
  loop->advance(600);
  EXPECT_EQ(benchLines.size(), 4u + 0u) << "without a number the window is never closed";
  EXPECT_TRUE(ui->window->visible);
}

TEST_F(MemorySamplerTest, BenchClosesTheWindowAfterTheGivenSeconds) {
  controller->engine = std::make_shared<SilentEngine>();
  controller->memory().startBench(3);
  // At 2.9 of the 3 seconds the window must still be open; the further 0.1 reaches the limit
  // exactly.
  loop->advance(2.9);
  EXPECT_TRUE(ui->window->visible);
  loop->advance(0.1);
  EXPECT_FALSE(ui->window->visible);
  EXPECT_EQ(benchLines.back(), "[700000000.000] settings-window-closed\n");
  EXPECT_FALSE(controller->memory().isSampling()) << "the close notification stops sampling";
  EXPECT_FALSE(controller->appMemory());
  // The bench goes on logging status changes after the window has closed and sampling has ended.
  controller->status.set("Later");
  EXPECT_EQ(benchLines.back(), "[700000000.000] status Later\n");
}

}  // namespace
}  // namespace quedra
