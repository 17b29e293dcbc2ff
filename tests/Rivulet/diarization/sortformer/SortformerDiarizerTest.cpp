/*
 * Runs the streaming diarizer over synthetic tones with a scripted model in place of a real one,
 * and checks what reaches its timeline. A run over the whole input is the yardstick: feeding in
 * pieces, retrying after a model error and resuming after a stop must all end in the same
 * predictions and turns. The model object is shared between test and diarizer, so a test can count
 * its calls, make one fail or act during one. Audio goes in through addAudio or process, and
 * finalizeSession flushes the tail and closes the session until reset.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stop_token>
#include <string>
#include <vector>

#include "Rivulet/core/CancellationError.hpp"
#include "Rivulet/diarization/sortformer/SortformerDiarizer.hpp"
#include "Rivulet/diarization/sortformer/SortformerError.hpp"
#include "tests/Rivulet/diarization/sortformer/ScriptedSortformerModel.hpp"
#include "tests/Rivulet/diarization/sortformer/SortformerRuns.hpp"

namespace rivulet {
namespace {

using testing::ScriptedSortformerModel;
using testing::stream;
using testing::toneRecording;
using testing::Turn;
using testing::turns;

// The frequency decides the speaker: in the scripted model this tone lands in slot 0 and kHigh in
// slot 1. A frequency of 0 in a recording is silence.
constexpr float kLow = 300;
constexpr float kHigh = 2500;

// Two voices taking turns, ending mid-speech so the tail matters.
std::vector<float> conversation() {
  // The pairs are frequency and seconds. They add up to 7 s, or 112000 samples at 16 kHz.
  return toneRecording({{0, 1.0f}, {kLow, 2.0f}, {0, 0.5f}, {kHigh, 2.0f}, {0, 0.5f}, {kLow, 1.0f}});
}

// A diarizer ready to run, with its model kept at hand. The model is built by its member
// initializer, so it exists before the constructor body hands it over.
struct Session {
  std::shared_ptr<ScriptedSortformerModel> model = std::make_shared<ScriptedSortformerModel>();
  SortformerDiarizer diarizer;
  Session() { diarizer.initialize(model); }
};

// Compares raw predictions as well as the turns derived from them, so a shifted frame shows even
// where the turns agree. The sizes are asserted first because the loops index both sides. A failed
// ASSERT leaves only this helper; the calling test goes on.
void expectSameTimeline(const DiarizerTimeline& a, const DiarizerTimeline& b) {
  const auto pa = a.finalizedPredictions(), pb = b.finalizedPredictions();
  ASSERT_EQ(pa.size(), pb.size());
  for (std::size_t i = 0; i < pa.size(); ++i) ASSERT_NEAR(pa[i], pb[i], 1e-5) << i;
  EXPECT_EQ(a.numFinalizedFrames(), b.numFinalizedFrames());
  const auto ta = turns(a), tb = turns(b);
  ASSERT_EQ(ta.size(), tb.size());
  for (std::size_t i = 0; i < ta.size(); ++i) {
    EXPECT_EQ(ta[i].slot, tb[i].slot);
    EXPECT_FLOAT_EQ(ta[i].start, tb[i].start);
    EXPECT_FLOAT_EQ(ta[i].end, tb[i].end);
  }
}

TEST(SortformerDiarizerTest, AStreamInArbitraryPiecesEqualsTheWholeInputRun) {
  const auto samples = conversation();
  Session whole;
  // The fourth argument finalizes the run. With false the last frames stay tentative, as the
  // progress test below shows.
  const auto reference = whole.diarizer.processComplete(samples, std::nullopt, std::nullopt, true, nullptr);
  EXPECT_EQ(reference->numTentativeFrames(), 0);
  // Every frame of the 7 s is there, the last second's included: one mel frame per hop.
  EXPECT_EQ(reference->numFinalizedFrames(), (samples.size() / 160 + 7) / 8);

  // Ordered by slot and then by time, so the second turn of slot 0 comes before the earlier turn
  // of slot 1.
  const std::vector<Turn> expected = {{0, 1.0f, 3.0f}, {0, 6.0f, 7.0f}, {1, 3.5f, 5.5f}};
  const auto got = turns(*reference);
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].slot, expected[i].slot);
    // An output frame covers 8 hops of 160 samples, 0.08 s at 16 kHz. A start may be off by one
    // frame, an end by two.
    EXPECT_NEAR(got[i].start, expected[i].start, 0.09f) << i;
    EXPECT_NEAR(got[i].end, expected[i].end, 0.17f) << i;
  }

  // The piece sizes cover one second, odd sizes down to a single sample, everything at once, and
  // exactly the 7680 samples by which the stream advances per chunk.
  const std::vector<std::vector<std::size_t>> feeds = {
      {16000}, {1, 37, 1600, 16001, 999}, {samples.size()}, {7680}};
  for (const auto& sizes : feeds) {
    SCOPED_TRACE("first piece " + std::to_string(sizes[0]));
    Session streaming;
    stream(streaming.diarizer, samples, sizes);
    streaming.diarizer.finalizeSession();
    expectSameTimeline(*streaming.diarizer.timeline(), *reference);
    EXPECT_EQ(streaming.diarizer.numFramesProcessed(), reference->numFinalizedFrames());
    // Equal call counts show that the chunks were cut at the same places, whatever the size of the
    // pieces.
    EXPECT_EQ(streaming.model->calls, whole.model->calls);
  }
}

TEST(SortformerDiarizerTest, AShortRecordingIsNeverEmpty) {
  const auto samples = toneRecording({{kLow, 0.6f}});  // less than one chunk with its right context
  Session streaming;
  // No chunk can run yet, so there is no update; the 9600 samples wait for finalizeSession.
  EXPECT_FALSE(streaming.diarizer.process(samples, std::nullopt));
  const auto update = streaming.diarizer.finalizeSession();
  ASSERT_TRUE(update);
  EXPECT_EQ(update->chunkResult.finalizedFrameCount, 8);  // every frame of the 60 mel frames
  // The voice lasts to the end: its segment closes as the session is finalized.
  const auto segments = turns(*streaming.diarizer.timeline());
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_EQ(segments[0].slot, 0);
  // Eight frames reach to 0.64 s, past the 0.6 s of audio, which the tolerance of one frame
  // allows.
  EXPECT_NEAR(segments[0].end, 0.6f, 0.09f);

  Session whole;
  const auto timeline = whole.diarizer.processComplete(samples, std::nullopt, std::nullopt, true, nullptr);
  expectSameTimeline(*streaming.diarizer.timeline(), *timeline);
}

TEST(SortformerDiarizerTest, AFailedChunkIsRetriedAndNothingShifts) {
  const auto samples = conversation();
  Session clean;
  stream(clean.diarizer, samples, {4000});
  clean.diarizer.finalizeSession();

  Session failing;
  // Calls are numbered from 0, so the fourth one fails, after three chunks of 6 frames each.
  failing.model->failOnCall = 3;
  failing.diarizer.addAudio(std::span<const float>(samples).first(80000), std::nullopt);
  EXPECT_THROW(failing.diarizer.process(), SortformerError);
  // The three chunks before the failure reached the timeline.
  EXPECT_EQ(failing.diarizer.timeline()->numFinalizedFrames(), 18);
  EXPECT_EQ(failing.diarizer.numFramesProcessed(), 18);
  // No audio is added before this retry: the failed chunk must still be waiting in the buffer. Had
  // it been dropped, later frames would move forward and the comparison with the clean run would
  // fail.
  failing.diarizer.process();
  failing.diarizer.addAudio(std::span<const float>(samples).subspan(80000), std::nullopt);
  failing.diarizer.finalizeSession();
  expectSameTimeline(*failing.diarizer.timeline(), *clean.diarizer.timeline());
}

TEST(SortformerDiarizerTest, AStopEndsInACancellationAndNeverInAPartialResult) {
  const auto samples = conversation();
  Session clean;
  const auto reference = clean.diarizer.processComplete(samples, std::nullopt, std::nullopt, true, nullptr);

  // Streaming: stopped before the third chunk, the two run are kept and the rest waits.
  Session streaming;
  std::stop_source stop;
  // The stop is requested inside the second call. That chunk still completes and is kept, which
  // gives 2 x 6 = 12 frames; the token takes effect before the next one.
  streaming.model->onCall = [&](int call) {
    if (call == 1) stop.request_stop();
  };
  EXPECT_THROW(streaming.diarizer.process(samples, std::nullopt, stop.get_token()), CancellationError);
  EXPECT_EQ(streaming.diarizer.timeline()->numFinalizedFrames(), 12);
  EXPECT_EQ(streaming.model->calls, 2);
  // The token is already stopped, so this throws without calling the model. It must not close the
  // session either, since the next finalizeSession has to process the audio still waiting.
  EXPECT_THROW(streaming.diarizer.finalizeSession(stop.get_token()), CancellationError);
  EXPECT_EQ(streaming.model->calls, 2);
  streaming.diarizer.finalizeSession();
  expectSameTimeline(*streaming.diarizer.timeline(), *reference);

  // Whole input: stopped midway, the timeline holds none of the recording; a run after
  // that starts clean.
  Session whole;
  std::stop_source wholeStop;
  int progressCalls = 0;
  EXPECT_THROW(whole.diarizer.processComplete(
                   samples, std::nullopt, std::nullopt, true,
                   [&](std::int64_t, std::int64_t, std::int64_t chunks) {
                     ++progressCalls;
                     // Requested from the progress callback after the third chunk, so a fourth
                     // report would mean the stop was overlooked.
                     if (chunks == 3) wholeStop.request_stop();
                   },
                   wholeStop.get_token()),
               CancellationError);
  EXPECT_EQ(progressCalls, 3);
  // Unlike streaming, a whole-input run does not keep the chunks done before the stop.
  EXPECT_EQ(whole.diarizer.timeline()->numFrames(), 0);
  EXPECT_EQ(whole.diarizer.numFramesProcessed(), 0);
  expectSameTimeline(*whole.diarizer.processComplete(samples, std::nullopt, std::nullopt, true, nullptr),
                     *reference);

  // Enrollment: rolled back, no name given, the model's memory as before.
  Session enrolling;
  // Taken before enrolling, to compare the speaker memory after the rollback.
  const auto before = enrolling.diarizer.state();
  std::stop_source enrollStop;
  enrolling.model->onCall = [&](int call) {
    // Three seconds hold several chunks, so a stop during the first leaves more to run and the
    // enrollment cannot finish.
    if (call == 0) enrollStop.request_stop();
  };
  EXPECT_THROW(enrolling.diarizer.enrollSpeaker(toneRecording({{kLow, 3.0f}}), std::nullopt, "Ada", false,
                                                enrollStop.get_token()),
               CancellationError);
  EXPECT_EQ(enrolling.diarizer.state().fifo, before.fifo);
  EXPECT_EQ(enrolling.diarizer.state().spkcacheLength, before.spkcacheLength);
  for (const auto& [slot, speaker] : enrolling.diarizer.timeline()->speakers()) EXPECT_FALSE(speaker->name());
}

TEST(SortformerDiarizerTest, SessionLifecycle) {
  SortformerDiarizer bare;
  EXPECT_FALSE(bare.isAvailable());
  bare.addAudio(toneRecording({{kLow, 0.1f}}), std::nullopt);  // intake needs no model
  EXPECT_THROW(bare.process(), SortformerError);
  EXPECT_THROW(bare.finalizeSession(), SortformerError);
  EXPECT_EQ(bare.targetSampleRate(), 16000);
  // 16000 samples per second over 1280 per output frame gives 12.5 frames per second, known
  // without a model.
  EXPECT_NEAR(*bare.modelFrameHz(), 12.5, 1e-5);

  Session session;
  auto& diarizer = session.diarizer;
  const auto samples = conversation();
  // The first chunk needs 16680 samples. One fewer gives no update, and the single sample that
  // follows completes it.
  EXPECT_FALSE(diarizer.process(std::span<const float>(samples).first(16679), std::nullopt));
  const auto first = diarizer.process(std::span<const float>(samples).subspan(16679, 1), std::nullopt);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->chunkResult.startFrame, 0);
  EXPECT_EQ(first->chunkResult.finalizedFrameCount, 6);
  // The 6 final and 7 tentative frames make 13, or 104 mel frames. The tentative ones lie in the
  // right context and are settled by later audio.
  EXPECT_EQ(first->chunkResult.tentativeFrameCount, 7);

  ASSERT_TRUE(diarizer.finalizeSession());
  const auto frames = diarizer.numFramesProcessed();
  // Finalizing twice is harmless: the second call has nothing to return and adds no frames.
  EXPECT_FALSE(diarizer.finalizeSession());
  EXPECT_FALSE(diarizer.process(samples, std::nullopt));  // refused after finalizing
  EXPECT_EQ(diarizer.numFramesProcessed(), frames);

  // Only a reset opens the finalized session again; the model stays loaded, so process works at
  // once.
  diarizer.reset();
  EXPECT_EQ(diarizer.timeline()->numFrames(), 0);
  EXPECT_TRUE(diarizer.process(std::span<const float>(samples).first(20000), std::nullopt));

  // 48 kHz input is brought to the model's rate.
  diarizer.reset();
  std::vector<float> fast;
  // Each sample is repeated three times, so 50040 samples at 48 kHz come down to the 16680 that
  // one chunk needs.
  for (const float s : std::span<const float>(samples).first(16680)) fast.insert(fast.end(), 3, s);
  EXPECT_TRUE(diarizer.process(fast, 48000.0));

  diarizer.cleanup();
  EXPECT_FALSE(diarizer.isAvailable());
  EXPECT_THROW(diarizer.process(), SortformerError);
  // The test still owns the model through the session, so the same object can be handed over again
  // after cleanup.
  diarizer.initialize(session.model);
  EXPECT_TRUE(diarizer.process(std::span<const float>(samples).first(16680), std::nullopt));
}

TEST(SortformerDiarizerTest, WholeInputKeepsEnrolledSpeakersAndReportsProgress) {
  Session session;
  auto& diarizer = session.diarizer;
  const auto samples = toneRecording({{kLow, 10.0f}});
  std::vector<std::array<std::int64_t, 3>> calls;
  diarizer.processComplete(samples, std::nullopt, std::nullopt, false,
                           [&](std::int64_t done, std::int64_t total, std::int64_t chunks) {
                             calls.push_back({done, total, chunks});
                           });
  // The first chunk takes 16680 samples and each further one 7680: (160000 - 16680) / 7680 leaves
  // room for 18 more, 19 in all.
  ASSERT_EQ(calls.size(), 19u);
  EXPECT_EQ(calls.front(), (std::array<std::int64_t, 3>{7680, 160000, 1}));
  // Progress counts 7680 samples per chunk, so without finalizing it ends at 145920 and not at the
  // total.
  EXPECT_EQ(calls.back(), (std::array<std::int64_t, 3>{19 * 7680, 160000, 19}));
  // 19 chunks of 6 frames are final. The last chunk's 7 frames of right context stay tentative
  // because this run was not finalized.
  EXPECT_EQ(diarizer.timeline()->numFinalizedFrames(), 114);
  EXPECT_EQ(diarizer.timeline()->numTentativeFrames(), 7);

  // Segments left by that run mean its speakers are not kept by default...
  diarizer.timeline()->upsertSpeaker(std::optional<std::string>("Ada"), 0);
  diarizer.processComplete(samples, std::nullopt, std::nullopt, true, nullptr);
  EXPECT_EQ(diarizer.timeline()->speakers().at(0)->name(), std::nullopt);
  // ...while a speaker enrolled into an untouched session is.
  ASSERT_TRUE(diarizer.enrollSpeaker(toneRecording({{kLow, 3.0f}}), std::nullopt, "Ada", false));
  diarizer.processComplete(samples, std::nullopt, std::nullopt, true, nullptr);
  EXPECT_EQ(diarizer.timeline()->speakers().at(0)->name(), "Ada");
  // The enrolled speaker is the one the new segments are attached to, not just a name carried
  // over.
  EXPECT_GT(diarizer.timeline()->speakers().at(0)->finalizedSegmentCount(), 0u);
}

}  // namespace
}  // namespace rivulet
