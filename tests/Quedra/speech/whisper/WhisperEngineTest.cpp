// How the Whisper engine asks for a recording: up to one incremental chunk (two minutes) the
// object's own loading, whole; beyond, streamed in chunks, so that an hours-long evaluation
// file is never held whole.
#include <gtest/gtest.h>

#include <optional>

#include "Quedra/speech/whisper/WhisperEngine.hpp"
#include "Susurra/main/Susurra.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/audio/AudioFixtures.hpp"

namespace quedra {
namespace {

namespace fs = std::filesystem;

// Records the audio options of each file transcription and answers with no results.
class RecordingWhisper : public susurra::Susurra {
 public:
  static std::shared_ptr<RecordingWhisper> make() {
    return std::shared_ptr<RecordingWhisper>(new RecordingWhisper());
  }
  susurra::TranscriptionResults transcribe(const fs::path&,
                                           const std::optional<susurra::AudioInputOptions>& audioInputOptions,
                                           const std::optional<susurra::DecodingOptions>&,
                                           const susurra::TranscriptionCallback&, std::stop_token) override {
    asked.push_back(audioInputOptions);
    return {};
  }
  std::vector<std::optional<susurra::AudioInputOptions>> asked;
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

}  // namespace
}  // namespace quedra
