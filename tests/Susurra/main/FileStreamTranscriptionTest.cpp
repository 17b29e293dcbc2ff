/*
 * Checks how chunks pulled from a stream are transcribed one after another and merged into one
 * result list on the file's time line. A scripted stream supplies chunks and a chosen ending, a
 * lambda stands in for the transcriber, and a recorder collects the reported states. The tests
 * follow two obligations through success, failure and cancellation: a chunk that was handed out is
 * signalled exactly once, and a run that reported its start also reports its end.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "Susurra/core/WhisperError.hpp"
#include "Susurra/main/FileStreamTranscription.hpp"
#include "platform/core/CancellationError.hpp"

namespace susurra {
namespace {

// A scripted stream: hands out its chunks, then ends normally, with an error or cancelled.
class ScriptedStream : public FileChunkStream {
 public:
  // The ending takes effect after the last scripted chunk has been handed out, on the following
  // call to next().
  enum class End { normally, withError, cancelled };
  ScriptedStream(std::vector<std::int64_t> offsets, End end = End::normally)
      : offsets_(std::move(offsets)), end_(end) {}

  // Each handed-out chunk adds a zero to `signals`, and its completion callback raises that entry.
  // An entry of 0 means the chunk was forgotten, 2 that it was signalled twice. The callback
  // captures `this`, so the stream must outlive its chunks.
  std::optional<StreamedChunk> next() override {
    if (handedOut < offsets_.size()) {
      const std::size_t index = handedOut++;
      signals.push_back(0);
      return StreamedChunk{AudioChunk{offsets_[index], std::vector<float>(160, 0.1f)},
                           [this, index] { ++signals[index]; }};
    }
    if (end_ == End::withError) throw std::runtime_error("read failed");
    if (end_ == End::cancelled) throw platform::CancellationError();
    return std::nullopt;
  }

  std::size_t handedOut = 0;
  std::vector<int> signals;

 private:
  std::vector<std::int64_t> offsets_;
  End end_;
};

// Times are relative to the chunk. The segment and its one word share them, so a test can tell
// whether both were shifted.
TranscriptionResults oneSegment(float start, float end, std::optional<float> seekTime = std::nullopt) {
  TranscriptionSegment segment;
  segment.start = start;
  segment.end = end;
  segment.words = std::vector<WordTiming>{{" w", {1}, start, end, 1.0f}};
  return {std::make_shared<TranscriptionResult>(" w", std::vector<TranscriptionSegment>{segment}, "en",
                                                TranscriptionTimings(), seekTime)};
}

struct Recorder {
  std::vector<TranscriptionState> states;
  // The returned callback points back at this recorder, which must outlive the call that uses it.
  FileStreamTranscription::StateReporter reporter() {
    return [this](TranscriptionState s) { states.push_back(s); };
  }
};

using State = TranscriptionState;

TEST(FileStreamTranscriptionTest, MovesChunkResultsOntoTheFileTimeLineInTimeOrder) {
  // Arrival order differs from time order; equal times keep their arrival order.
  ScriptedStream stream({480000, 0, 0});
  Recorder recorder;
  int call = 0;
  auto results = FileStreamTranscription::transcribe(
      stream, DecodingOptions(),
      [&](const std::vector<float>& samples, std::int64_t) {
        EXPECT_EQ(samples.size(), 160u);
        ++call;
        // The first chunk to arrive is the one at 480000, so it is the one that carries a seek
        // time of 1.5.
        return call == 1 ? oneSegment(0, 2, 1.5f) : oneSegment(0, 2);
      },
      recorder.reporter());
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0]->seekTime(), 0.0f);
  // 480000 samples at 16 kHz are 30 s. The chunk's own 1.5 s becomes 31.5, and its segment from 0
  // to 2 becomes 30 to 32, words included.
  EXPECT_EQ(results[2]->seekTime(), 31.5f);
  const auto last = results[2]->segments()[0];
  EXPECT_EQ(last.seek, 480000);
  EXPECT_FLOAT_EQ(last.start, 30.0f);
  EXPECT_FLOAT_EQ(last.end, 32.0f);
  EXPECT_FLOAT_EQ((*last.words)[0].end, 32.0f);
  EXPECT_EQ(recorder.states, (std::vector<State>{State::transcribing, State::finished}));
  EXPECT_EQ(stream.signals, (std::vector<int>{1, 1, 1}));
}

// An empty stream is a normal run: no results and no error, with the start and the end still
// reported.
TEST(FileStreamTranscriptionTest, EmptyStreamStillReportsBothStates) {
  ScriptedStream stream({});
  Recorder recorder;
  auto results = FileStreamTranscription::transcribe(
      stream, std::nullopt, [](const auto&, auto) { return TranscriptionResults{}; }, recorder.reporter());
  EXPECT_TRUE(results.empty());
  EXPECT_EQ(recorder.states, (std::vector<State>{State::transcribing, State::finished}));
}

TEST(FileStreamTranscriptionTest, ClipTimestampsAreRejectedBeforeAnythingIsReadOrReported) {
  ScriptedStream stream({0});
  Recorder recorder;
  DecodingOptions options;
  options.clipTimestamps = {0, 5};
  EXPECT_THROW(
      FileStreamTranscription::transcribe(
          stream, options, [](const auto&, auto) { return TranscriptionResults{}; }, recorder.reporter()),
      WhisperError);
  // The stream does hold a chunk, so zero handed out shows that the options are checked before the
  // first read.
  EXPECT_EQ(stream.handedOut, 0u);
  EXPECT_TRUE(recorder.states.empty());
}

struct FailureCase {
  const char* name;
  ScriptedStream::End end;
  bool secondChunkFails;
  bool cancelled;
};

// No way out of a stream leaves a chunk unsignalled, skips `finished`, or returns a
// truncated list as if the file had been read whole.
TEST(FileStreamTranscriptionTest, FailuresEndTheCallWithTheirError) {
  const FailureCase cases[] = {
      {"stream error", ScriptedStream::End::withError, false, false},
      {"second chunk fails", ScriptedStream::End::normally, true, false},
      {"producer cancelled", ScriptedStream::End::cancelled, false, true},
  };
  for (const auto& c : cases) {
    ScriptedStream stream({0, 480000}, c.end);
    Recorder recorder;
    int call = 0;
    auto run = [&] {
      FileStreamTranscription::transcribe(
          stream, std::nullopt,
          [&](const auto&, auto) {
            // The counter starts anew for each case, so the first chunk succeeds and the error
            // hits while the second is being processed.
            if (++call == 2 && c.secondChunkFails) throw WhisperError::transcriptionFailed("chunk failed");
            return oneSegment(0, 1);
          },
          recorder.reporter());
    };
    // Cancellation must arrive as its own type, so that a caller can tell it from a failed read or
    // chunk.
    if (c.cancelled) {
      EXPECT_THROW(run(), platform::CancellationError) << c.name;
    } else {
      EXPECT_ANY_THROW(run()) << c.name;
    }
    // Both chunks count as signalled even when transcribing the second one threw.
    EXPECT_EQ(stream.signals, (std::vector<int>{1, 1})) << c.name;
    EXPECT_EQ(recorder.states, (std::vector<State>{State::transcribing, State::finished})) << c.name;
  }
}

TEST(FileStreamTranscriptionTest, ACancelledCallerStopsBeforeTheNextChunk) {
  ScriptedStream stream({0, 480000});
  std::stop_source stop;
  int calls = 0;
  EXPECT_THROW(FileStreamTranscription::transcribe(
                   stream, std::nullopt,
                   [&](const auto&, auto) {
                     ++calls;
                     // The stop comes while the first chunk is being transcribed. That chunk is
                     // still completed and signalled, and the single entry in `signals` shows that
                     // the second was not even taken from the stream.
                     stop.request_stop();
                     return oneSegment(0, 1);
                   },
                   {}, stop.get_token()),
               platform::CancellationError);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(stream.signals, (std::vector<int>{1}));
}

}  // namespace
}  // namespace susurra
