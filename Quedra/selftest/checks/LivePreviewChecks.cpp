/*
 * Runs the live preview against a scripted engine whose streamers say words on command.
 * checkLivePreview first completes a dictation with the switch untouched, then drives a hand-built
 * DictationPreview over scripted recordings, and last hands over to checkPreviewThroughController,
 * which repeats the ground with a fresh controller and its own switch. Audio and words arrive
 * asynchronously, so the checks wait for what must appear, and pump the main thread before
 * claiming that late words did not.
 */
#include "Quedra/selftest/checks/LivePreviewChecks.hpp"

#include <vector>

#include "Quedra/controller/DictationCycle.hpp"
#include "Quedra/controller/DictationPreview.hpp"
#include "Quedra/selftest/doubles/ScriptedPreview.hpp"
#include "Quedra/selftest/harness/DeliveryFixture.hpp"
#include "Quedra/selftest/harness/MainThreadWait.hpp"
#include "Quedra/selftest/harness/SelfTestFailure.hpp"
#include "Quedra/selftest/harness/SelfTestRun.hpp"
#include "Quedra/selftest/harness/TestController.hpp"

namespace quedra::selftest {

namespace {

// A test controller delivering into the checks' fixture, with an engine that previews.
struct PreviewingController {
  // The previewing engine goes in after the fixture's install, so it is the engine in use whatever
  // the install puts on the controller. The member initialiser has already made it by the time
  // this body runs.
  explicit PreviewingController(const SelfTestRun& run) : controller(run), fixture(run) {
    fixture.install(*controller);
    controller->engine = engine;
  }

  // The checks unpack these members with a structured binding, which goes by declaration order and
  // not by name: a reordering here must be matched there.
  TestController controller;
  DeliveryFixture fixture;
  std::shared_ptr<PreviewingEngine> engine = std::make_shared<PreviewingEngine>();
};

// The switch of the controller's own preview, over a whole dictation: the preview follows
// the recording, ends at the stop before transcription and at cancel, shows nothing late,
// and only the transcription of the whole recording is delivered.
void checkPreviewThroughController(SelfTestRun& run) {
  PreviewingController subject(run);
  auto& [controller, fixture, engine] = subject;
  controller->preview().setEnabled(true);
  controller.startRecording();
  const auto recording = controller.capture->recordings().back();
  expect(engine->previews().size() == 1 && recording->consumerCount() == 1,
         "A switched-on recording starts a live preview on the recording's buffers");
  const auto streamer = engine->previews().back();
  const std::vector<float> audio(1600, 0.1f);
  recording->feed(audio);
  // Feeding returns before the streamer has necessarily seen the buffers, hence a wait and not a
  // direct check.
  waitFor([&] { return streamer->appended() > 0; }, "The recording's audio must reach the preview");
  streamer->emit("preview words so far");
  waitFor([&] { return controller->previewText() == "preview words so far"; },
          "The preview's words must be shown");
  // Nothing pumps between this stop and the next check, so the text must be cleared, the streamer
  // cancelled and the consumer detached within the call itself.
  controller->dictation().stop();
  expect(controller->previewText().empty() && streamer->cancels() == 1 && recording->consumerCount() == 0,
         "Stop ends the live preview at once, before transcription");
  streamer->emit("late preview words");
  controller.waitUntilIdle();
  // Gives a queued update its chance to run; without it an empty text could just mean that the
  // late words had not arrived yet.
  pump();
  expect(controller->previewText().empty(),
         "Preview text after stop is never shown" + got(controller->previewText()));
  expect(fixture.pasteboard->contents == "final words" && controller->newestTranscript() == "final words",
         "The delivered text is the full recording's transcription, never the preview" +
             got(fixture.pasteboard->contents));
  controller.startRecording();
  // These words are not waited for, so cancel has to leave the text empty whether they were
  // already shown or still under way.
  engine->previews().back()->emit("cancelled preview");
  controller->dictation().cancel();
  expect(engine->previews().size() == 2 && engine->previews().back()->cancels() == 1 &&
             controller->previewText().empty(),
         "Cancel ends the live preview");
  // Two engines are in play: controller.engine belongs to the test controller, controller->engine
  // is the one dictations use. The preview switch stays on through the swap, so the missing
  // consumer below is down to the engine alone.
  controller.engine->answer("Whisper words");
  controller->engine = controller.engine;
  controller.startRecording();
  expect(controller.capture->recordings().back()->consumerCount() == 0,
         "An engine with no preview records with no preview");
  controller->dictation().cancel();
  run.pass(
      "live preview through the controller's switch \u2014 attached while recording, ended at stop and "
      "cancel, never delivered");
}

}  // namespace

void checkLivePreview(SelfTestRun& run) {
  // Off by default: a dictation asks the engine for no preview.
  PreviewingController subject(run);
  auto& [controller, fixture, engine] = subject;
  expect(!controller->preview().isEnabled(), "The live preview must be off by default");
  controller.startRecording();
  controller->dictation().stop();
  controller.waitUntilIdle();
  expect(engine->previews().empty(), "A dictation without the live preview must make no preview");

  // Switched on: the part of the controller that shows it, over the same services.
  Observable<std::string> previewText{""};
  // Declared before the preview, as previewText is, so both outlive it when the locals are
  // destroyed in reverse order.
  std::shared_ptr<TranscriptionEngine> previewing = engine;
  DictationPreview preview({controller->services(), previewing, previewText}, true);
  // Two recordings in a row: each gets a fresh preview of its own.
  for (int session = 1; session <= 2; ++session) {
    auto recording = std::make_shared<ScriptedRecording>();
    preview.start(recording);
    // The engine keeps the streamers of earlier sessions, so the last one belongs to the recording
    // just started.
    const auto streamer = engine->previews().back();
    const std::vector<float> audio(1600, 0.1f);
    recording->feed(audio);
    waitFor([&] { return streamer->appended() > 0; }, "The recording's audio must reach the preview");
    // Leading, trailing and repeated spaces are put in on purpose: two before, three between and
    // one after must come out as "hello live world".
    streamer->emit("  hello   live world ");
    waitFor([&] { return previewText() == "hello live world"; },
            "The streamed words must be shown joined by single spaces" + got(previewText()));
    preview.end();  // a stop and a cancel both end it
    expect(previewText().empty(), "Ending the preview must clear its text" + got(previewText()));
    expect(streamer->cancels() == 1, "Ending the preview must cancel the streamer once");
    expect(recording->consumerCount() == 0, "Ending the preview must detach it from the recording");
    streamer->emit("too late");
    pump();
    expect(previewText().empty(),
           "No text may follow the end of preview " + std::to_string(session) + got(previewText()));
  }
  expect(fixture.pasteboard->contents != "hello live world", "Preview text must never be delivered");
  run.pass(
      "live preview \u2014 off by default, shows streamed text while recording, ends at stop and cancel, "
      "never "
      "delivered");
  checkPreviewThroughController(run);
}

}  // namespace quedra::selftest
