/*
 * Publishes the app's memory reading while the Models page can be seen and a model is loaded or
 * loading. `update` decides whether sampling runs: it starts the timer or stops it and clears the
 * reading, and each tick checks the same condition again. An empty `appMemory` means no sampling,
 * while an unavailable reading means sampling ran without getting a number. The bench mode listens
 * to the same observables and writes their changes as lines.
 */
#include "Quedra/controller/MemorySampler.hpp"

#include <algorithm>
#include <cstdio>

#include "Quedra/controller/ControllerServices.hpp"
#include "Quedra/runtime/MainLoop.hpp"
#include "Quedra/windows/MainWindow.hpp"
#include "Quedra/windows/NavigationStore.hpp"

namespace quedra {

MemorySampler::MemorySampler(Context context) : context_(std::move(context)) {}

MemorySampler::~MemorySampler() {
  // The bench subscriptions capture this object, so they have to be removed before it goes.
  for (const auto& cancel : benchCancellables_) cancel();
}

bool MemorySampler::isDue() const {
  const auto& services = context_.services;
  // An assigned checker replaces the window test entirely; the page and model conditions below
  // still apply.
  if (services.memoryWindowChecker) {
    if (!services.memoryWindowChecker()) return false;
  } else if (!context_.window || !context_.window->isVisible() || context_.window->isOccluded()) {
    return false;
  }
  if (context_.navigation.page() != WindowPage::models) return false;
  return context_.engine != nullptr || context_.phase() == ControllerPhase::loading;
}

void MemorySampler::update() {
  if (!isDue()) return stop();
  // Repeated updates keep the running timer instead of restarting its interval.
  if (timer_) return;
  // Samples at once, so the page need not wait a full interval for its first reading.
  sample();
  const double interval = context_.services.memorySamplingInterval;
  // The timer is cancelled with this object, so its work may use it.
  timer_ = context_.services.mainLoop->schedule(interval, interval, interval / 4, [this] {
    if (!timer_) return;
    if (isDue())
      sample();
    else
      stop();
  });
}

void MemorySampler::stop() {
  timer_.reset();
  // `update` comes here each time sampling is not due; the test avoids announcing an already empty
  // reading again.
  if (context_.appMemory()) context_.appMemory.set(std::nullopt);
}

void MemorySampler::sample() {
  const auto& reader = context_.services.memoryReader;
  const auto bytes = reader ? reader() : std::nullopt;
  const MemoryReading reading = bytes ? MemoryReading::measured(*bytes) : MemoryReading::unavailable();
  // Subscribers hear only changes.
  if (!context_.appMemory() || *context_.appMemory() != reading) context_.appMemory.set(reading);
}

void MemorySampler::startBench(std::optional<double> closeWindowAfterSeconds) {
  context_.navigation.page.set(WindowPage::models);
  context_.showWindow();
  auto& appMemory = context_.appMemory;
  auto& status = context_.status;
  const int memoryId = appMemory.subscribe([this](const std::optional<MemoryReading>& reading) {
    // Sampling that stops clears the reading, which writes no line.
    if (!reading) return;
    if (!reading->bytes) return writeBenchLine("memory-reading unavailable");
    writeBenchLine("memory-reading " + shortestDecimal(*reading->bytes) + " bytes \u00B7 " +
                   reading->display());
  });
  const int statusId =
      status.subscribe([this](const std::string& text) { writeBenchLine("status " + text); });
  benchCancellables_.push_back([&appMemory, memoryId] { appMemory.unsubscribe(memoryId); });
  benchCancellables_.push_back([&status, statusId] { status.unsubscribe(statusId); });
  if (!closeWindowAfterSeconds) return;
  benchCloseTask_ =
      context_.services.mainLoop->schedule(std::max(0.0, *closeWindowAfterSeconds), 0, 0, [this] {
        if (context_.window) context_.window->performClose();
        writeBenchLine("settings-window-closed");
      });
}

void MemorySampler::writeBenchLine(const std::string& text) {
  char stamp[64];
  // A clock value of 12.5 gives the prefix "[12.500] ".
  std::snprintf(stamp, sizeof stamp, "[%.3f] ", context_.services.clock->now().secondsSinceReferenceDate);
  context_.services.benchOutput(stamp + text + "\n");
}

}  // namespace quedra
