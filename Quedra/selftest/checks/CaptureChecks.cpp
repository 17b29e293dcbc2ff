/*
 * Feeds generated sine buffers to the capture writer and compares the same audio from several
 * sides: the bytes of the file, the samples read back from it and what the consumers were handed.
 * The recording lifecycle then runs on a test controller whose capture, levels and engine are
 * scripted, so a silent input, a failed start or an interruption comes exactly when the check asks
 * for it. A failed expectation leaves its function at once, which is why temporary files are
 * handed to the run's teardown as soon as they are named.
 */
#include "Quedra/selftest/checks/CaptureChecks.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <numeric>
#include <thread>

#include "Quedra/capture/CaptureError.hpp"
#include "Quedra/capture/CaptureWriter.hpp"
#include "Quedra/capture/MicrophoneChoice.hpp"
#include "Quedra/controller/DictationCycle.hpp"
#include "Quedra/controller/MicrophoneSelection.hpp"
#include "Quedra/selftest/checks/RecordingEdgeChecks.hpp"
#include "Quedra/selftest/harness/CaptureFiles.hpp"
#include "Quedra/selftest/harness/DeliveryFixture.hpp"
#include "Quedra/selftest/harness/HistoryFixture.hpp"
#include "Quedra/selftest/harness/MainThreadWait.hpp"
#include "Quedra/selftest/harness/SelfTestFailure.hpp"
#include "Quedra/selftest/harness/SelfTestRun.hpp"
#include "Quedra/selftest/harness/TestController.hpp"
#include "Quedra/selftest/harness/WavHeader.hpp"

namespace quedra::selftest {
namespace {

// A temporary capture file the teardown removes, also when the check fails.
std::filesystem::path temporaryCapture(SelfTestRun& run) {
  auto file = recordingFile();
  // The path is captured by value because the teardown runs after this function has returned. The
  // error_code overload keeps the removal quiet when a check has already deleted the file itself.
  run.teardown.add([file] {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
  });
  return file;
}

// An input format to convert from: the rate and channel count shape the generated sine, the name
// only goes into failure messages.
struct Format {
  const char* name;
  double sampleRate;
  int channels;
};

// Every input format is held to this one header, since the file's format must not depend on the
// microphone's.
constexpr WavHeader kCaptureHeader{1, 1, 16000, 16};

// The three cases differ in the work they ask for: the first already has the file's rate and
// channel count, the second needs its channels mixed and a rate ratio of exactly 3, the third has
// a ratio that is not whole (44100 / 16000 = 2.75625).
const Format kFormats[] = {
    {"16 kHz mono", 16000, 1}, {"48 kHz stereo", 48000, 2}, {"44.1 kHz mono", 44100, 1}};

// One second of 48 kHz stereo written twice, the second time with a consumer that writes
// zeros over every sample it is handed: the files must be the same byte for byte.
void checkConsumerCannotChangeFile(SelfTestRun& run) {
  const auto plain = temporaryCapture(run), consumed = temporaryCapture(run);
  // Each call generates the buffers anew, so both files start from equal but separate input. 47
  // buffers of 1024 frames are 48128 frames, just over a second at 48 kHz.
  const auto sine = [] { return sineBuffers(47, 1024, 48000, 2, 0.5f); };
  writeCapture(plain, sine());
  std::size_t frames = 0;
  writeCapture(consumed, sine(), [&](std::span<const float> samples) {
    // The consumer is handed mono audio, so one float is one frame and the sum can be compared
    // with the samples read back from the file.
    frames += samples.size();
    // A careless consumer: the memory is the writer's own, written to the file already.
    std::fill(const_cast<float*>(samples.data()), const_cast<float*>(samples.data()) + samples.size(), 0.0f);
  });
  expect(fileBytes(plain) == fileBytes(consumed), "A consumer leaves the written file byte-identical");
  const auto written = readCapture(consumed).size();
  expect(frames == written, "A consumer receives every written frame, got " + std::to_string(frames) +
                                " of " + std::to_string(written));
}

// Appends queued on the capture queue and a stop from the main thread: the consumer runs
// on that queue one call at a time, and has every frame, in the file's order, the
// converter's tail last, before the stop returns.
void checkConsumersInFileOrder(SelfTestRun& run) {
  const auto file = temporaryCapture(run);
  CaptureWriter writer(file);
  std::vector<float> received;
  // Misplaced calls are counted here and judged at the end. An expectation that threw inside the
  // consumer would end up in the catch (...) around append and never fail the run.
  int offQueue = 0, overlapping = 0;
  bool inCall = false;
  writer.addConsumer([&](std::span<const float> samples) {
    offQueue += !writer.queue().isCurrent();
    // The flag is still set on entry only if another call has not finished. The short sleep below
    // keeps each call open long enough for an overlap to show.
    overlapping += inCall;
    inCall = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    received.insert(received.end(), samples.begin(), samples.end());
    inCall = false;
  });
  // Shared, because the queued blocks run later on another thread; each holds a reference to the
  // one set of buffers instead of a copy of it.
  auto sine = std::make_shared<std::vector<platform::PcmBuffer>>(sineBuffers(47, 1024, 48000, 2, 0.5f));
  for (std::size_t index = 0; index < sine->size(); ++index)
    writer.queue().async([&writer, sine, index] {
      try {
        writer.append((*sine)[index]);
      } catch (...) {  // the file check below tells
      }
    });
  // Called while appends may still be waiting on the queue, so the stop has to let them through
  // before it delivers the tail.
  writer.finish();
  const auto whenStopped = received.size();
  // An empty block run synchronously waits for whatever was queued before it. A delivery that came
  // after the stop would therefore make `received` longer than `whenStopped`.
  writer.queue().sync([] {});
  const auto written = readCapture(file);
  expect(offQueue == 0 && overlapping == 0,
         "Consumers are called on the capture queue, one call at a time, got " + std::to_string(offQueue) +
             " off the queue and " + std::to_string(overlapping) + " overlapping");
  expect(received.size() == whenStopped && whenStopped == written.size(),
         "The stop returns after the tail is delivered, and consumers receive every written frame, got " +
             std::to_string(received.size()) + " of " + std::to_string(written.size()));
  // The sizes were found equal above, so `received[i]` is in range. The tolerance 2^-14 is two
  // steps of a 16-bit sample (one step is 2^-15), enough for rounding in the file but far below
  // the sine's 0.5 amplitude.
  for (std::size_t i = 0; i < written.size(); ++i)
    expect(std::abs(received[i] - written[i]) <= 0x1p-14f,
           "Consumers receive the frames in the file's order, the tail last");
}

}  // namespace

void checkCaptureWriter(SelfTestRun& run) {
  for (const auto& format : kFormats) {
    const auto file = temporaryCapture(run);
    // Half a second in ten buffers.
    const auto frames = static_cast<std::size_t>(format.sampleRate / 20);
    std::mutex mutex;
    std::size_t consumed = 0;
    // At 44.1 kHz a buffer holds 44100 / 20 = 2205 frames, and ten of them make 22050, half a
    // second; the other rates work out the same way.
    writeCapture(file, sineBuffers(10, frames, format.sampleRate, format.channels, 0.5f),
                 [&](std::span<const float> samples) {
                   std::lock_guard lock(mutex);
                   consumed += samples.size();
                 });
    const std::string where = std::string(" (") + format.name + ")";
    const auto header = WavHeader::read(file);
    expect(
        header == kCaptureHeader,
        std::string(format.name) + " is written as 16 kHz mono 16-bit linear PCM WAV, got " + header.text());
    const auto samples = readCapture(file);
    // Half a second at 16 kHz is 8000 frames; the 200 either way allow for what rate conversion
    // adds or drops at the ends. The consumer count below has no such margin, because it is
    // compared with the file and not with the ideal length.
    expect(samples.size() >= 7800 && samples.size() <= 8200,
           "Half a second must become about 8000 frames at 16 kHz" + where +
               got(static_cast<long long>(samples.size())));
    expect(consumed == samples.size(),
           "Consumers must receive every written frame" + where + got(static_cast<long long>(consumed)));
    // The absolute value lets negative half-waves count too, and the seed of 0 gives silence a
    // defined result.
    const float loudest = std::accumulate(samples.begin(), samples.end(), 0.0f,
                                          [](float top, float s) { return std::max(top, std::abs(s)); });
    // The input peaks at 0.5, so a level doubled to 1.0 or halved to 0.25 by the conversion falls
    // outside these bounds.
    expect(loudest > 0.4f && loudest < 0.6f, "The level must survive conversion" + where);
    std::filesystem::remove(file);
  }
  run.pass("capture file \u2014 16 kHz mono 16-bit WAV from any rate and channel count, every frame written");

  const auto file = temporaryCapture(run);
  // This one writer serves all the level and consumer checks below, so their order matters: each
  // peak reading clears the window for the next, and finish() has to come last.
  CaptureWriter writer(file);
  expect(writer.takePeakLevel() == -160, "A writer without audio must read -160 dBFS");
  const auto loud = sineBuffers(2, 1600, 16000, 1, 0.5f);
  // Running the append synchronously on the writer's queue means it is complete before the level
  // is read.
  writer.queue().sync([&] { writer.append(loud[0]); });
  const float peak = writer.takePeakLevel();
  // 20 * log10(0.5) is about -6.02 dBFS, so readings between roughly -6.5 and -5.5 pass.
  expect(std::abs(peak - 20 * std::log10(0.5f)) < 0.5f,
         "The peak must be the loudest sample in dBFS" + got(static_cast<long long>(peak)));
  expect(writer.takePeakLevel() == -160, "A reading must start a new window: nothing since reads -160");
  run.pass(
      "capture levels \u2014 dBFS peak since the last read, -160 for silence, the same after conversion");

  // A consumer removed stops receiving; nothing arrives after the stop.
  int calls = 0;
  const auto id = writer.addConsumer([&](std::span<const float>) { ++calls; });
  writer.queue().sync([&] { writer.append(loud[1]); });
  // The synchronous append above has returned, so its delivery is already counted when the
  // consumer goes; the append below must leave the count at 1.
  writer.removeConsumer(id);
  writer.queue().sync([&] { writer.append(loud[0]); });
  expect(calls == 1, "A removed consumer must receive nothing more" + got(static_cast<long long>(calls)));
  int late = 0;
  // Added before the stop, so the count covers both finish() itself and the append that follows
  // it.
  writer.addConsumer([&](std::span<const float>) { ++late; });
  writer.finish();
  writer.queue().sync([&] { writer.append(loud[0]); });
  expect(late == 0, "A finished writer must hand nothing to consumers");
  checkConsumerCannotChangeFile(run);
  checkConsumersInFileOrder(run);
  run.pass(
      "capture consumers \u2014 every written frame, file unchanged by a consumer, removal, nothing after "
      "the "
      "stop, the tail on the capture queue in order");
}

void checkRecordingLifecycle(SelfTestRun& run) {
  TestController controller(run);
  DeliveryFixture fixture(run);
  fixture.install(*controller);
  controller.devices->set({{"usb-1", "USB Microphone"}}, InputDevice{"builtin", "Built-in"});

  // System default: no device id; then the chosen device by its unique id.
  controller.dictate("one");
  expect(!controller.capture->requests().back().device, "The system default must start without a device id");
  controller->microphones().choose(MicrophoneChoice::device({"usb-1", "USB Microphone"}));
  controller.startRecording();
  // A copy, so the file path and the failure callback stay usable after the controller has moved
  // on.
  const auto request = controller.capture->requests().back();
  expect(request.device == "usb-1",
         "A chosen microphone must be started by its unique id" + got(request.device));
  expect(controller->level() > 0, "The meter must follow the recording's level");
  controller->dictation().stop();
  controller.waitUntilIdle();
  expect(!std::filesystem::exists(request.file), "The temporary file must be deleted after the stop");

  // Silence: nothing is transcribed.
  const int calls = controller.engine->calls();
  // Earlier dictations on this controller have already used the engine and the clipboard, so
  // silence is judged by these counts not moving.
  const int writes = fixture.pasteboard->writes;
  controller.capture->scriptLevels({-90, -80});
  expect(controller->dictation().startDictation(), "A dictation must start while idle");
  // Stopping before any level was read would not test the silent levels; the wait makes sure the
  // scripted values were seen first.
  waitFor(
      [&] {
        const auto recordings = controller.capture->recordings();
        return controller->phase() == ControllerPhase::recording && recordings.back()->levelReads() > 0;
      },
      "The meter must read the silent recording");
  controller->dictation().stop();
  controller.waitUntilIdle();
  // Speech levels come back before the later recordings, as the interrupted one must be
  // transcribed and would otherwise count as silence.
  controller.capture->scriptLevels({-20, -10});
  expect(controller.engine->calls() == calls && fixture.pasteboard->writes == writes &&
             controller->status() == "No speech detected",
         "Silence below the speech gate must not be transcribed" + got(controller->status()));

  // A failed start and a failure while recording end the dictation with their reason.
  controller->microphones().choose(MicrophoneChoice::systemDefault());
  // The scripted failure stays in force until it is cleared with nullptr below, before the next
  // recording starts.
  controller.capture->failStarts(std::make_exception_ptr(CaptureError(CaptureError::Code::couldNotStart)));
  // The start is accepted even though the capture will fail: the error arrives afterwards, which
  // is why the check waits for idle and then reads the status.
  expect(controller->dictation().startDictation(), "The dictation must start");
  waitFor([&] { return controller->phase() == ControllerPhase::idle; }, "A failed start must return to idle");
  expect(controller->status().find(CaptureError::description(CaptureError::Code::couldNotStart)) !=
             std::string::npos,
         "A failed start must be named in the status" + got(controller->status()));
  controller.capture->failStarts(nullptr);
  controller.startRecording();
  const auto running = controller.capture->requests().back();
  // Calls the callback the controller passed with its request, which is how the capture layer
  // reports a failure in the middle of a recording.
  running.onFailure(std::make_exception_ptr(CaptureError(CaptureError::Code::unsupportedFormat)));
  waitFor([&] { return controller->phase() == ControllerPhase::idle; },
          "A failed recording must return to idle");
  expect(controller->status().rfind("Recording failed", 0) == 0,
         "A failed recording must say so" + got(controller->status()));
  expect(!std::filesystem::exists(running.file), "A failed recording's file must be deleted");

  // An interrupted input keeps what was said up to then: it is transcribed, and says why it ended.
  controller.startRecording();
  const auto interrupted = controller.capture->requests().back();
  // The same callback as in the failed recording, with another code. The code alone decides
  // whether the audio is discarded or transcribed.
  interrupted.onFailure(std::make_exception_ptr(CaptureError(CaptureError::Code::interrupted)));
  waitFor([&] { return controller->phase() == ControllerPhase::idle; },
          "An interrupted recording must return to idle");
  const std::string interruptedPrefix =
      std::string(CaptureError::description(CaptureError::Code::interrupted)) + " \u00B7 ";
  // Only the beginning is compared, because the outcome of the transcription follows the
  // separator.
  expect(controller->status().rfind(interruptedPrefix, 0) == 0,
         "An interrupted recording is transcribed and says the input was interrupted" +
             got(controller->status()));
  expect(!std::filesystem::exists(interrupted.file), "An interrupted recording's file must be deleted");
  run.pass(
      "capture lifecycle \u2014 system default and device ID, meter, temporary file deleted on stop, no "
      "speech, "
      "failed start, failure, and an interrupted input transcribed");
  checkRecordingEdges(run);
}

}  // namespace quedra::selftest
