#include "Quedra/selftest/CaptureProbe.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "Quedra/capture/CaptureSessionRecording.hpp"
#include "Quedra/capture/SystemInputDevices.hpp"
#include "platform/audio/AudioFileReader.hpp"
#include "platform/audio/pulse/PulseSources.hpp"
#include "platform/core/Uuid.hpp"

namespace quedra::selftest {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTakes = 3;
constexpr auto kTakeLength = std::chrono::seconds(1);
// A source fed by an output (a virtual or loopback source) may deliver its first audio a
// whole output period after the recording started: the take is timed from that audio.
constexpr auto kFirstAudioDeadline = std::chrono::seconds(5);

double milliseconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// The shortest decimal that reads back as the same float.
std::string shortest(float value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

std::int64_t framesIn(const std::filesystem::path& file) {
  try {
    return platform::AudioFileReader(file).length();
  } catch (const std::exception&) {
    return 0;
  }
}

// The first failure the running recording reports, from the capture layer's threads.
struct ReportedFailure {
  std::mutex mutex;
  std::string message;
};

// Removes a take's file however the take ends.
struct TakeFile {
  std::filesystem::path path;
  ~TakeFile() {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
};

// What reached the recording's consumer: when the first buffer came and the loudest sample.
// The converter's tail comes at the stop, so it is read once the take has stopped.
struct Arrivals {
  std::mutex mutex;
  std::condition_variable arrived;
  std::optional<Clock::time_point> first;  // guarded by mutex
  std::atomic<float> loudest{0};

  void note(Clock::time_point when) {
    {
      std::lock_guard lock(mutex);
      if (first) return;
      first = when;
    }
    arrived.notify_all();
  }
  // The first buffer's time, once one came within `deadline`.
  std::optional<Clock::time_point> waitForFirst(Clock::time_point deadline) {
    std::unique_lock lock(mutex);
    arrived.wait_until(lock, deadline, [this] { return first.has_value(); });
    return first;
  }
};

float decibels(float magnitude) {
  return magnitude > 0 ? std::max(20 * std::log10(magnitude), -160.0f) : -160.0f;
}

}  // namespace

std::optional<std::string> CaptureProbe::device(const std::vector<std::string>& arguments) {
  const auto flag = std::find(arguments.begin(), arguments.end(), "--capture-probe");
  if (flag == arguments.end() || std::next(flag) == arguments.end() || *std::next(flag) == "--warm-up")
    return std::nullopt;
  return *std::next(flag);
}

int CaptureProbe::run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  if (platform::pulse::captureAuthorization() != platform::pulse::CaptureAuthorization::authorized) {
    out << "SKIPPED: no sound server answers, so there is no microphone to record from\n";
    return 0;
  }
  const auto chosen = device(arguments);
  SystemInputDevices devices;
  if (std::find(arguments.begin(), arguments.end(), "--warm-up") != arguments.end()) {
    const auto start = Clock::now();
    devices.connected();
    devices.systemDefault();
    char line[64];
    std::snprintf(line, sizeof line, "warm-up: device lookup %.0f ms", milliseconds(start, Clock::now()));
    out << line << '\n';
  }
  if (!chosen && !devices.systemDefault()) {
    out << "SKIPPED: the sound server has no microphone to record from\n";
    return 0;
  }
  auto failure = std::make_shared<ReportedFailure>();
  for (int take = 1; take <= kTakes; ++take) {
    if (take > 1) std::this_thread::sleep_for(kTakeLength);
    const TakeFile takeFile{std::filesystem::temp_directory_path() /
                            ("quedra-probe-" + platform::Uuid::random().string() + ".wav")};
    const auto& file = takeFile.path;
    const auto requested = Clock::now();
    std::shared_ptr<CaptureSessionRecording> recording;
    try {
      recording = CaptureSessionRecording::start(chosen, file, [failure](std::exception_ptr error) {
        std::lock_guard lock(failure->mutex);
        try {
          std::rethrow_exception(error);
        } catch (const std::exception& e) {
          if (failure->message.empty()) failure->message = e.what();
        }
      });
    } catch (const std::exception& error) {
      err << "FAIL: run " << take << " could not start: " << error.what() << '\n';
      return 1;
    }
    const auto returned = Clock::now();
    auto arrivals = std::make_shared<Arrivals>();
    recording->addConsumer([arrivals](std::span<const float> samples) {
      arrivals->note(Clock::now());
      float loudest = arrivals->loudest.load();
      for (const float sample : samples) loudest = std::max(loudest, std::fabs(sample));
      arrivals->loudest.store(loudest);
    });
    // Read before the stop: the converter's tail reaches the consumer at the stop, and is
    // no sign that the source delivered.
    const auto first = arrivals->waitForFirst(returned + kFirstAudioDeadline);
    if (first) std::this_thread::sleep_until(*first + kTakeLength);
    // The average is the input's as it stands; the peak is read from what the take wrote, once
    // it has stopped: a level read while the first buffer is still converted would say -160.
    const auto levels = recording->levels();
    try {
      recording->stop();
    } catch (const std::exception& error) {
      err << "FAIL: run " << take << " could not start: " << error.what() << '\n';
      return 1;
    }
    {
      std::lock_guard lock(failure->mutex);
      if (!failure->message.empty()) {
        err << "FAIL: the recording failed: " << failure->message << '\n';
        return 1;
      }
    }
    const auto frames = framesIn(file);
    const float peak = std::max(levels.peak, decibels(arrivals->loudest.load()));
    if (!first) {
      err << "FAIL: run " << take << " captured no audio within "
          << std::chrono::duration_cast<std::chrono::seconds>(kFirstAudioDeadline).count() << " s\n";
      return 1;
    }
    char line[256];
    std::snprintf(line, sizeof line, "run %d: start returned %.0f ms, first buffer %.0f ms, ", take,
                  milliseconds(requested, returned), milliseconds(requested, *first));
    out << line << "average " << shortest(levels.average) << " dBFS, peak " << shortest(peak) << " dBFS, "
        << frames << " frames\n";
    out.flush();
  }
  return 0;
}

}  // namespace quedra::selftest
