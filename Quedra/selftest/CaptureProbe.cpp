#include "Quedra/selftest/CaptureProbe.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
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
    const auto file = std::filesystem::temp_directory_path() /
                      ("quedra-probe-" + platform::Uuid::random().string() + ".wav");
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
    auto firstBuffer = std::make_shared<std::atomic<Clock::rep>>(0);
    recording->addConsumer([firstBuffer](std::span<const float>) {
      Clock::rep expected = 0;
      firstBuffer->compare_exchange_strong(expected, Clock::now().time_since_epoch().count());
    });
    std::this_thread::sleep_for(kTakeLength);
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
    if (firstBuffer->load() == 0 && frames == 0) {
      err << "FAIL: run " << take << " captured no audio\n";
      return 1;
    }
    // Audio that came before the listener was attached arrived by the time start returned.
    const auto first =
        firstBuffer->load() ? Clock::time_point(Clock::duration(firstBuffer->load())) : returned;
    char line[256];
    std::snprintf(line, sizeof line, "run %d: start returned %.0f ms, first buffer %.0f ms, ", take,
                  milliseconds(requested, returned), milliseconds(requested, first));
    out << line << "average " << shortest(levels.average) << " dBFS, peak " << shortest(levels.peak)
        << " dBFS, " << frames << " frames\n";
    out.flush();
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
  }
  return 0;
}

}  // namespace quedra::selftest
