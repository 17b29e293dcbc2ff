// Doubles of what a dictation reaches outside the controller: key grabs, the background,
// capture, the engine, the clipboard, and a clock that follows the manual main loop.
#pragma once

#include <deque>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "Quedra/capture/AudioRecording.hpp"
#include "Quedra/delivery/PasteboardWriting.hpp"
#include "Quedra/runtime/BackgroundWork.hpp"
#include "Quedra/speech/TranscriptionEngine.hpp"
#include "Quedra/stores/InMemoryHistoryStorage.hpp"
#include "Quedra/stores/InMemoryStatsStorage.hpp"
#include "Quedra/stores/TextNormalizing.hpp"
#include "platform/core/Clock.hpp"
#include "platform/desktop/KeyGrabber.hpp"
#include "tests/Quedra/support/ManualMainLoop.hpp"

namespace quedra::testing {

// Grabs what it is asked to unless the combination is listed as taken; sends events to the
// installed handler on request, as the X server would.
struct FakeKeyGrabber final : platform::desktop::KeyGrabber {
  std::set<std::pair<std::uint32_t, std::uint32_t>> takenElsewhere;
  bool reachable = true;
  std::map<int, platform::desktop::KeyCombination> grabs;
  int nextToken = 0;
  int ungrabs = 0;
  Handler handler;

  platform::desktop::Grab grab(const platform::desktop::KeyCombination& combination) override {
    if (!reachable) return {};
    if (takenElsewhere.count({combination.keysym, combination.modifiers}))
      return {platform::desktop::GrabStatus::inUse, 0};
    grabs[++nextToken] = combination;
    return {platform::desktop::GrabStatus::grabbed, nextToken};
  }
  void ungrab(int token) override { ungrabs += static_cast<int>(grabs.erase(token)); }
  void setHandler(Handler value) override { handler = std::move(value); }

  // The token of the grab of `keysym`, 0 when it is not grabbed.
  int tokenOf(std::uint32_t keysym) const {
    for (const auto& [token, combination] : grabs)
      if (combination.keysym == keysym) return token;
    return 0;
  }
  bool isGrabbed(std::uint32_t keysym) const { return tokenOf(keysym) != 0; }
  // Sends an event for the grab of `keysym` (nothing when it is not grabbed).
  void send(std::uint32_t keysym, bool pressed) const {
    if (const int token = tokenOf(keysym); token && handler) handler(token, pressed);
  }
};

// Keeps jobs until the test runs them, on the test's thread.
struct ManualBackgroundWork final : BackgroundWork {
  std::deque<std::function<void()>> jobs;
  void run(std::function<void()> job) override { jobs.push_back(std::move(job)); }
  // Runs the jobs queued now and those they queue.
  void runAll() {
    while (!jobs.empty()) {
      auto job = std::move(jobs.front());
      jobs.pop_front();
      job();
    }
  }
};

// Seconds of the manual loop's virtual time after a fixed date.
struct LoopClock final : platform::Clock {
  explicit LoopClock(std::shared_ptr<ManualMainLoop> loop) : loop(std::move(loop)) {}
  std::shared_ptr<ManualMainLoop> loop;
  platform::Date start{700000000};
  platform::Date now() const override {
    return platform::Date{start.secondsSinceReferenceDate + loop->now()};
  }
  Instant monotonicNow() const override {
    return Instant{} + std::chrono::duration_cast<Duration>(std::chrono::duration<double>(loop->now()));
  }
  void sleepFor(Duration) override {}
};

// A recording whose levels the test sets. Starting it writes the file, as a capture does.
struct ScriptedRecording final : AudioRecording {
  AudioLevels current{-20, -10};
  std::exception_ptr stopFailure;
  int stops = 0;
  AudioLevels levels() const override { return current; }
  void stop() override {
    ++stops;
    if (stopFailure) std::rethrow_exception(stopFailure);
  }
  platform::Uuid addConsumer(Consumer) override { return platform::Uuid::random(); }
  void removeConsumer(const platform::Uuid&) override {}
};

// A recording that hands the samples a test pushes to its consumers, as the capture
// thread hands on converted buffers. Thread-safe.
struct FedRecording final : AudioRecording {
  AudioLevels levels() const override { return {-20, -10}; }
  void stop() override {}
  platform::Uuid addConsumer(Consumer consumer) override {
    std::lock_guard lock(mutex);
    const platform::Uuid id = platform::Uuid::random();
    consumers[id] = std::move(consumer);
    return id;
  }
  void removeConsumer(const platform::Uuid& id) override {
    std::lock_guard lock(mutex);
    consumers.erase(id);
  }
  // Pushes `samples` in 100 ms blocks.
  void push(const std::vector<float>& samples) {
    for (std::size_t at = 0; at < samples.size(); at += 1600) {
      const auto block =
          std::span<const float>(samples).subspan(at, std::min<std::size_t>(1600, samples.size() - at));
      std::map<platform::Uuid, Consumer> current;
      {
        std::lock_guard lock(mutex);
        current = consumers;
      }
      for (const auto& [id, consumer] : current) consumer(block);
    }
  }
  std::size_t consumerCount() const {
    std::lock_guard lock(mutex);
    return consumers.size();
  }

  mutable std::mutex mutex;
  std::map<platform::Uuid, Consumer> consumers;
};

// What the controller's capture starter was asked, and what it answers.
struct ScriptedCapture {
  struct Call {
    std::optional<std::string> device;
    std::filesystem::path file;
    std::function<void(std::exception_ptr)> onFailure;
  };
  std::vector<Call> calls;
  // Answers in order; when they run out, a new ScriptedRecording.
  std::deque<std::exception_ptr> failures;
  // Reported through the failure handler before a start returns.
  std::exception_ptr reportWhileStarting;
  std::shared_ptr<ScriptedRecording> last;

  std::shared_ptr<AudioRecording> start(const std::optional<std::string>& device,
                                        const std::filesystem::path& file,
                                        std::function<void(std::exception_ptr)> onFailure) {
    calls.push_back({device, file, onFailure});
    std::ofstream(file) << "RIFF";
    if (!failures.empty()) {
      auto failure = failures.front();
      failures.pop_front();
      if (failure) std::rethrow_exception(failure);
    }
    last = std::make_shared<ScriptedRecording>();
    if (reportWhileStarting) onFailure(reportWhileStarting);
    return last;
  }
};

// An engine that answers with a scripted text or error.
struct ScriptedEngine final : TranscriptionEngine {
  double minimum = 0.3;
  std::string text = "hello world";
  std::exception_ptr failure;
  std::vector<std::filesystem::path> files;
  std::vector<std::string> languages;
  double minimumRecordingDuration() const override { return minimum; }
  std::string transcribe(const std::filesystem::path& audio, const std::string& language,
                         std::stop_token) override {
    files.push_back(audio);
    languages.push_back(language);
    if (failure) std::rethrow_exception(failure);
    return text;
  }
  std::shared_ptr<PreviewStreamer> makePreview() override { return nullptr; }
};

// Normalizes with a scripted function (by default, the text unchanged).
struct ScriptedNormalizer final : TextNormalizing {
  std::function<std::string(const std::string&)> apply = [](const std::string& text) { return text; };
  std::string normalize(const std::string& text) override { return apply(text); }
};

// In-memory storages that refuse every write while `refuses` is set.
struct RefusableHistoryStorage final : HistoryStorage {
  InMemoryHistoryStorage memory;
  bool refuses = false;
  std::optional<std::string> load() override { return memory.load(); }
  void append(std::string_view record) override {
    if (refuses) throw std::runtime_error("the disk is full");
    memory.append(record);
  }
  void replace(std::string_view bytes) override {
    if (refuses) throw std::runtime_error("the disk is full");
    memory.replace(bytes);
  }
};
struct RefusableStatsStorage final : StatsStorage {
  InMemoryStatsStorage memory;
  bool refuses = false;
  std::optional<std::string> load() override { return memory.load(); }
  void replace(std::string_view bytes) override {
    if (refuses) throw std::runtime_error("the disk is full");
    memory.replace(bytes);
  }
};

struct ScriptedPasteboard final : PasteboardWriting {
  bool accepts = true;
  std::vector<std::string> written;
  bool setTranscript(const std::string& text) override {
    written.push_back(text);
    return accepts;
  }
};

}  // namespace quedra::testing
