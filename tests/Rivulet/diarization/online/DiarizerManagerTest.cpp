/*
 * Runs the diarizer end to end on synthetic recordings and checks the segments, speaker ids,
 * progress calls and errors that come back. Scripted models replace the neural ones, so a test
 * controls the outcome either through the loudness of the audio or through a fixed class per
 * frame. Each test constructs a manager, hands it models through initialize and then calls
 * performCompleteDiarization. A manager keeps its speaker database from one call to the next,
 * which some tests rely on and others avoid by building a new manager for each case.
 */
#include <gtest/gtest.h>

#include <set>

#include "Rivulet/diarization/DiarizerError.hpp"
#include "Rivulet/diarization/online/DiarizerManager.hpp"
#include "Rivulet/diarization/scoring/DiarizationDER.hpp"
#include "tests/Rivulet/diarization/online/ScriptedDiarizerModels.hpp"

namespace rivulet {
namespace {

namespace scripted = diarization_testing;

// The segmentation model is a parameter because most layouts are easier to force with fixed
// classes; the default follows the loudness of the audio. The last field, 0.25, is the compilation
// time in seconds, which the debug timings must hand back unchanged.
DiarizerModels scriptedModels(std::shared_ptr<platform::Model> segmentation = scripted::levelSegmentation()) {
  return {std::move(segmentation), scripted::levelEmbedding(), 0.25};
}

// Copies the result into the scorer's segment type, so that hypothesis and reference can be
// compared on one time axis in seconds.
std::vector<DERSpeakerSegment> asDer(const DiarizationResult& result) {
  std::vector<DERSpeakerSegment> segments;
  for (const auto& s : result.segments)
    segments.push_back({s.speakerId(), s.startTimeSeconds(), s.endTimeSeconds()});
  return segments;
}

// Two voices taking turns across chunk boundaries, with pauses; the chunk at 20 s starts
// with the quiet voice, so the voices swap local slots there. Every turn lasts more than a
// second on each side of a boundary: shorter runs are not segments.
const std::vector<scripted::Turn> kConversation = {{"loud", 4},    {nullptr, 0.5}, {"quiet", 4},
                                                   {"loud", 4.5},  {"quiet", 4.5}, {nullptr, 1},
                                                   {"quiet", 5.5}, {"loud", 6}};

TEST(DiarizerManagerTest, SeparatesTheTwoSpeakersOfAScriptedRecording) {
  const auto recording = scripted::makeRecording(kConversation);
  DiarizerConfig config;
  // Debug mode is what makes the result carry the speaker database and the timings checked below;
  // chunk embeddings stay absent even then.
  config.debugMode = true;
  DiarizerManager diarizer(config);
  diarizer.initialize(scriptedModels());
  std::vector<double> progress;
  const DiarizationResult result = diarizer.performCompleteDiarization(
      recording.samples, 16000, 0, [&](double p) { progress.push_back(p); });

  // The recording lasts 30 s, so three 10 s chunks report 1/3, 2/3 and 1. The additional 1.0 is a
  // closing call made after the chunks. The comparison is exact, so the reported quotients must
  // round just as these literals do.
  EXPECT_EQ(progress, (std::vector<double>{1.0 / 3, 2.0 / 3, 1.0, 1.0}));
  std::set<std::string> speakers;
  for (const auto& segment : result.segments) speakers.insert(segment.speakerId());
  EXPECT_EQ(speakers, (std::set<std::string>{"1", "2"}));
  const DERResult score = DiarizationDER::compute(recording.reference, asDer(result), 0.01, 0.25);
  EXPECT_LT(score.der, 0.02) << "miss " << score.miss << " false alarm " << score.falseAlarm << " confusion "
                             << score.confusion;
  // Ids are handed out in order of appearance: the loud voice speaks first and becomes "1". A low
  // error rate alone would not pin this down, since the score is taken after mapping ids to names.
  EXPECT_EQ(score.mapping, (std::map<std::string, std::string>{{"1", "loud"}, {"2", "quiet"}}));
  // Starting at 1 avoids computing size() - 1, which would wrap around on an empty result.
  for (std::size_t i = 1; i < result.segments.size(); ++i)
    EXPECT_LE(result.segments[i - 1].startTimeSeconds(), result.segments[i].startTimeSeconds());

  ASSERT_TRUE(result.speakerDatabase.has_value());
  EXPECT_EQ(result.speakerDatabase->size(), 2u);
  ASSERT_TRUE(result.timings.has_value());
  EXPECT_DOUBLE_EQ(result.timings->modelCompilationSeconds(), 0.25);
  EXPECT_FALSE(result.chunkEmbeddings.has_value());

  // A second recording keeps the identities: the quiet voice alone is still speaker 2, and
  // the database shows up only in debug mode.
  const auto quiet = scripted::makeRecording({{"quiet", 8}});
  // The 100 is the recording's start time, so every segment must be shifted to 100 s or later.
  const auto again = diarizer.performCompleteDiarization(quiet.samples, 16000, 100);
  // Without this check the loop below would pass on an empty result.
  ASSERT_FALSE(again.segments.empty());
  for (const auto& segment : again.segments) {
    EXPECT_EQ(segment.speakerId(), "2");
    EXPECT_GE(segment.startTimeSeconds(), 100.0f);
  }
  EXPECT_EQ(diarizer.speakerManager().speakerCount(), 2u);
  // A manager with the default configuration, called with the default rate, start time and no
  // progress callback.
  DiarizerManager plain;
  plain.initialize(scriptedModels());
  const auto brief = plain.performCompleteDiarization(quiet.samples);
  EXPECT_FALSE(brief.speakerDatabase.has_value());
  EXPECT_FALSE(brief.timings.has_value());
}

// Counts the model runs and progress calls for a given chunk length and overlap. The step between
// chunk starts is the length minus the overlap, and chunks begin as long as their start lies
// inside the audio.
TEST(DiarizerManagerTest, ChunkLayoutAndProgress) {
  struct Case {
    const char* name;
    float duration, overlap;
    double seconds;
    int runs;
    // The expected values of all calls, including the closing 1.0 that comes even when no chunk
    // ran.
    std::vector<double> progress;
  };
  // In the first case the chunks start at 0, 10 and 20 s, giving 10/25 and 20/25; the third
  // reaches beyond the audio and reports 1.0, not 1.2. With 5 s of overlap the starts are 0, 5, 10
  // and 15 s, and each step adds 5/20. An overlap of 12 s makes the step negative, which yields no
  // chunks and no error.
  const std::vector<Case> cases = {
      {"25 s in three chunks, the last padded", 10, 0, 25, 3, {0.4, 0.8, 1.0, 1.0}},
      {"5 s overlap: a chunk every 5 s", 10, 5, 20, 4, {0.25, 0.5, 0.75, 1.0, 1.0}},
      {"2.5 s rounds to 3 s", 2.5f, 0, 6, 2, {0.5, 1.0, 1.0}},
      {"empty audio", 10, 0, 0, 0, {1.0}},
      {"overlap beyond the chunk: no chunks", 10, 12, 30, 0, {1.0}},
  };
  for (const auto& c : cases) {
    DiarizerConfig config;
    config.chunkDuration = c.duration;
    config.chunkOverlap = c.overlap;
    DiarizerManager diarizer(config);
    // Every frame is silent, so only the chunk layout decides how often this model runs. The
    // pointer is kept to read its run count afterwards.
    const auto segmentation = scripted::fixedSegmentation(std::vector<int>(scripted::kFrames, 0));
    diarizer.initialize(scriptedModels(segmentation));
    std::vector<double> progress;
    const std::vector<float> samples(static_cast<std::size_t>(c.seconds * 16000), 0.0f);
    diarizer.performCompleteDiarization(samples, 16000, 0, [&](double p) { progress.push_back(p); });
    EXPECT_EQ(segmentation->predictionCount(), c.runs) << c.name;
    // Must be fatal, because the loop below indexes both vectors by the same position.
    ASSERT_EQ(progress.size(), c.progress.size()) << c.name;
    for (std::size_t i = 0; i < progress.size(); ++i)
      EXPECT_NEAR(progress[i], c.progress[i], 1e-12) << c.name;
  }
}

// Paints frame classes onto one 10 s chunk and checks which runs survive as segments. Two limits
// show up separately: a local speaker needs enough unoverlapped speech to get an embedding, and a
// run needs a full second to be reported.
TEST(DiarizerManagerTest, RunsActivityAndOverlapDecideTheSegments) {
  struct Span {
    // The range is half open. Class 1 is local speaker 0 alone, class 2 is speaker 1 alone, and
    // class 4 is both at once.
    int from, to, powersetClass;
  };
  struct Case {
    const char* name;
    std::vector<Span> spans;
    std::vector<std::pair<int, int>> segments;  // frames, in start order
  };
  // Frames are 270 samples apart at 16 kHz, so 59 frames last 0.996 s and 60 last 1.0125 s. In the
  // last case local speaker 0 is active over 0 to 200 without a gap, as classes 4 and 1 both
  // include it, while speaker 1 gets two runs. Two segments start at frame 0, and the one of local
  // speaker 0 comes first.
  const std::vector<Case> cases = {
      {"10 active frames are not enough", {{0, 10, 1}}, {}},
      {"too little speech founds no speaker", {{0, 59, 1}}, {}},
      {"a 59-frame run is shorter than a second", {{0, 59, 1}, {100, 300, 1}}, {{100, 300}}},
      {"a 60-frame run makes a segment", {{0, 60, 1}, {100, 300, 1}}, {{0, 60}, {100, 300}}},
      {"a run open at the end closes with the chunk", {{500, 589, 1}}, {{500, 589}}},
      {"speakers only ever overlapped get no embedding", {{0, 200, 4}}, {}},
      // Overlapped frames stay out of the masks but count as speech of both.
      {"partly overlapped speakers",
       {{0, 100, 4}, {100, 200, 1}, {200, 300, 2}},
       {{0, 200}, {0, 100}, {200, 300}}},
  };
  for (const auto& c : cases) {
    std::vector<int> classes(scripted::kFrames, 0);
    for (const auto& span : c.spans)
      for (int f = span.from; f < span.to; ++f) classes[f] = span.powersetClass;
    // A new manager for each case keeps speakers of an earlier case from taking part in the
    // matching.
    DiarizerManager diarizer;
    diarizer.initialize(scriptedModels(scripted::fixedSegmentation(classes)));
    const auto recording = scripted::makeRecording({{"loud", 10}});
    const auto result = diarizer.performCompleteDiarization(recording.samples);
    ASSERT_EQ(result.segments.size(), c.segments.size()) << c.name;
    for (std::size_t i = 0; i < c.segments.size(); ++i) {
      const auto& segment = result.segments[i];
      EXPECT_FLOAT_EQ(segment.startTimeSeconds(),
                      static_cast<float>(c.segments[i].first * DiarizerManager::kFrameStep))
          << c.name;
      EXPECT_FLOAT_EQ(segment.endTimeSeconds(),
                      static_cast<float>(c.segments[i].second * DiarizerManager::kFrameStep))
          << c.name;
      // The audio is loud throughout, so even two local speakers get the same embedding and end up
      // as one identity.
      EXPECT_EQ(segment.speakerId(), "1") << c.name;
    }
  }
}

TEST(DiarizerManagerTest, NoSegmentReachesIntoTheSilencePaddingTheLastChunk) {
  // 7 s of speech: the chunk's last 3 s are the zeros it is padded with, which the model scores
  // as speech here, for local speaker 0 going on from the recording and for speaker 1 starting
  // in the padding (overlapped, after a turn of its own inside the recording).
  const auto recording = scripted::makeRecording({{"loud", 7}});
  std::vector<int> classes(scripted::kFrames, 0);
  // The later loops overwrite parts of this one, so their order matters. The result is silence up
  // to 100, class 1 to 200, class 2 to 300, class 1 to 450 and class 4 to the end.
  for (int f = 100; f < scripted::kFrames; ++f) classes[f] = 1;
  for (int f = 200; f < 300; ++f) classes[f] = 2;
  for (int f = 450; f < scripted::kFrames; ++f) classes[f] = 4;
  DiarizerManager diarizer;
  diarizer.initialize(scriptedModels(scripted::fixedSegmentation(classes)));
  const double step = DiarizerManager::kFrameStep;
  // The start time of 100 s shows that the cut falls 7 s into the recording, not at 7 s on the
  // shifted axis. Speaker 0's last run starts at frame 300 and is trimmed to 7.0; speaker 1's
  // starts at frame 450, about 7.6 s, and vanishes.
  for (const double atTime : {0.0, 100.0}) {
    SCOPED_TRACE(atTime);
    const auto result = diarizer.performCompleteDiarization(recording.samples, 16000, atTime);
    const std::vector<std::pair<double, double>> expected = {
        {100 * step, 200 * step}, {200 * step, 300 * step}, {300 * step, 7.0}};
    ASSERT_EQ(result.segments.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_FLOAT_EQ(result.segments[i].startTimeSeconds(), static_cast<float>(atTime + expected[i].first));
      EXPECT_FLOAT_EQ(result.segments[i].endTimeSeconds(), static_cast<float>(atTime + expected[i].second));
    }
  }
}

TEST(DiarizerManagerTest, FailuresAndLifecycle) {
  DiarizerManager diarizer;
  const std::vector<float> samples(16000, 0.1f);
  // Caught by hand rather than with EXPECT_THROW because the error's kind is checked too.
  try {
    diarizer.performCompleteDiarization(samples);
    ADD_FAILURE() << "no error";
  } catch (const DiarizerError& error) {
    EXPECT_EQ(error.kind(), DiarizerError::Kind::notInitialized);
  }
  EXPECT_THROW(diarizer.extractSpeakerEmbedding(samples), DiarizerError);

  diarizer.initialize(scriptedModels());
  EXPECT_TRUE(diarizer.isAvailable());
  const auto loud = scripted::makeRecording({{"loud", 3}});
  const auto embedding = diarizer.extractSpeakerEmbedding(loud.samples);
  ASSERT_EQ(embedding.size(), 256u);
  // The loud voice has a mean level of 0.5, and the scripted model stores the level minus 0.25 in
  // the first element.
  EXPECT_NEAR(embedding[0], 0.25f, 0.01f);

  // A step of exactly zero is an error, unlike the negative step in the layout test, which simply
  // gives no chunks.
  DiarizerConfig equal;
  equal.chunkOverlap = 10;  // would never move past the first chunk
  DiarizerManager stuck(equal);
  stuck.initialize(scriptedModels());
  EXPECT_THROW(stuck.performCompleteDiarization(samples), DiarizerError);
  EXPECT_THROW(diarizer.performCompleteDiarization(samples, 0), DiarizerError);

  // Taking the extractor away after initialize must make the next call fail, even though the
  // segmentation model is still there.
  diarizer.setEmbeddingExtractor(nullptr);
  EXPECT_THROW(diarizer.performCompleteDiarization(samples), DiarizerError);
  diarizer.cleanup();
  EXPECT_FALSE(diarizer.isAvailable());
  EXPECT_EQ(diarizer.segmentationModel(), nullptr);

  // Known speakers join the database; an id already stored is left as it is.
  DiarizerManager seeded;
  std::vector<float> voice(256, 0.0f);
  voice[0] = 1;
  // Known speakers can be added before any models are loaded.
  seeded.initializeKnownSpeakers({Speaker("7", "Ann", voice)});
  seeded.initializeKnownSpeakers({Speaker("7", "Other", voice)});
  EXPECT_EQ(seeded.speakerManager().getSpeaker("7")->name, "Ann");
  // Both thresholds are scaled from one configured value, by 1.2 for matching a speaker and by 0.8
  // for the embedding. The comparison is exact, so the products have to be formed in float, as
  // here.
  EXPECT_EQ(seeded.speakerManager().speakerThreshold, 0.7f * 1.2f);
  EXPECT_EQ(seeded.speakerManager().embeddingThreshold, 0.7f * 0.8f);
}

}  // namespace
}  // namespace rivulet
