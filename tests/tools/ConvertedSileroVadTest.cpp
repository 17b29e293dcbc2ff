// The real Silero voice-activity model, converted from its published weights by the fixture
// into QUEDRA_CONVERTED_VAD_HOME/Rivulet/Models, on real read speech (Debian's
// pocketsphinx-testdata) laid out with silences between: the speech it finds is the speech
// that is there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "Rivulet/audio/AudioConverter.hpp"
#include "Rivulet/hub/ModelHub.hpp"
#include "Rivulet/vad/VadManager.hpp"

namespace rivulet {
namespace {

constexpr double kRate = 16000;
constexpr std::size_t kChunk = VadManager::chunkSize;
// The v6 detector holds on to speech that stops abruptly for up to one more chunk: an end may
// come that much later.
constexpr double kEndHangover = static_cast<double>(kChunk) / kRate;

// `end` within a tenth of a second of `expected`, or up to one chunk after it.
::testing::AssertionResult endsNear(double end, double expected) {
  if (end >= expected - 0.1 && end <= expected + kEndHangover + 0.1) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "ends at " << end << ", the speech at " << expected;
}
const std::filesystem::path kSpeechFolder = "/usr/share/pocketsphinx/test/data";

struct Region {
  double start;
  double end;
};

struct Recording {
  std::vector<float> samples;
  std::vector<Region> speech;
};

// From the first to the last 10 ms frame within 14 dB of the utterance's loudest, shortened to
// whole chunks so that the speech begins and ends on the detector's 256 ms grid: the detector
// decides per chunk, so only there can its edges be compared finely.
std::vector<float> speechBody(const std::vector<float>& samples) {
  constexpr std::size_t kFrame = 160;
  std::vector<double> levels;
  for (std::size_t start = 0; start + kFrame <= samples.size(); start += kFrame) {
    double energy = 0;
    for (std::size_t k = start; k < start + kFrame; ++k) energy += double{samples[k]} * samples[k];
    levels.push_back(std::sqrt(energy / kFrame));
  }
  const double floor = 0.2 * *std::max_element(levels.begin(), levels.end());
  const auto first = std::find_if(levels.begin(), levels.end(), [&](double level) { return level > floor; });
  const auto last = std::find_if(levels.rbegin(), levels.rend(), [&](double level) { return level > floor; });
  const std::size_t begin = static_cast<std::size_t>(first - levels.begin()) * kFrame;
  const std::size_t end = static_cast<std::size_t>(levels.rend() - last) * kFrame;
  return {samples.begin() + static_cast<std::ptrdiff_t>(begin),
          samples.begin() + static_cast<std::ptrdiff_t>(begin + (end - begin) / kChunk * kChunk)};
}

// Quiet noise (about -55 dBFS) from a fixed linear congruential sequence.
void appendSilence(std::vector<float>& samples, std::size_t count, std::uint32_t& seed) {
  for (std::size_t k = 0; k < count; ++k) {
    seed = seed * 1664525u + 1013904223u;
    samples.push_back((static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * 0.006f);
  }
}

// Every recording of the package, in name order, each after 2.048 s of silence.
Recording buildRecording() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(kSpeechFolder))
    if (entry.path().extension() == ".wav") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  const AudioConverter converter;
  Recording recording;
  std::uint32_t seed = 7;
  for (const auto& file : files) {
    appendSilence(recording.samples, 8 * kChunk, seed);
    const std::vector<float> body = speechBody(converter.resampleAudioFile(file));
    const double start = static_cast<double>(recording.samples.size()) / kRate;
    recording.samples.insert(recording.samples.end(), body.begin(), body.end());
    recording.speech.push_back({start, static_cast<double>(recording.samples.size()) / kRate});
  }
  appendSilence(recording.samples, 8 * kChunk, seed);
  return recording;
}

class ConvertedSileroVadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(std::filesystem::is_directory(kSpeechFolder))
        << "no read speech at " << kSpeechFolder << ": run scripts/install-deps.sh";
    recording_ = new Recording(buildRecording());
    ModelHub::setOfflineMode(true);  // the converted set is all there is
    const char* home = std::getenv("QUEDRA_CONVERTED_VAD_HOME");
    manager_ = new VadManager(VadConfig::defaults(), std::filesystem::path(home ? home : "") / "Rivulet");
  }
  static void TearDownTestSuite() {
    delete manager_;
    delete recording_;
  }

  static Recording* recording_;
  static VadManager* manager_;
};

Recording* ConvertedSileroVadTest::recording_ = nullptr;
VadManager* ConvertedSileroVadTest::manager_ = nullptr;

TEST_F(ConvertedSileroVadTest, SegmentsAreTheSpeechOfRealRecordingsWithinATenthOfASecondOrAChunkLater) {
  ASSERT_GE(recording_->speech.size(), 5u);
  VadSegmentationConfig unpadded;
  unpadded.speechPadding = 0;
  struct Case {
    const char* what;
    VadSegmentationConfig config;
    double widening;  // the padding each edge moves outward
  };
  for (const Case& c : {Case{"unpadded", unpadded, 0.0}, Case{"default padding", {}, 0.1}}) {
    SCOPED_TRACE(c.what);
    const std::vector<VadSegment> segments = manager_->segmentSpeech(recording_->samples, c.config);
    ASSERT_EQ(segments.size(), recording_->speech.size());
    for (std::size_t k = 0; k < segments.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_NEAR(segments[k].startTime, recording_->speech[k].start - c.widening, 0.1);
      EXPECT_TRUE(endsNear(segments[k].endTime, recording_->speech[k].end + c.widening));
    }
  }
}

TEST_F(ConvertedSileroVadTest, StreamingEventsMarkTheSameSpeech) {
  VadSegmentationConfig unpadded;
  unpadded.speechPadding = 0;
  VadStreamState state = manager_->makeStreamState();
  std::vector<VadStreamEvent> events;
  const std::span<const float> samples(recording_->samples);
  for (std::size_t start = 0; start < samples.size(); start += kChunk) {
    const VadStreamResult result = manager_->processStreamingChunk(
        samples.subspan(start, std::min(kChunk, samples.size() - start)), state, unpadded, true, 3);
    if (result.event) events.push_back(*result.event);
    state = result.state;
  }
  ASSERT_EQ(events.size(), 2 * recording_->speech.size());
  for (std::size_t k = 0; k < recording_->speech.size(); ++k) {
    SCOPED_TRACE(k);
    ASSERT_TRUE(events[2 * k].isStart());
    ASSERT_TRUE(events[2 * k + 1].isEnd());
    EXPECT_NEAR(*events[2 * k].time, recording_->speech[k].start, 0.1);
    EXPECT_TRUE(endsNear(*events[2 * k + 1].time, recording_->speech[k].end));
  }
}

TEST_F(ConvertedSileroVadTest, SilenceAloneIsNeverSpeech) {
  std::vector<float> silence;
  std::uint32_t seed = 11;
  appendSilence(silence, 40 * kChunk, seed);
  for (const VadResult& result : manager_->processAudioSamples(silence)) EXPECT_LT(result.probability, 0.1f);
  EXPECT_TRUE(manager_->segmentSpeech(silence).empty());
}

}  // namespace
}  // namespace rivulet
