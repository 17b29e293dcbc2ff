// The self-test's doubles script what their checks rely on: the capture double writes its
// file before it parks or fails and reads as silence, the registrar fails with the code it
// is given, and the suspended engine ends only by its cancellation.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <exception>
#include <fstream>
#include <iterator>
#include <stop_token>
#include <thread>

#include "Quedra/capture/CaptureError.hpp"
#include "Quedra/core/CancellationError.hpp"
#include "Quedra/menus/Menu.hpp"
#include "Quedra/selftest/doubles/ScriptedCapture.hpp"
#include "Quedra/selftest/doubles/ScriptedRegistrar.hpp"
#include "Quedra/selftest/doubles/SuspendedEngine.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace quedra::selftest {
namespace {

using Code = CaptureError::Code;

// A file that cannot be opened gives no value, while an empty one gives an empty string, so a
// comparison with the expected text fails for either and tells them apart.
std::optional<std::string> contents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Rethrowing is the way to get at the type behind an exception_ptr. No error and an error of
// another type both give no code, so a check against an expected code fails for them.
std::optional<Code> captureCode(std::exception_ptr error) {
  try {
    // Rethrowing a null pointer is undefined behaviour, hence the test first.
    if (error) std::rethrow_exception(error);
  } catch (const CaptureError& failure) {
    return failure.code();
  } catch (...) {
  }
  return std::nullopt;
}

class ScriptedCaptureTest : public ::testing::Test {
 protected:
  // A start on a thread of its own, as the controller's background runs it.
  std::jthread startInBackground(const std::filesystem::path& file) {
    // The path is copied into the thread because the caller's reference may end before the thread
    // does. The fixture must outlive the thread, which writes to thrown.
    return std::jthread([this, file] {
      try {
        starter(std::nullopt, file, [](std::exception_ptr) {});
      } catch (...) {
        // An exception that left the thread function would end the process. It is kept here
        // instead, and may be read only once the thread has been joined.
        thrown = std::current_exception();
      }
    });
  }

  testing_support::TemporaryDirectory folder;
  std::shared_ptr<ScriptedCapture> capture = std::make_shared<ScriptedCapture>();
  // The starter is made from the capture above it, so the member order matters, and a test that
  // replaces the capture must make a new starter too.
  ControllerServices::CaptureStarter starter = ScriptedCapture::starter(capture);
  std::exception_ptr thrown;
};

TEST_F(ScriptedCaptureTest, AStartWritesSmokeAudioAndRecordsSilence) {
  const auto file = folder / "a.wav";
  const auto recording = starter(std::nullopt, file, [](std::exception_ptr) {});
  EXPECT_EQ(contents(file), "smoke audio");
  EXPECT_EQ(recording->levels(), (AudioLevels{-160, -160}));
  ASSERT_EQ(capture->recordings().size(), 1u);
  EXPECT_EQ(capture->requests().front().file, file);
}

// The request is recorded even though the start throws, so a check can still see which device was
// asked for.
TEST_F(ScriptedCaptureTest, AnUnavailableDeviceIsRecordedButWritesAndMakesNothing) {
  capture->makeUnavailable("usb-1");
  const auto file = folder / "absent.wav";
  std::exception_ptr error;
  try {
    starter("usb-1", file, [](std::exception_ptr) {});
  } catch (...) {
    error = std::current_exception();
  }
  EXPECT_EQ(captureCode(error), Code::deviceUnavailable);
  ASSERT_EQ(capture->requests().size(), 1u);
  EXPECT_EQ(capture->requests().front().device, "usb-1");
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_TRUE(capture->recordings().empty());
}

TEST_F(ScriptedCaptureTest, AFailureWhileStartingIsReportedBeforeTheStartReturns) {
  capture->failWhileStarting(true);
  std::optional<Code> reported;
  const auto recording = starter(std::nullopt, folder / "b.wav",
                                 [&](std::exception_ptr error) { reported = captureCode(error); });
  // Checked without waiting: the callback has to have run inside the start call. The failure goes
  // through the callback only, and the start still returns a recording.
  EXPECT_EQ(reported, Code::interrupted);
  EXPECT_NE(recording, nullptr);
}

TEST_F(ScriptedCaptureTest, AHeldStartHasWrittenItsFileAndThrowsWhatItIsReleasedWith) {
  const struct {
    const char* name;
    std::exception_ptr releasedWith;
    std::exception_ptr startError;
    Code expected;
  } cases[] = {
      {"released with an error", std::make_exception_ptr(CaptureError(Code::couldNotStart)), nullptr,
       Code::couldNotStart},
      {"released, then the scripted start error", nullptr,
       std::make_exception_ptr(CaptureError(Code::interrupted)), Code::interrupted},
  };
  // Each case gets a fresh capture and starter so that no hold, scripted error or recording
  // carries over. An error given at release is what the start throws; a release with null lets the
  // start go on to its scripted error.
  for (const auto& c : cases) {
    capture = std::make_shared<ScriptedCapture>();
    starter = ScriptedCapture::starter(capture);
    thrown = nullptr;
    capture->failStarts(c.startError);
    // The hold must be in place before the thread starts, or the start could run through and the
    // wait below would never end.
    capture->holdNextStart();
    const auto file = folder / "held.wav";
    {
      auto start = startInBackground(file);
      while (!capture->hasHeldStart()) std::this_thread::yield();
      EXPECT_EQ(contents(file), "smoke audio") << c.name;
      // The release must come before the block ends, because the jthread joins there and would
      // wait forever on a parked start. That join is also what makes thrown ready to read below.
      capture->releaseHeldStart(c.releasedWith);
    }
    EXPECT_EQ(captureCode(thrown), c.expected) << c.name;
    EXPECT_TRUE(capture->recordings().empty()) << c.name;
  }
}

// Failed attempts count as registrations too: the first shortcut, two refusals and the final
// success make 4.
TEST(ScriptedRegistrarTest, AListedShortcutFailsWithItsCodeAndKeepsTheActiveOne) {
  const auto first = *Shortcut::from({key_modifiers::kOption, XK_space});
  const auto second = *Shortcut::from({key_modifiers::kCommand, XK_k});
  ScriptedRegistrar registrar;
  registrar.registerShortcut(first);
  for (const int code : {HotKeyError::kExists, -50}) {
    registrar.fail(second, code);
    try {
      registrar.registerShortcut(second);
      ADD_FAILURE() << "a listed shortcut was registered";
    } catch (const HotKeyError& error) {
      EXPECT_EQ(error.code(), code);
    }
    EXPECT_EQ(registrar.active, first);
  }
  EXPECT_EQ(registrar.failures.size(), 1u) << "a shortcut is listed once, with its latest code";
  // With the failure list empty, the same shortcut now registers and replaces the active one.
  registrar.failures.clear();
  registrar.registerShortcut(second);
  EXPECT_EQ(registrar.active, second);
  EXPECT_EQ(registrar.registrations, 4);
}

TEST(SuspendedEngineTest, EndsOnlyByItsCancellationWithTheCancellationError) {
  SuspendedEngine engine;
  std::stop_source stop;
  std::exception_ptr thrown;
  {
    std::jthread transcription([&] {
      try {
        engine.transcribe("smoke.wav", "en", stop.get_token());
      } catch (...) {
        thrown = std::current_exception();
      }
    });
    while (engine.calls() == 0) std::this_thread::yield();
    // Stopping only after a call has been counted makes sure the cancellation meets a
    // transcription that has begun. The end of the block then joins the thread, so thrown can be
    // read.
    stop.request_stop();
  }
  EXPECT_EQ(engine.cancellations(), 1);
  // Ends the test here if nothing was thrown, since the next line must not rethrow a null pointer.
  ASSERT_TRUE(thrown) << "the transcription answered instead";
  EXPECT_THROW(std::rethrow_exception(thrown), CancellationError);
}

}  // namespace
}  // namespace quedra::selftest
