// The streaming folders the converter wrote from synthetic checkpoints (the fixture converts
// into the user's models folder) load through the recognizers' own loading, with no
// download, and stream read speech at every chunk size: in pieces of any size the text,
// the tokens and their times are those of the whole recording at once, and they are what
// a recognizer can give (tokens of the vocabulary, 80 ms frames within the recording).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <tuple>

#include "Rivulet/asr/streaming/StreamingEouAsrManager.hpp"
#include "Rivulet/asr/streaming/StreamingNemotronAsrManager.hpp"
#include "Rivulet/audio/AudioConverter.hpp"
#include "tests/tools/ConvertedHomeTest.hpp"

namespace rivulet {
namespace {

const std::filesystem::path kRecording =
    "/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-0930.wav";
constexpr std::size_t kPieces[] = {1, 160, 999, 4096};

class ConvertedStreamingSetTest : public testing::ConvertedHomeTest {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(std::filesystem::exists(kRecording)) << kRecording << ": run scripts/install-deps.sh";
    speech_ = new std::vector<float>(AudioConverter().resampleAudioFile(kRecording));
  }
  static void TearDownTestSuite() { delete speech_; }

  ConvertedStreamingSetTest() : ConvertedHomeTest("QUEDRA_CONVERTED_STREAMING_HOME") {}

  // Appends the recording in pieces of `piece` samples, decoding after most of them.
  template <class Recognizer>
  static void stream(Recognizer& recognizer, std::size_t piece) {
    const std::vector<float>& audio = *speech_;
    for (std::size_t at = 0; at < audio.size(); at += piece) {
      const std::size_t count = std::min(piece, audio.size() - at);
      recognizer.appendAudio(platform::PcmBuffer::monoFloat(std::span(audio).subspan(at, count), 16000));
      if ((at / piece) % 3 != 1) recognizer.processBufferedAudio();
    }
  }

  static double seconds() { return static_cast<double>(speech_->size()) / 16000.0; }

  static std::vector<float>* speech_;
};

std::vector<float>* ConvertedStreamingSetTest::speech_ = nullptr;

TEST_F(ConvertedStreamingSetTest, EndOfUtteranceWindowsOfEverySize) {
  for (const StreamingChunkSize size :
       {StreamingChunkSize::ms160, StreamingChunkSize::ms320, StreamingChunkSize::ms1280}) {
    SCOPED_TRACE(size.durationMs());
    auto run = [&](std::size_t piece) {
      StreamingEouAsrManager recognizer(platform::ModelConfiguration{}, size);
      recognizer.loadModels();
      std::vector<std::string> partials;
      recognizer.setPartialCallback([&](const std::string& text) { partials.push_back(text); });
      stream(recognizer, piece);
      recognizer.processBufferedAudio();
      const auto stamps = recognizer.getTokenTimestampsMs();
      const auto pieces = recognizer.getRawTokenStrings();
      return std::make_tuple(recognizer.finish(), stamps, pieces, partials);
    };
    const auto whole = run(speech_->size());
    const auto& [text, stamps, pieces, partials] = whole;
    ASSERT_FALSE(stamps.empty()) << "the synthetic model says something on speech";
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(partials.back(), text);
    EXPECT_EQ(pieces.size(), stamps.size());
    for (const std::string& piece : pieces) EXPECT_EQ(piece.rfind("<id:", 0), std::string::npos) << piece;
    EXPECT_TRUE(std::is_sorted(stamps.begin(), stamps.end()));
    for (const std::int64_t stamp : stamps) {
      EXPECT_EQ(stamp % 80, 0);
      EXPECT_LE(stamp, seconds() * 1000.0 + size.durationMs());
    }
    for (const std::size_t piece : kPieces) EXPECT_EQ(run(piece), whole) << piece;
  }
}

TEST_F(ConvertedStreamingSetTest, EnglishChunksOfEverySize) {
  for (const auto size : NemotronChunkSize::allCases) {
    SCOPED_TRACE(NemotronChunkSize(size).rawValue());
    auto run = [&](std::size_t piece) {
      StreamingNemotronAsrManager recognizer(platform::ModelConfiguration{}, NemotronChunkSize(size));
      recognizer.loadModels();
      EXPECT_EQ(recognizer.config().chunkMs, NemotronChunkSize(size).rawValue());
      stream(recognizer, piece);
      return recognizer.finishWithTokenTimings();
    };
    const auto whole = run(speech_->size());
    const auto& [text, timings] = whole;
    ASSERT_FALSE(timings.empty()) << "the synthetic model says something on speech";
    EXPECT_FALSE(text.empty());
    for (std::size_t i = 0; i < timings.size(); ++i) {
      EXPECT_FALSE(timings[i].token.empty());
      EXPECT_LT(timings[i].tokenId, 1024);
      EXPECT_NEAR(timings[i].endTime - timings[i].startTime, 0.08, 1e-9);
      EXPECT_LE(timings[i].startTime, seconds() + NemotronChunkSize(size).rawValue() / 1000.0);
      if (i > 0) {
        EXPECT_GE(timings[i].startTime, timings[i - 1].startTime);
      }
    }
    for (const std::size_t piece : kPieces) EXPECT_EQ(run(piece), whole) << piece;
  }
}

// The converter's default English set, its encoder in int8, streams the same in pieces of any
// size and says something on speech.
TEST_F(ConvertedStreamingSetTest, EnglishInt8SetStreamsInPiecesOfAnySize) {
  const std::filesystem::path folder = home() / "int8" / "nemotron-streaming" / "1120ms";
  auto run = [&](std::size_t piece) {
    StreamingNemotronAsrManager recognizer(platform::ModelConfiguration{}, NemotronChunkSize::ms1120);
    recognizer.loadModels(folder);
    stream(recognizer, piece);
    return recognizer.finishWithTokenTimings();
  };
  const auto whole = run(speech_->size());
  ASSERT_FALSE(whole.second.empty()) << "the synthetic model says something on speech";
  EXPECT_FALSE(whole.first.empty());
  for (const std::size_t piece : kPieces) EXPECT_EQ(run(piece), whole) << piece;
}

}  // namespace
}  // namespace rivulet
