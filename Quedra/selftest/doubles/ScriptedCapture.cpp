/*
 * Stands in for a microphone by writing a small file for each start and returning a scripted
 * recording. A start logs its request, refuses an unavailable device, writes the file, waits if
 * held, throws a scripted error if there is one, and only then makes the recording. One mutex
 * guards the script and the logs, so checks can change or read them while starts run on other
 * threads.
 */
#include "Quedra/selftest/doubles/ScriptedCapture.hpp"

#include <cerrno>
#include <fstream>
#include <system_error>
#include <utility>

#include "Quedra/capture/CaptureError.hpp"

namespace quedra::selftest {

ScriptedCapture::~ScriptedCapture() {
  releaseHeldStart(nullptr);
  // The log also lists refused starts that wrote no file. Removing a missing file is no error, and
  // the error code overload keeps other failures from throwing out of the destructor.
  for (const auto& request : requests_) {
    std::error_code ignored;
    std::filesystem::remove(request.file, ignored);
  }
}

ControllerServices::CaptureStarter ScriptedCapture::starter(std::shared_ptr<ScriptedCapture> capture) {
  return [capture](const std::optional<std::string>& device, const std::filesystem::path& file,
                   ControllerServices::CaptureFailureHandler onFailure) {
    return capture->start(device, file, std::move(onFailure));
  };
}

std::shared_ptr<AudioRecording> ScriptedCapture::start(const std::optional<std::string>& device,
                                                       const std::filesystem::path& file,
                                                       ControllerServices::CaptureFailureHandler onFailure) {
  std::unique_lock lock(mutex_);
  // Logged before anything can fail, so refused starts are listed too. The handler is copied
  // because it may be called below.
  requests_.push_back({device, file, onFailure});
  // An absent device leaves no file behind, as the capture layer's refusal does.
  if (device && unavailable_.count(*device)) throw CaptureError(CaptureError::Code::deviceUnavailable);
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << kContent;
    // Closing flushes the buffered bytes, so a late write error shows in the stream state tested
    // next.
    out.close();
    if (!out) throw std::system_error(errno, std::generic_category(), "writing " + file.string());
  }
  // Held after the file is written: a start that opened its file and then hangs.
  if (std::exchange(holdNext_, false)) {
    holding_ = true;
    // Waiting gives up the mutex, so checks can still call the other methods. Errors and levels
    // scripted meanwhile apply to this start once it goes on.
    released_.wait(lock, [&] { return !holding_; });
    if (auto error = std::exchange(heldError_, nullptr)) std::rethrow_exception(error);
  }
  if (startError_) std::rethrow_exception(startError_);
  auto recording = std::make_shared<ScriptedRecording>(levels_);
  recordings_.push_back(recording);
  if (failsWhileStarting_) {
    // The handler runs unlocked because it may call back into this object, and the mutex is not
    // recursive. The recording is already listed and is still returned.
    lock.unlock();
    onFailure(std::make_exception_ptr(CaptureError(CaptureError::Code::interrupted)));
  }
  return recording;
}

void ScriptedCapture::failWhileStarting(bool fails) {
  std::lock_guard lock(mutex_);
  failsWhileStarting_ = fails;
}

void ScriptedCapture::holdNextStart() {
  std::lock_guard lock(mutex_);
  holdNext_ = true;
}

bool ScriptedCapture::hasHeldStart() const {
  std::lock_guard lock(mutex_);
  return holding_;
}

void ScriptedCapture::releaseHeldStart(std::exception_ptr error) {
  std::lock_guard lock(mutex_);
  // With no start held the error is dropped, not kept for a later one.
  if (!holding_) return;
  holding_ = false;
  heldError_ = std::move(error);
  released_.notify_all();
}

void ScriptedCapture::failStarts(std::exception_ptr error) {
  std::lock_guard lock(mutex_);
  startError_ = std::move(error);
}

void ScriptedCapture::scriptLevels(AudioLevels levels) {
  std::lock_guard lock(mutex_);
  levels_ = levels;
}

void ScriptedCapture::makeUnavailable(std::string uniqueID) {
  std::lock_guard lock(mutex_);
  unavailable_.insert(std::move(uniqueID));
}

std::vector<ScriptedCapture::Request> ScriptedCapture::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<std::shared_ptr<ScriptedRecording>> ScriptedCapture::recordings() const {
  std::lock_guard lock(mutex_);
  return recordings_;
}

}  // namespace quedra::selftest
