/*
 * Sets up and tears down the process-wide state that hub code reads: environment variables, the
 * offline switch and the retry sleeper. The constructor installs all three, and the sleeper then
 * records pauses into the environment object, so that object must outlive any retrying work. The
 * free helpers print progress, capture a thrown error and make file contents for the tests.
 */
#include "tests/Rivulet/support/HubTestEnvironment.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>

#include "Rivulet/hub/DownloadError.hpp"
#include "Rivulet/hub/HFClient.hpp"

namespace rivulet {

// Lives in the phase's own namespace because GoogleTest finds PrintTo by argument-dependent
// lookup.
void PrintTo(const DownloadPhase& phase, std::ostream* out) {
  switch (phase.kind) {
    case DownloadPhase::Kind::listing:
      *out << "listing";
      break;
    case DownloadPhase::Kind::downloading:
      *out << "downloading(" << phase.completedFiles << "/" << phase.totalFiles;
      // Bytes appear only when a total is known: "downloading(1/3)" against "downloading(1/3,
      // 10/64 bytes)".
      if (phase.bytesTotal > 0) *out << ", " << phase.bytesDone << "/" << phase.bytesTotal << " bytes";
      *out << ")";
      break;
    case DownloadPhase::Kind::converting:
      *out << "converting(" << phase.converted << ")";
      break;
    case DownloadPhase::Kind::compiling:
      *out << "compiling(\"" << phase.modelName << "\")";
      break;
  }
}

void PrintTo(const DownloadProgress& progress, std::ostream* out) {
  *out << progress.fractionCompleted << " ";
  PrintTo(progress.phase, out);
}

}  // namespace rivulet

namespace rivulet::testing {

HubTestEnvironment::HubTestEnvironment() {
  // A download looks for the converter before it asks the hub for a checkpoint, which these
  // hubs do not serve; should one be converted all the same, the stand-in says so and fails.
  const std::filesystem::path converter = folder / "convert-model";
  // The temporary stream closes at the end of this statement, so the script is complete before it
  // is made executable.
  std::ofstream(converter) << "#!/bin/sh\necho 'convert-model: the hub tests convert nothing'\nexit 1\n";
  std::filesystem::permissions(converter, std::filesystem::perms::owner_all);
  environment.set("REGISTRY_URL", hub.baseUrl())
      .set("QUEDRA_CONVERTER", converter.string())
      .set("MODEL_REGISTRY_URL", std::nullopt)
      .set("HF_TOKEN", std::nullopt)
      .set("HUGGING_FACE_HUB_TOKEN", std::nullopt)
      .set("HUGGINGFACEHUB_API_TOKEN", std::nullopt)
      .set("XDG_DATA_HOME", (folder / "data").string())
      .set("HOME", (folder / "home").string());
  HFClient::setOfflineMode(false);
  // Returns at once instead of sleeping, so a 1500 ms pause costs nothing and is recorded as 1.5.
  // A stop request throws before the recording, so a cancelled pause is not counted.
  previousSleeper_ = RetryPolicy::setSleeper([this](std::chrono::nanoseconds duration, std::stop_token stop) {
    if (stop.stop_requested()) throw CancellationError();
    platform::MutexLock lock(mutex_);
    pauses_.push_back(std::chrono::duration<double>(duration).count());
  });
}

HubTestEnvironment::~HubTestEnvironment() {
  // The installed sleeper holds a pointer to this object, so the old one goes back before the
  // mutex and the list are destroyed.
  RetryPolicy::setSleeper(std::move(previousSleeper_));
  HFClient::setOfflineMode(false);
}

std::vector<double> HubTestEnvironment::pauses() const {
  platform::MutexLock lock(mutex_);
  return pauses_;
}

std::vector<std::string> HubTestEnvironment::downloadLogsContaining(const std::string& text) const {
  std::vector<std::string> out;
  for (const auto& message : logs.messages("DownloadUtils")) {
    if (message.find(text) != std::string::npos) out.push_back(message);
  }
  return out;
}

DownloadError thrownDownloadError(const std::function<void()>& run) {
  try {
    run();
  } catch (const DownloadError& error) {
    return error;
  }
  // This does not stop the test, so a value must still be returned. Exceptions of other types pass
  // through to the caller.
  ADD_FAILURE() << "expected a DownloadError";
  return DownloadError::invalidResponse();
}

std::string patternBytes(std::size_t size, char seed) {
  std::string text(size, '\0');
  // The pattern repeats every 23 letters, A to W: seed 'A' (65) starts at 65 % 23 = 19, giving
  // "TUVWA". Seeds 23 apart give equal text.
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('A' + (i + seed) % 23);
  return text;
}

OfflineGuard::OfflineGuard() { HFClient::setOfflineMode(true); }
// Switches offline mode off rather than restoring the earlier value, so the end of an inner guard
// also ends an outer one's effect.
OfflineGuard::~OfflineGuard() { HFClient::setOfflineMode(false); }

}  // namespace rivulet::testing
