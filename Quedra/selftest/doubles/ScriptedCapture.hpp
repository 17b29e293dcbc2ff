// The controller's capture starter without a microphone: records every start request,
// writes the recording's file as a capture opens it (the 11 bytes "smoke audio", which no
// engine of the checks reads), and hands out ScriptedRecordings reading as silence unless
// levels are scripted; a start can be refused with an error, for one unavailable device,
// held open after writing its file, or report a failure through its handler while it
// starts. Thread-safe: starts run on the background.
#pragma once

#include <condition_variable>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Quedra/controller/ControllerServices.hpp"
#include "Quedra/selftest/doubles/ScriptedRecording.hpp"

namespace quedra::selftest {

class ScriptedCapture {
 public:
  struct Request {
    std::optional<std::string> device;
    std::filesystem::path file;
    ControllerServices::CaptureFailureHandler onFailure;
  };

  static constexpr std::string_view kContent = "smoke audio";

  ScriptedCapture() = default;
  // Deletes the recording files still there: a check that failed midway leaves none.
  ~ScriptedCapture();
  ScriptedCapture(const ScriptedCapture&) = delete;
  ScriptedCapture& operator=(const ScriptedCapture&) = delete;

  // The starter to put in ControllerServices::captureStarter; it keeps `capture` alive.
  static ControllerServices::CaptureStarter starter(std::shared_ptr<ScriptedCapture> capture);

  // Starts throw `error` (nullptr: they succeed again).
  void failStarts(std::exception_ptr error);
  // Starts from the device `uniqueID` throw the capture layer's "device unavailable".
  void makeUnavailable(std::string uniqueID);
  // Starts report the capture layer's "interrupted" through their failure handler before
  // they return their recording.
  void failWhileStarting(bool fails);

  // The levels recordings started from now on report.
  void scriptLevels(AudioLevels levels);

  // The next start writes its file and then waits, on its own thread, until
  // `releaseHeldStart`; it then throws `error` (making no recording), or goes on as any
  // start when there is none. The destructor releases it.
  void holdNextStart();
  bool hasHeldStart() const;
  void releaseHeldStart(std::exception_ptr error);

  std::vector<Request> requests() const;
  std::vector<std::shared_ptr<ScriptedRecording>> recordings() const;

 private:
  std::shared_ptr<AudioRecording> start(const std::optional<std::string>& device,
                                        const std::filesystem::path& file,
                                        ControllerServices::CaptureFailureHandler onFailure);

  mutable std::mutex mutex_;
  std::vector<Request> requests_;
  std::vector<std::shared_ptr<ScriptedRecording>> recordings_;
  std::exception_ptr startError_;
  std::set<std::string> unavailable_;
  AudioLevels levels_;
  bool failsWhileStarting_ = false;
  std::condition_variable released_;
  bool holdNext_ = false;
  bool holding_ = false;
  std::exception_ptr heldError_;
};

}  // namespace quedra::selftest
