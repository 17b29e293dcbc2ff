/*
 * Checks how AudioProcessor loads, mixes, resamples and cuts audio when no device is involved.
 * Tones are written to WAV files in a folder of each test's own, or placed directly in PCM
 * buffers, and the results are compared with the input or with an ideal 16 kHz tone. Loading a
 * file in short steps has to give the same samples as loading it whole, so several tests run both
 * ways.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "Susurra/audio/AudioProcessor.hpp"
#include "Susurra/core/WhisperError.hpp"
#include "platform/audio/AudioFileWriter.hpp"
#include "tests/support/audio/AudioFixtures.hpp"

namespace susurra {
namespace {

namespace fs = std::filesystem;
using platform::AudioFileType;
using platform::PcmBuffer;

class AudioProcessorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests that run in parallel from sharing or deleting each
    // other's files.
    folder_ = fs::temp_directory_path() / ("susurra-audio-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Writes interleaved channels (all of one length) as a float WAV file.
  fs::path writeWav(const std::string& name, double rate, const std::vector<std::vector<float>>& channels) {
    const auto channelCount = static_cast<int>(channels.size());
    // The size given here is only capacity; the number of valid frames is set after the samples
    // have been filled in.
    PcmBuffer buffer({platform::SampleFormat::float32, rate, channelCount, true}, channels[0].size());
    auto samples = buffer.mutableFloatSamples();
    for (std::size_t frame = 0; frame < channels[0].size(); ++frame) {
      for (int channel = 0; channel < channelCount; ++channel) {
        // Channels alternate within a frame: in stereo, frame 2 of channel 1 goes to index 5.
        samples[frame * channelCount + channel] = channels[channel][frame];
      }
    }
    buffer.setFrameLength(channels[0].size());
    const auto path = folder_ / name;
    platform::AudioFileWriter writer(
        path, {AudioFileType::wav, rate, channelCount, platform::SampleFormat::float32});
    writer.write(buffer);
    // Closed before the path is handed out, so the reader finds a complete file.
    writer.close();
    return path;
  }

  fs::path folder_;
};

// The first argument is taken by value and extended, so the caller's vector stays as it was.
std::vector<float> concat(std::vector<float> a, const std::vector<float>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Largest magnitude, regardless of sign; an empty span gives 0.
float peak(std::span<const float> samples) {
  float result = 0;
  for (float sample : samples) result = std::max(result, std::fabs(sample));
  return result;
}

TEST_F(AudioProcessorTest, SixteenKilohertzMonoComesBackSampleForSampleInAnyStepLength) {
  // The second tone differs in pitch and loudness, so misplaced pieces are noticed. The total of
  // 28345 samples is no multiple of 4800: five full steps are followed by one of 4345.
  auto samples =
      concat(testing_support::tone(440, 16000, 16000), testing_support::tone(97, 16000, 12345, 0.3f));
  const auto path = writeWav("mono.wav", 16000, {samples});
  // Exact equality is possible because a float file at 16 kHz with one channel needs neither
  // mixing nor resampling.
  EXPECT_EQ(AudioProcessor::loadAudioAsFloatArray(path), samples);
  // 0.3 s steps cut at 4800-sample seams: nothing lost or repeated.
  EXPECT_EQ(AudioProcessor::loadAudioAsFloatArray(path, ChannelMode::sumChannels(), 0, std::nullopt, {}, 0.3),
            samples);
  // A range: frames [8000, 20000); a start beyond the end gives nothing; an end beyond is clamped.
  EXPECT_EQ(AudioProcessor::loadAudioAsFloatArray(path, ChannelMode::sumChannels(), 0.5, 1.25),
            std::vector<float>(samples.begin() + 8000, samples.begin() + 20000));
  EXPECT_TRUE(AudioProcessor::loadAudioAsFloatArray(path, ChannelMode::sumChannels(), 2.0).empty());
  EXPECT_EQ(AudioProcessor::loadAudioAsFloatArray(path, ChannelMode::sumChannels(), 1.0, 99.0),
            std::vector<float>(samples.begin() + 16000, samples.end()));
  // The mono file has no channel 3, so its only channel is used. Half a second at 16 kHz is 8000
  // frames.
  auto buffer = AudioProcessor::loadAudio(path, ChannelMode::specificChannel(3), 0, 0.5, 1000);
  EXPECT_EQ(AudioProcessor::convertBufferToArray(buffer),
            std::vector<float>(samples.begin(), samples.begin() + 8000));
}

TEST_F(AudioProcessorTest, ResampledStepsJoinWithoutSeamsAtCommonRates) {
  for (double rate : {44100.0, 48000.0, 22050.0}) {
    SCOPED_TRACE(rate);
    // The extra 3 frames keep the length off a round figure. At 48 kHz this makes 81603 frames,
    // which must become 27201 samples at 16 kHz.
    const std::size_t frames = static_cast<std::size_t>(rate * 1.7) + 3;
    const auto left = testing_support::tone(440, rate, frames);
    const auto right = testing_support::tone(440, rate, frames, 0.25f);
    const auto path = writeWav("stereo.wav", rate, {left, right});
    const auto whole = AudioProcessor::loadAudioAsFloatArray(path);
    const auto stepped =
        AudioProcessor::loadAudioAsFloatArray(path, ChannelMode::sumChannels(), 0, std::nullopt, {}, 0.37);
    // The length follows from the whole file, rounded once. Rounding each step by itself could add
    // up to a different total.
    ASSERT_EQ(whole.size(), static_cast<std::size_t>(std::lround(frames * 16000.0 / rate)));
    ASSERT_EQ(stepped.size(), whole.size());
    // The mix of two in-phase channels keeps the louder one's peak; the resampled tone
    // follows the ideal 16 kHz tone everywhere, across every step seam.
    const auto ideal = testing_support::tone(440, 16000, whole.size());
    // Stepped and whole loading are compared at every sample, but the ideal tone only away from
    // the ends, because the first and last samples lack neighbours on one side for the resampling
    // filter.
    for (std::size_t i = 0; i < whole.size(); ++i) {
      ASSERT_NEAR(stepped[i], whole[i], 1e-4) << i;
      if (i > 64 && i + 64 < whole.size()) {
        ASSERT_NEAR(whole[i], ideal[i], 5e-3) << i;
      }
    }
  }
}

TEST_F(AudioProcessorTest, OneMixGainPerFileNotPerStep) {
  // First second: both channels carry the tone (sum peak 1.0); second: only channel 0.
  const auto toneSecond = testing_support::tone(440, 16000, 16000);
  const std::vector<float> silence(16000, 0.0f);
  // Channel 0 carries the tone for two seconds, channel 1 only for the first.
  const auto path =
      writeWav("gain.wav", 16000, {concat(toneSecond, toneSecond), concat(toneSecond, silence)});
  // 600 s takes the file in one step, 0.5 s in four. A gain worked out per step would be 1.0 in
  // the second half, where one channel is silent, and its peak would come out as 0.5 instead of
  // 0.25.
  for (double step : {600.0, 0.5}) {
    const auto mixed =
        AudioProcessor::loadAudioAsFloatArray(path, ChannelMode::sumChannels(), 0, std::nullopt, {}, step);
    ASSERT_EQ(mixed.size(), 32000u);
    // Gain 0.5 / 1.0 over the whole file: the second second stays at half the first.
    EXPECT_NEAR(peak(std::span(mixed).first(16000)), 0.5f, 1e-4) << step;
    EXPECT_NEAR(peak(std::span(mixed).subspan(16000)), 0.25f, 1e-4) << step;
  }
}

// Keeps the two channels in separate planes, unlike the interleaved buffer in writeWav. The left
// channel sets the length, so the right one must not be longer.
PcmBuffer stereo(const std::vector<float>& left, const std::vector<float>& right) {
  PcmBuffer buffer({platform::SampleFormat::float32, 16000, 2, false}, left.size());
  std::ranges::copy(left, buffer.mutableFloatSamples(0).begin());
  std::ranges::copy(right, buffer.mutableFloatSamples(1).begin());
  buffer.setFrameLength(left.size());
  return buffer;
}

TEST(AudioProcessorChannelRuleTest, ChannelModesFoldStereoToMono) {
  const std::vector<float> left{0.5f, -0.25f, 0.1f}, right{0.25f, 0.25f, -0.5f};
  const auto source = stereo(left, right);
  struct Case {
    ChannelMode mode;
    std::vector<float> expected;
  };
  // Sum of both: peak 0.5, sum peak 0.75 → gain 2/3.
  const float g = 0.5f / 0.75f;
  // A channel that does not exist falls back to channel 0, alone or in a list with no valid entry.
  // Naming channel 0 twice gives it back unchanged: even if summed, its peak of 1.0 would bring a
  // gain of 0.5. An empty list mixes all channels, so the third sample is (0.1 - 0.5) * 2/3, about
  // -0.267.
  const std::vector<Case> cases{
      {ChannelMode::specificChannel(1), right},
      {ChannelMode::specificChannel(5), left},
      {ChannelMode::sumChannels(std::vector<int>{5, 9}), left},
      {ChannelMode::sumChannels(std::vector<int>{0, 0}), left},
      {ChannelMode::sumChannels(std::vector<int>{}), {0.75f * g, 0.0f, -0.4f * g}},
      {ChannelMode::sumChannels(), {0.75f * g, 0.0f, -0.4f * g}},
  };
  for (const auto& c : cases) {
    // Names the row by its mode when a check in the loop fails.
    SCOPED_TRACE(c.mode.toJson().dump());
    const auto mono = AudioProcessor::convertToMono(source, c.mode);
    ASSERT_TRUE(mono);
    ASSERT_EQ(mono->format(), platform::AudioFormat::monoFloat(16000));
    ASSERT_EQ(mono->frameLength(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(mono->floatSamples()[i], c.expected[i], 1e-6);
  }
  // In-phase channels of peak 0.5 mix to peak 0.5; silence mixes to zeros.
  const auto tone = testing_support::tone(300, 16000, 800);
  EXPECT_NEAR(
      peak(AudioProcessor::convertToMono(stereo(tone, tone), ChannelMode::sumChannels())->floatSamples()),
      0.5f, 1e-6);
  // With silence both peaks are zero, the one case where a quotient of peaks has no value.
  const std::vector<float> zeros(100, 0.0f);
  EXPECT_EQ(
      peak(AudioProcessor::convertToMono(stereo(zeros, zeros), ChannelMode::sumChannels())->floatSamples()),
      0.0f);
}

TEST(AudioProcessorChannelRuleTest, ChannelModeJsonForms) {
  // One key names the mode and "_0" holds its argument. With no channel list "_0" is left out when
  // writing, while reading also accepts null for it.
  const std::vector<std::pair<ChannelMode, const char*>> forms{
      {ChannelMode::specificChannel(2), R"({"specificChannel":{"_0":2}})"},
      {ChannelMode::sumChannels(std::vector<int>{0, 1}), R"({"sumChannels":{"_0":[0,1]}})"},
      {ChannelMode::sumChannels(), R"({"sumChannels":{}})"},
  };
  for (const auto& [mode, json] : forms) {
    // The compact text must match character for character and then read back to an equal value.
    EXPECT_EQ(mode.toJson().dump(), json);
    EXPECT_EQ(ChannelMode::fromJson(nlohmann::json::parse(json)), mode);
  }
  EXPECT_EQ(ChannelMode::fromJson(nlohmann::json::parse(R"({"sumChannels":{"_0":null}})")),
            ChannelMode::sumChannels());
  // No list and an empty list mix the same channels in convertToMono, yet they stay different
  // values, so the JSON form can keep them apart.
  EXPECT_NE(ChannelMode::sumChannels(), ChannelMode::sumChannels(std::vector<int>{}));
  // No key and two keys are both refused: exactly one has to say which mode is meant.
  for (const char* bad : {"{}", R"({"specificChannel":{"_0":1},"sumChannels":{}})"}) {
    try {
      ChannelMode::fromJson(nlohmann::json::parse(bad));
      ADD_FAILURE() << bad;
    } catch (const nlohmann::json::type_error& error) {
      EXPECT_NE(std::string(error.what()).find("Invalid number of keys found, expected one."),
                std::string::npos);
    }
  }
}

TEST(AudioProcessorBufferTest, ResampleBufferRoundsCapacityAndHandsInputOnce) {
  // The frame count is scaled by the ratio of the rates and rounded, but never below 1: 100 *
  // 16000 / 44100 gives 36, and 0.333 still gives 1. The third case is 30 seconds, 480000 samples.
  EXPECT_EQ(AudioProcessor::resampledCapacity(100, 44100, 16000), 36u);  // 36.281…
  EXPECT_EQ(AudioProcessor::resampledCapacity(1, 48000, 16000), 1u);     // 0.333…
  EXPECT_EQ(AudioProcessor::resampledCapacity(1323000, 44100, 16000), 480000u);

  platform::PcmConverter converter(platform::AudioFormat::monoFloat(48000),
                                   platform::AudioFormat::monoFloat(16000));
  const auto input = PcmBuffer::monoFloat(testing_support::tone(440, 48000, 4800), 48000);
  // The same converter twice: each buffer is converted once, whole, with nothing carried over.
  for (int round = 0; round < 2; ++round) {
    const auto output = AudioProcessor::resampleBuffer(input, converter);
    // 4800 frames at a third of the rate are 1600. A converter that held some back would return
    // fewer in the first round and differ in the second.
    ASSERT_EQ(output.frameLength(), 1600u);
    const auto ideal = testing_support::tone(440, 16000, 1600);
    // Leaves out 100 samples at each end, where the filter has input on one side only.
    for (std::size_t i = 100; i < 1500; ++i) ASSERT_NEAR(output.floatSamples()[i], ideal[i], 5e-3) << i;
  }
  // Room for 16 frames but no frame length set, so it counts as empty; the result is an empty
  // buffer, not an error.
  const auto empty = PcmBuffer(platform::AudioFormat::monoFloat(48000), 16);
  EXPECT_EQ(AudioProcessor::resampleBuffer(empty, converter).frameLength(), 0u);
  const auto resampled = AudioProcessor::resampleAudio(input, 16000, 1);
  ASSERT_TRUE(resampled);
  EXPECT_EQ(resampled->frameLength(), 1600u);
}

TEST(AudioProcessorBufferTest, ConvertBufferToArraySpendsTheBuffer) {
  const auto samples = testing_support::tone(440, 16000, 2500);
  // Not const, because the conversion writes to it. 2500 is no multiple of 1024, so a remainder of
  // 452 samples has to come through as well.
  auto buffer = PcmBuffer::monoFloat(samples, 16000);
  EXPECT_EQ(AudioProcessor::convertBufferToArray(buffer, 1024), samples);
  // The samples are zeroed once they are copied out, so a buffer can be converted only once.
  EXPECT_EQ(peak(buffer.floatSamples()), 0.0f);
}

TEST(AudioProcessorBufferTest, PadOrTrimCutsOneWindow) {
  std::vector<float> samples(100000);
  // Counts from 1, so no real sample is zero and padding can be told from audio. Whole numbers of
  // this size are exact in a float.
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i + 1);
  struct Case {
    std::int64_t start, length;
    std::int64_t copied;  // samples taken from `start`, the rest zeros; -1: nothing
  };
  // A window that starts inside the audio is filled with zeros to its full length: start 99999
  // with length 3 gives one sample and two zeros. A start at the end, 100000, or before the
  // beginning gives no window at all.
  for (const auto& c : std::vector<Case>{
           {0, 480000, 100000}, {90000, 5000, 5000}, {99999, 3, 1}, {100000, 10, -1}, {-1, 10, -1}}) {
    SCOPED_TRACE(c.start);
    AudioProcessor processor;
    const auto window = processor.padOrTrim(samples, c.start, c.length);
    if (c.copied < 0) {
      EXPECT_FALSE(window);
      continue;
    }
    ASSERT_TRUE(window);
    ASSERT_EQ(window->shape(), (std::vector<std::int64_t>{c.length}));
    const float* data = window->data<float>();
    for (std::int64_t i = 0; i < c.length; ++i) {
      // The expected value comes from the position: with start 90000 the first element is 90001.
      ASSERT_EQ(data[i], i < c.copied ? static_cast<float>(c.start + i + 1) : 0.0f) << i;
    }
  }
}

TEST_F(AudioProcessorTest, LoadsSeveralFilesAtOnceInPathOrder) {
  const auto a = writeWav("a.wav", 16000, {testing_support::tone(440, 16000, 1600)});
  const auto b = writeWav("b.wav", 48000, {testing_support::tone(440, 48000, 4800)});
  const auto missing = folder_ / "missing.wav";
  // The missing file sits in the middle, so its failure must neither stop the file after it nor
  // shift the results out of path order.
  const auto results = AudioProcessor::loadAudio({a, missing, b});
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0].samples, testing_support::tone(440, 16000, 1600));
  EXPECT_FALSE(results[0].error);
  // 4800 frames at 48 kHz, brought down to 16 kHz.
  EXPECT_EQ(results[2].samples.size(), 1600u);
  EXPECT_FALSE(results[2].error);
  // Each file carries its own error instead of the whole call throwing. This must be an assertion,
  // since rethrowing a null exception pointer is undefined behaviour.
  ASSERT_TRUE(results[1].error);
  try {
    std::rethrow_exception(results[1].error);
  } catch (const WhisperError& error) {
    EXPECT_EQ(error.code(), WhisperError::Code::loadAudioFailed);
    EXPECT_EQ(error.message(), "Resource path does not exist " + missing.string());
  }
}

}  // namespace
}  // namespace susurra
