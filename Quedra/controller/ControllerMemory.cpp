// Memory sampling while the Models page is visible with a model loaded or loading, and the
// memory bench that reports the readings and status changes on standard output.
#include "Quedra/controller/Controller.hpp"
#include "Quedra/controller/UserInterface.hpp"
#include "Quedra/runtime/MainLoop.hpp"

namespace quedra {

bool Controller::isMemorySamplingDue() const {
  // A supplied checker replaces only the window test; the page and model conditions below still
  // apply.
  if (memoryWindowChecker) {
    if (!memoryWindowChecker()) return false;
  } else if (!settingsWindow_ || !settingsWindow_->isVisible() || settingsWindow_->isOccluded()) {
    return false;
  }
  if (navigation.page() != WindowPage::models) return false;
  // Loading counts by itself because loadModel resets the engine first; testing the engine alone
  // would stop the sampling during every load.
  return engine != nullptr || phase() == Phase::loading;
}

void Controller::updateMemorySampling() {
  if (!isMemorySamplingDue()) return stopMemorySampling();
  // A running timer is kept, so repeated calls neither restart the interval nor add readings.
  if (memoryTimer_) return;
  // The timer first fires a whole interval later, 2 seconds by default, so one reading is taken at
  // once.
  sampleMemory();
  memoryTimer_ = mainLoop->schedule(memorySamplingInterval, memorySamplingInterval,
                                    memorySamplingInterval / 4, weakly([](Controller& c) {
                                      // A tick arriving after stopMemorySampling must not publish,
                                      // or it would bring back the reading just cleared.
                                      if (!c.memoryTimer_) return;
                                      if (c.isMemorySamplingDue())
                                        c.sampleMemory();
                                      else
                                        c.stopMemorySampling();
                                    }));
}

void Controller::stopMemorySampling() {
  memoryTimer_.reset();
  // Cleared only when a reading is present, so stopping twice does not notify subscribers twice.
  if (appMemory()) appMemory.set(std::nullopt);
}

void Controller::sampleMemory() {
  // A missing reader and a failed reading both become the unavailable reading, which differs from
  // nullopt: nullopt means that nothing is being sampled.
  const auto bytes = memoryReader ? memoryReader() : std::nullopt;
  const MemoryReading reading = bytes ? MemoryReading::measured(*bytes) : MemoryReading::unavailable();
  // Subscribers hear only changes.
  if (!appMemory() || *appMemory() != reading) appMemory.set(reading);
}

void Controller::startMemoryBench(std::optional<double> closeWindowAfterSeconds) {
  navigation.page.set(WindowPage::models);
  showSettings();
  const int memoryId = appMemory.subscribe([this](const std::optional<MemoryReading>& reading) {
    // Sampling that stops sets nullopt, which gets no line in the bench output.
    if (!reading) return;
    if (!reading->bytes) return writeBenchLine("memory-reading unavailable");
    writeBenchLine("memory-reading " + shortestDecimal(*reading->bytes) + " bytes \u00B7 " +
                   reading->display());
  });
  const int statusId =
      status.subscribe([this](const std::string& text) { writeBenchLine("status " + text); });
  memoryBenchCancellables_.push_back([this, memoryId] { appMemory.unsubscribe(memoryId); });
  memoryBenchCancellables_.push_back([this, statusId] { status.unsubscribe(statusId); });
  if (!closeWindowAfterSeconds) return;
  // A negative delay is raised to zero, so -3 closes the window as soon as the loop runs the
  // timer. The closing line is written even when there is no window.
  benchCloseTask_ =
      mainLoop->schedule(std::max(0.0, *closeWindowAfterSeconds), 0, 0, weakly([](Controller& c) {
                           if (c.settingsWindow_) c.settingsWindow_->performClose();
                           c.writeBenchLine("settings-window-closed");
                         }));
}

}  // namespace quedra
