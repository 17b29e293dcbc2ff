// How the Whisper engine asks for a recording: up to one incremental chunk (two minutes) the
// object's own loading, whole; beyond, streamed in chunks, so that an hours-long evaluation
// file is never held whole. And every recording long enough to transcribe gets a window.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>

#include "Quedra/speech/whisper/WhisperConfiguration.hpp"
#include "Quedra/speech/whisper/WhisperEngine.hpp"
#include "Susurra/decoding/DecodingOptions.hpp"
#include "Susurra/main/Susurra.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/audio/AudioFixtures.hpp"

namespace quedra {
namespace {

namespace fs = std::filesystem;

// Records the options of each file transcription and answers with no results.
class RecordingWhisper : public susurra::Susurra {
 public:
  static std::shared_ptr<RecordingWhisper> make() {
    return std::shared_ptr<RecordingWhisper>(new RecordingWhisper());
  }
  susurra::TranscriptionResults transcribe(const fs::path&,
                                           const std::optional<susurra::AudioInputOptions>& audioInputOptions,
                                           const std::optional<susurra::DecodingOptions>& decodeOptions,
                                           const susurra::TranscriptionCallback&, std::stop_token) override {
    asked.push_back(audioInputOptions);
    decoded.push_back(decodeOptions);
    return {};
  }
  std::vector<std::optional<susurra::AudioInputOptions>> asked;
  std::vector<std::optional<susurra::DecodingOptions>> decoded;
};

// A 16 kHz mono WAV of `seconds` of zeros the file system need not store.
fs::path sparseWav(const testing_support::TemporaryDirectory& folder, const std::string& name,
                   double seconds) {
  const fs::path path = folder / name;
  const auto dataBytes = static_cast<std::uint32_t>(seconds * 16000 * 2);
  testing_support::writeWavHeaderFile(path, 16000, 1, dataBytes, 0);
  fs::resize_file(path, 44 + static_cast<std::uintmax_t>(dataBytes));
  return path;
}

TEST(WhisperEngineTest, RecordingsBeyondOneChunkAreStreamedAndShorterOnesLoadedWhole) {
  testing_support::TemporaryDirectory folder;
  struct Case {
    const char* what;
    fs::path file;
    bool streamed;
  };
  const Case cases[] = {
      {"ten seconds", sparseWav(folder, "short.wav", 10), false},
      {"exactly two minutes", sparseWav(folder, "two minutes.wav", 120), false},
      {"two minutes and a second", sparseWav(folder, "longer.wav", 121), true},
      {"ten hours", sparseWav(folder, "ten hours.wav", 10 * 3600), true},
      {"not audio: the whole-file road reports it", folder / "missing.wav", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto whisper = RecordingWhisper::make();
    susurra::AudioInputOptions own;
    own.channelMode = susurra::ChannelMode::specificChannel(0);
    whisper->setAudioInputOptions(own);
    WhisperEngine(whisper).transcribe(c.file, "en", {});
    ASSERT_EQ(whisper->asked.size(), 1u);
    const std::optional<susurra::AudioInputOptions>& asked = whisper->asked.front();
    ASSERT_EQ(asked.has_value(), c.streamed);
    if (!asked) continue;
    EXPECT_TRUE(asked->audioLoadingMode.isIncremental);
    EXPECT_EQ(asked->channelMode, own.channelMode) << "the object's channel choice is kept";
  }
}

// The package decodes a window only while its start lies more than the end margin before the
// recording's end: a recording no longer than the margin must go without it, or it comes back
// empty, while longer ones keep it so that their last moments are not decoded alone.
TEST(WhisperEngineTest, EveryRecordingFromTheShortestTranscribedGetsAWindow) {
  testing_support::TemporaryDirectory folder;
  struct Case {
    double seconds;
    float margin;
  };
  const Case cases[] = {
      {WhisperConfiguration::kMinimumRecordingDuration, 0.0f},
      {0.92, 0.0f},  // "Hello there."
      {1.0, 0.0f},
      {1.2, 1.0f},
      {10, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    const auto whisper = RecordingWhisper::make();
    WhisperEngine(whisper).transcribe(sparseWav(folder, "clip.wav", c.seconds), "en", {});
    ASSERT_EQ(whisper->decoded.size(), 1u);
    ASSERT_TRUE(whisper->decoded.front().has_value());
    const susurra::DecodingOptions& options = *whisper->decoded.front();
    EXPECT_FLOAT_EQ(options.windowClipTime, c.margin);
    const auto samples = static_cast<std::int64_t>(c.seconds * 16000);
    EXPECT_LT(static_cast<std::int64_t>(options.windowClipTime * 16000.0f), samples)
        << "no window would start";
    susurra::DecodingOptions fixed = WhisperConfiguration::decodingOptions("en");
    fixed.windowClipTime = options.windowClipTime;
    EXPECT_EQ(options.toJson(), fixed.toJson()) << "only the margin differs from the fixed settings";
  }
}

}  // namespace
}  // namespace quedra
