/*
 * Drives the streaming diarizer with a scripted model that recognizes low and high tones, so
 * expected turns can be computed from the audio. Samples are buffered and cut into one-second
 * chunks, the model answers ten frames per chunk, and the timeline turns the probabilities into
 * segments per speaker slot. The central rule is that the result doesn't depend on how audio
 * arrives: in pieces, whole, or from a file. Other tests check that a failed chunk or a failed
 * enrollment doesn't disturb the audio that follows, and what works before initialize and after
 * cleanup.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "Rivulet/audio/AudioConverter.hpp"
#include "Rivulet/diarization/lseend/LSEENDDiarizer.hpp"
#include "Rivulet/diarization/lseend/LSEENDError.hpp"
#include "platform/audio/AudioFileWriter.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/ml/FakeModel.hpp"

namespace rivulet {
namespace {

using platform::MultiArray;
using platform::MultiArrayDataType;

// Has to equal the sample_rate in the scripted model's config, since the generated tones are
// handed over without a rate.
constexpr int kRate = 8000;

// A stand-in LS-EEND model at small sizes that hears tones: each output frame's ten mel
// frames give a code (1 for a loud low band, 2 for a loud high band, 0 for quiet) and, like
// the real model, the output lags the input by convDelay frames, carried in "cnn_window".
struct ScriptedLSEEND {
  // Counts answered calls only; a scripted failure throws before the increment.
  int calls = 0;
  // Counted from zero, so 2 makes the third call fail.
  std::optional<int> failOnCall;  // the call that fails, once
  // Slots raised for a low tone. Listing several makes them equally probable, which sets up a tie.
  std::vector<int> lowSlots = {0};
  std::vector<int> highSlots = {1};

  // The model's callback holds a pointer to this script, so the script must outlive the diarizer
  // using it. In return, changing the slots or failOnCall takes effect on the next call.
  std::shared_ptr<LSEENDModel> model() {
    platform::ModelDescription description;
    // A hop of 80 samples at 8000 Hz gives 100 mel frames a second, and subsampling by 10 leaves
    // 10 output frames a second. A chunk of 10 output frames is thus one second of audio.
    description.metadata["config"] = R"({"chunk_size": 10, "frame_duration_seconds": 0.1, "max_speakers": 4,
      "sample_rate": 8000, "max_nspks": 2, "hop_length": 80, "win_length": 200, "n_mels": 24, "context_size": 7,
      "subsampling": 10, "conv_delay": 3, "n_units": 8, "n_heads": 2, "enc_n_layers": 1, "dec_n_layers": 1,
      "conv_kernel_size": 3})";
    return std::make_shared<LSEENDModel>(std::make_shared<testing_support::FakeModel>(
        description, [this](const platform::FeatureProvider& input, auto*) { return answer(input); }));
  }

  platform::FeatureDictionary answer(const platform::FeatureProvider& input) {
    if (failOnCall && *failOnCall == calls) {
      // Cleared before throwing, so a retry gets through.
      failOnCall.reset();
      throw std::runtime_error("scripted failure");
    }
    ++calls;
    const auto features = *input.featureValue("features");  // [1, 105, 24]
    const auto window = *input.featureValue("cnn_window");  // [1, 8, 6]
    std::vector<int> codes;
    for (int j = 0; j < 10; ++j) {
      std::vector<double> bands(24, 0.0);
      // Output frame j covers mel frames from 7 + 10j. The last group starts at 97 and would end
      // at 107, past the 105 available, so it averages 8 frames; dividing by last - first keeps
      // its mean comparable with the others.
      const int first = 7 + 10 * j, last = std::min(first + 10, 105);
      for (int f = first; f < last; ++f) {
        for (int b = 0; b < 24; ++b)
          bands[static_cast<std::size_t>(b)] += features.value(f * 24 + b) / (last - first);
      }
      const auto loudest = std::max_element(bands.begin(), bands.end());
      // Averages at or below 1.0 count as quiet; above that, the lower 12 of the 24 bands mean
      // code 1 and the upper 12 mean code 2.
      codes.push_back(*loudest > 1.0 ? (loudest - bands.begin() < 12 ? 1 : 2) : 0);
    }
    MultiArray probs({1, 10, 4}, MultiArrayDataType::float32);
    probs.fill(0.02);
    MultiArray nextWindow = window.copy();
    for (int j = 0; j < 10; ++j) {
      // Frames 0 to 2 replay the codes stored by the previous call, and frames 3 to 9 use codes 0
      // to 6 of this one. A diarizer that lost or mixed up the window between calls would show
      // wrong frames at each chunk start.
      const int code = j < 3 ? static_cast<int>(window.value(j)) : codes[static_cast<std::size_t>(j - 3)];
      if (code == 0) continue;
      for (const int slot : code == 1 ? lowSlots : highSlots) probs.setValue(j * 4 + slot, 0.9);
    }
    // Codes 7 to 9 did not fit into this answer and wait for the next call.
    for (int k = 0; k < 3; ++k) nextWindow.setValue(k, codes[static_cast<std::size_t>(7 + k)]);
    platform::FeatureDictionary out{{"probs", probs}, {"cnn_window_new", nextWindow}};
    // The other states are returned unchanged, so the window is the only memory that affects the
    // output.
    for (const char* name : {"enc_kv", "enc_scale", "enc_conv_cache", "dec_kv", "dec_scale"}) {
      out[std::string(name) + "_new"] = input.featureValue(name)->copy();
    }
    return out;
  }
};

// Joins parts given as frequency and seconds; a frequency of 0 is silence. The phase restarts with
// each part.
std::vector<float> tones(const std::vector<std::pair<float, float>>& parts) {
  std::vector<float> samples;
  for (const auto& [hz, seconds] : parts) {
    for (int i = 0; i < static_cast<int>(seconds * kRate); ++i) {
      samples.push_back(hz == 0 ? 0.0f : 0.3f * std::sin(2 * std::numbers::pi_v<float> * hz * i / kRate));
    }
  }
  return samples;
}

// Seven seconds: low from 1 to 3, high from 3.5 to 5.5 and low again from 6 to 7. The last tone
// runs to the very end, so its final frames appear only if the delayed output is flushed.
std::vector<float> conversation() {
  return tones({{0, 1.0f}, {300, 2.0f}, {0, 0.5f}, {2500, 2.0f}, {0, 0.5f}, {300, 1.0f}});
}

// Feeds the samples in order; the last piece may be shorter.
void stream(LSEENDDiarizer& diarizer, const std::vector<float>& samples, std::size_t piece) {
  for (std::size_t at = 0; at < samples.size(); at += piece) {
    diarizer.process(std::span<const float>(samples).subspan(at, std::min(piece, samples.size() - at)),
                     std::nullopt);
  }
}

struct Turn {
  std::int64_t slot, start, end;
  friend bool operator==(const Turn&, const Turn&) = default;
};

// Collects finalized segments only, grouped by slot and not by time.
std::vector<Turn> turns(const DiarizerTimeline& timeline) {
  std::vector<Turn> out;
  for (const auto& [slot, speaker] : timeline.speakers()) {
    for (const auto& s : speaker->finalizedSegments()) out.push_back({slot, s.startFrame, s.endFrame});
  }
  return out;
}

TEST(LSEENDDiarizerTest, AStreamInArbitraryPiecesEqualsTheWholeInputRun) {
  ScriptedLSEEND script;
  LSEENDDiarizer whole;
  whole.initialize(script.model());
  const auto reference = whole.processComplete(conversation(), std::nullopt, std::nullopt, true, nullptr);
  // At 10 frames a second the low voice covers 10 to 30 and 60 to 70 in slot 0, and the high one
  // 35 to 55 in slot 1. One frame of slack is allowed, as mel windows straddle the tone edges.
  const std::vector<Turn> expected = {{0, 10, 30}, {0, 60, 70}, {1, 35, 55}};
  const auto got = turns(*reference);
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].slot, expected[i].slot);
    EXPECT_NEAR(got[i].start, expected[i].start, 1) << i;
    EXPECT_NEAR(got[i].end, expected[i].end, 1) << i;
  }
  EXPECT_EQ(reference->numTentativeFrames(), 0);

  // Covers single samples, 333 that never lines up with the 80-sample hop, exactly one chunk, and
  // one sample over half a chunk.
  for (const std::size_t piece : {1u, 333u, 8000u, 4001u}) {
    SCOPED_TRACE(piece);
    ScriptedLSEEND fresh;
    LSEENDDiarizer streaming;
    streaming.initialize(fresh.model());
    stream(streaming, conversation(), piece);
    streaming.finalizeSession();
    // The first call has already flushed the session, so a second one has nothing to return.
    EXPECT_FALSE(streaming.finalizeSession());
    EXPECT_EQ(streaming.timeline()->finalizedPredictions(), reference->finalizedPredictions());
    EXPECT_EQ(turns(*streaming.timeline()), got);
  }
}

TEST(LSEENDDiarizerTest, AFileStreamedBlockByBlockEqualsItsSamplesGivenWhole) {
  struct Case {
    int rate;
    int channels;
  };
  testing_support::TemporaryDirectory folder;
  // The first file already matches the model's rate; the second has to be resampled and reduced to
  // one channel on the way in.
  for (const Case c : {Case{kRate, 1}, Case{16000, 2}}) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz × " + std::to_string(c.channels));
    const auto path = folder / (std::to_string(c.rate) + ".wav");
    const std::vector<float> mono = AudioConverter(c.rate, false).resample(conversation(), kRate);
    platform::PcmBuffer buffer(
        platform::AudioFormat{platform::SampleFormat::float32, double(c.rate), c.channels, true},
        mono.size());
    for (std::size_t i = 0; i < mono.size(); ++i)
      for (int k = 0; k < c.channels; ++k) buffer.mutableFloatSamples()[i * c.channels + k] = mono[i];
    buffer.setFrameLength(mono.size());
    platform::AudioFileWriter writer(
        path, {platform::AudioFileType::wav, double(c.rate), c.channels, platform::SampleFormat::int16});
    writer.write(buffer);
    // The file is closed before anything reads it back.
    writer.close();

    ScriptedLSEEND script;
    LSEENDDiarizer whole;
    whole.initialize(script.model());
    // The reference is read from the same file, not from the original samples, so 16-bit rounding
    // and resampling affect both sides alike and exact equality can be asked for.
    const auto reference = whole.processComplete(AudioConverter(kRate, false).resampleAudioFile(path),
                                                 std::nullopt, std::nullopt, true, nullptr);
    // Guards against two empty timelines passing as equal.
    ASSERT_EQ(turns(*reference).size(), 3u);

    ScriptedLSEEND fresh;
    LSEENDDiarizer streamed;
    streamed.initialize(fresh.model());
    std::vector<std::array<std::int64_t, 3>> reports;
    const auto timeline = streamed.processComplete(
        path, std::nullopt, true, [&](std::int64_t done, std::int64_t total, std::int64_t chunks) {
          reports.push_back({done, total, chunks});
        });
    EXPECT_EQ(timeline->finalizedPredictions(), reference->finalizedPredictions());
    EXPECT_EQ(turns(*timeline), turns(*reference));
    ASSERT_FALSE(reports.empty());
    // The processed amount must rise with each report and the chunk count by exactly one; the last
    // report has to reach the total.
    for (std::size_t k = 1; k < reports.size(); ++k) {
      EXPECT_GT(reports[k][0], reports[k - 1][0]) << "progress runs over the file, not per block";
      EXPECT_EQ(reports[k][2], reports[k - 1][2] + 1);
    }
    EXPECT_EQ(reports.back()[0], reports.back()[1]);
  }
}

TEST(LSEENDDiarizerTest, AFailedChunkKeepsLaterFramesInPlace) {
  ScriptedLSEEND clean, failing;
  LSEENDDiarizer a, b;
  a.initialize(clean.model());
  b.initialize(failing.model());
  const auto samples = conversation();
  stream(a, samples, 8000);
  a.finalizeSession();

  failing.failOnCall = 2;
  // The whole input is queued at once, so the failure strikes with later audio still waiting in
  // the buffer.
  b.addAudio(samples, std::nullopt);
  EXPECT_THROW(b.process(), std::runtime_error);
  EXPECT_EQ(b.timeline()->numFinalizedFrames(), 27);  // 7 kept frames, 10, and the failed 10 as unknown
  // Frames 17 to 26 belong to the failed chunk. Marking them NaN, instead of dropping them, keeps
  // later frames at their true times.
  EXPECT_TRUE(std::isnan(b.timeline()->probability(0, 20)));
  // The failure happens once, so this call carries on with the remaining audio.
  b.process();
  b.finalizeSession();
  EXPECT_EQ(b.numFramesProcessed(), a.numFramesProcessed());
  // The gap cuts into the first turn, 10 to 30, so only turns starting at frame 30 or later can be
  // compared.
  const auto later = [](const DiarizerTimeline& t) {
    auto all = turns(t);
    std::erase_if(all, [](const Turn& turn) { return turn.start < 30; });
    return all;
  };
  EXPECT_EQ(later(*b.timeline()), later(*a.timeline()));
}

TEST(LSEENDDiarizerTest, EnrollmentNamesTheSlotOrLeavesNoTrace) {
  const auto samples = conversation();
  ScriptedLSEEND cleanScript;
  LSEENDDiarizer clean;
  clean.initialize(cleanScript.model());
  stream(clean, samples, 8000);

  struct Case {
    const char* what;
    std::vector<std::pair<float, float>> voice;
    std::optional<int> failOnCall;
    bool enrolled;
  };
  const Case cases[] = {
      {"silence", {{0, 3.0f}}, std::nullopt, false},
      {"a failing model", {{300, 3.0f}}, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedLSEEND script;
    LSEENDDiarizer diarizer;
    diarizer.initialize(script.model());
    // 2.5 seconds is not a whole number of chunks, so enrollment is tried with audio still
    // pending, and that audio must survive as well.
    stream(diarizer, std::vector<float>(samples.begin(), samples.begin() + 20000), 8000);
    // Calls are counted from zero, so this fails the second model call of the enrollment, after
    // the first has already advanced the model state that must be restored.
    if (c.failOnCall) script.failOnCall = script.calls + *c.failOnCall;
    ASSERT_TRUE(diarizer.timeline()->hasSegments());
    testing_support::LogCapture capture;
    if (c.failOnCall) {
      EXPECT_THROW(diarizer.enrollSpeaker(tones(c.voice), std::nullopt, "Ada", false), std::runtime_error);
    } else {
      EXPECT_FALSE(diarizer.enrollSpeaker(tones(c.voice), std::nullopt, "Ada", false));
    }
    // The warning is logged before the outcome is known, so it appears for failed attempts too.
    EXPECT_EQ(
        capture.messages("LSEENDDiarizer"),
        std::vector<std::string>{"Enrolling speaker mid session. The timeline will be reset if successful."});
    // The session goes on as if nothing had been tried.
    stream(diarizer, std::vector<float>(samples.begin() + 20000, samples.end()), 8000);
    // Exact equality with a session that never tried to enroll shows that neither the model state
    // nor the buffered audio was changed.
    EXPECT_EQ(diarizer.timeline()->finalizedPredictions(), clean.timeline()->finalizedPredictions());
  }

  ScriptedLSEEND script;
  // Slot 2 is listed first so that the expected slot 1 cannot result from mere list order.
  script.lowSlots = {2, 1};  // a low voice lights two slots equally
  LSEENDDiarizer diarizer;
  diarizer.initialize(script.model());
  testing_support::LogCapture capture;
  const auto ada = diarizer.enrollSpeaker(tones({{300, 3.0f}}), std::nullopt, "Ada", false);
  ASSERT_TRUE(ada);
  EXPECT_TRUE(capture.messages("LSEENDDiarizer").empty());  // nothing to reset before the session
  EXPECT_EQ(ada->index(), 1);                               // the tie goes to the lower slot
  // Enrollment keeps the speaker but not the voice sample's frames, so the session still starts at
  // frame 0.
  EXPECT_FALSE(diarizer.timeline()->hasSegments());
  EXPECT_EQ(diarizer.numFramesProcessed(), 0);
  // Without a name an existing name stays.
  script.lowSlots = {1};
  const auto again = diarizer.enrollSpeaker(tones({{300, 3.0f}}), std::nullopt, std::nullopt, false);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->index(), 1);
  EXPECT_EQ(again->name(), "Ada");
  // A name for a named slot needs leave to overwrite.
  EXPECT_FALSE(diarizer.enrollSpeaker(tones({{300, 3.0f}}), std::nullopt, "Bo", false));
  EXPECT_EQ(diarizer.enrollSpeaker(tones({{300, 3.0f}}), std::nullopt, "Bo", true)->name(), "Bo");
}

TEST(LSEENDDiarizerTest, Lifecycle) {
  // Deliberately differs from the model's 4 speakers and 0.1 s frames, so the checks after
  // initialize show that the model's values replace these.
  LSEENDDiarizer diarizer(DiarizerTimelineConfig::defaults(2, 0.08f));
  EXPECT_FALSE(diarizer.isAvailable());
  EXPECT_FALSE(diarizer.numSpeakers());
  // Empty audio is accepted even before initialize; actual samples are refused.
  diarizer.addAudio({}, std::nullopt);
  EXPECT_THROW(diarizer.addAudio(tones({{300, 0.1f}}), std::nullopt), LSEENDError);
  EXPECT_THROW(diarizer.process(), LSEENDError);

  ScriptedLSEEND script;
  diarizer.initialize(script.model());
  EXPECT_EQ(diarizer.numSpeakers(), 4);
  EXPECT_NEAR(*diarizer.modelFrameHz(), 10.0, 1e-4);
  EXPECT_EQ(diarizer.timeline()->config().numSpeakers, 4);
  EXPECT_FALSE(diarizer.process(tones({{300, 0.5f}}), std::nullopt));  // less than a chunk
  // The half second from the previous call is still buffered, so 1.5 seconds are now available,
  // enough for one chunk.
  const auto first = diarizer.process(tones({{300, 1.0f}}), std::nullopt);
  ASSERT_TRUE(first);
  // 10 frames less the model's delay of 3.
  EXPECT_EQ(first->chunkResult.finalizedFrameCount, 7);  // the first chunk's warm-up frames go

  diarizer.cleanup();
  EXPECT_THROW(diarizer.process(), LSEENDError);
  // Cleanup ends processing, but results already in the timeline remain readable.
  EXPECT_EQ(diarizer.timeline()->numFinalizedFrames(), 7);
}

}  // namespace
}  // namespace rivulet
