#include "Quedra/selftest/doubles/ScriptedCapture.hpp"

#include <fstream>

#include "Quedra/capture/CaptureError.hpp"

namespace quedra::selftest {

ScriptedCapture::~ScriptedCapture() {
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
  std::lock_guard lock(mutex_);
  requests_.push_back({device, file, onFailure});
  // An absent device leaves no file behind, as the capture layer's refusal does.
  if (device && unavailable_.count(*device)) throw CaptureError(CaptureError::Code::deviceUnavailable);
  if (startError_) std::rethrow_exception(startError_);
  std::ofstream(file, std::ios::binary) << "RIFF";
  auto recording = std::make_shared<ScriptedRecording>(levels_);
  recordings_.push_back(recording);
  return recording;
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
