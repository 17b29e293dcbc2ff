// A long dictation over a real Parakeet engine on the audio-coded test models, recorded
// through the capture's own writer: the windows that end before the recording does are
// decoded while it is recorded and taken by the transcription after the release, which
// delivers the whole recording's transcript; a cancelled dictation drops them.
#include <gtest/gtest.h>

#include "Quedra/capture/CaptureWriter.hpp"
#include "Quedra/speech/EarlyTranscription.hpp"
#include "Quedra/speech/parakeet/ParakeetEarlyTranscription.hpp"
#include "Quedra/speech/parakeet/ParakeetEngine.hpp"
#include "Rivulet/asr/parakeet/AsrManager.hpp"
#include "platform/audio/PcmBuffer.hpp"
#include "tests/Quedra/support/DictationFixture.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/parakeet/ParakeetTestModels.hpp"

namespace quedra {
namespace {

using testing_support::parakeet::CodedAudio;
using testing_support::parakeet::fourNumberWords;

// The Parakeet engine, keeping the early work it starts and hands over.
struct WatchedEngine final : TranscriptionEngine {
  explicit WatchedEngine(std::shared_ptr<ParakeetEngine> engine) : engine(std::move(engine)) {}
  double minimumRecordingDuration() const override { return engine->minimumRecordingDuration(); }
  std::string transcribe(const std::filesystem::path& audio, const std::string& language,
                         std::stop_token stop) override {
    return engine->transcribe(audio, language, std::move(stop));
  }
  std::shared_ptr<EarlyTranscription> startEarly(
      const platform::RaisedPriority::Raise& raiseThread) override {
    started = std::dynamic_pointer_cast<ParakeetEarlyTranscription>(engine->startEarly(raiseThread));
    return started;
  }
  std::string transcribeRecorded(const std::filesystem::path& audio, const std::string& language,
                                 std::stop_token stop,
                                 const std::shared_ptr<EarlyTranscription>& early) override {
    handedOver = early;
    return engine->transcribeRecorded(audio, language, std::move(stop), early);
  }
  std::shared_ptr<PreviewStreamer> makePreview() override { return nullptr; }

  std::shared_ptr<ParakeetEngine> engine;
  std::shared_ptr<ParakeetEarlyTranscription> started;
  std::shared_ptr<EarlyTranscription> handedOver;
};

// A microphone recording through the capture's writer, loud enough to pass the speech gate.
struct WrittenRecording final : AudioRecording {
  explicit WrittenRecording(std::shared_ptr<CaptureWriter> writer) : writer(std::move(writer)) {}
  AudioLevels levels() const override { return {-20, -10}; }
  void stop() override { writer->finish(); }
  platform::Uuid addConsumer(Consumer consumer) override { return writer->addConsumer(std::move(consumer)); }
  void removeConsumer(const platform::Uuid& id) override { writer->removeConsumer(id); }
  std::shared_ptr<CaptureWriter> writer;
};

class EarlyWindowsDictationTest : public testing::DictationFixture {
 protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    fourNumberWords().write(models_ / "set");
    auto models = std::make_shared<const rivulet::AsrModels>(testing_support::parakeet::loadModelSet(
        models_ / "set", fourNumberWords().layout(), rivulet::AsrModelVersion::v3));
    auto manager = std::make_shared<rivulet::AsrManager>(rivulet::ASRConfig::defaultConfig(), *models);
    engine_ = std::make_shared<WatchedEngine>(std::make_shared<ParakeetEngine>(manager, models));
    startController(engine_, [this](Controller& started) {
      started.services().captureStarter = [this](const std::optional<std::string>&,
                                                 const std::filesystem::path& file,
                                                 ControllerServices::CaptureFailureHandler) {
        writer_ = std::make_shared<CaptureWriter>(file);
        return std::make_shared<WrittenRecording>(writer_);
      };
    });
  }
  // Records `samples` as the microphone would, in 100 ms buffers, until every window
  // they settle has been decoded.
  void speak(const std::vector<float>& samples) {
    for (std::size_t at = 0; at < samples.size(); at += 1600) {
      const std::size_t count = std::min<std::size_t>(1600, samples.size() - at);
      writer_->append(
          platform::PcmBuffer::monoFloat(std::span<const float>(samples).subspan(at, count), 16000));
    }
    ASSERT_NE(engine_->started, nullptr);
    engine_->started->waitUntilIdle();
    loop->advance(static_cast<double>(samples.size()) / 16000);
  }

  // About `seconds` of the four words said again and again, and the text they make.
  static std::pair<std::vector<float>, std::string> speech(double seconds) {
    static const testing_support::parakeet::AudioCodedModelSet set = fourNumberWords();
    CodedAudio audio(set);
    std::string text;
    const char* words[] = {"one", "two", "three", "four"};
    audio.silence(10);
    for (int i = 0; static_cast<double>(audio.frames()) * 0.08 < seconds; ++i) {
      audio.say(101 + i % 4).silence(6 + i % 5);
      text += (text.empty() ? "" : " ") + std::string(words[i % 4]);
    }
    audio.silence(20);
    return {audio.samples(), text};
  }

  testing_support::TemporaryDirectory models_;
  std::shared_ptr<WatchedEngine> engine_;
  std::shared_ptr<CaptureWriter> writer_;
};

TEST_F(EarlyWindowsDictationTest, WindowsDecodedWhileRecordingAreTakenAndTheWholeTranscriptDelivered) {
  // Read whole below 30 s, from a disk-backed copy above.
  for (const double seconds : {20.0, 45.0}) {
    SCOPED_TRACE(seconds);
    const auto [samples, text] = speech(seconds);
    key(XK_space, true);
    settle();
    key(XK_space, false);
    ASSERT_EQ(controller->phase(), Controller::Phase::recording);
    speak(samples);
    const std::shared_ptr<ParakeetEarlyTranscription> early = engine_->started;
    ASSERT_GE(early->memo()->decodedCount(), 1u);

    key(XK_space, true);
    key(XK_space, false);
    settle();
    EXPECT_EQ(engine_->handedOver, early);
    ASSERT_FALSE(pasteboard->written.empty());
    // Today's road: the whole file after the end.
    const auto reference = models_ / "reference.wav";
    {
      CaptureWriter writer(reference);
      writer.append(platform::PcmBuffer::monoFloat(samples, 16000));
      writer.finish();
    }
    const std::string whole = engine_->engine->transcribe(reference, "en", {});
    EXPECT_EQ(pasteboard->written.back(), whole);
    EXPECT_TRUE(whole.starts_with(text)) << whole;
    // Every early window had exactly the samples the file gave back.
    EXPECT_EQ(early->memo()->foundCount(), early->memo()->decodedCount());
    engine_->handedOver.reset();
  }
}

TEST_F(EarlyWindowsDictationTest, ACancelledDictationDropsItsEarlyWindows) {
  const auto [samples, text] = speech(40);
  key(XK_space, true);
  settle();
  key(XK_space, false);
  speak(samples);
  const std::shared_ptr<ParakeetEarlyTranscription> early = engine_->started;
  ASSERT_GE(early->memo()->decodedCount(), 1u);
  key(XK_Escape, true);
  key(XK_Escape, false);
  settle();
  EXPECT_EQ(controller->phase(), Controller::Phase::idle);
  EXPECT_EQ(early->memo()->decodedCount(), 0u);
  EXPECT_EQ(engine_->handedOver, nullptr) << "nothing was transcribed";
}

}  // namespace
}  // namespace quedra

namespace quedra {
namespace {

TEST_F(EarlyWindowsDictationTest, AnotherEnginesEarlyWindowsAreNotTaken) {
  const auto [samples, text] = speech(40);
  const auto file = models_ / "dictation.wav";
  {
    CaptureWriter writer(file);
    writer.append(platform::PcmBuffer::monoFloat(samples, 16000));
    writer.finish();
  }
  const auto early = std::dynamic_pointer_cast<ParakeetEarlyTranscription>(engine_->engine->startEarly({}));
  ASSERT_NE(early, nullptr);
  early->append(CaptureWriter::asWritten(samples));
  early->waitUntilIdle();
  early->finish();
  ASSERT_GE(early->memo()->decodedCount(), 1u);

  // Another engine (its own recognizer; in the application, other models) decodes every
  // window itself.
  const ParakeetEngine& first = *engine_->engine;
  auto manager = std::make_shared<rivulet::AsrManager>(rivulet::ASRConfig::defaultConfig(), first.models());
  ParakeetEngine other(manager, first.sharedModels());
  EXPECT_EQ(other.transcribeRecorded(file, "en", {}, early), other.transcribe(file, "en", {}));
  EXPECT_EQ(early->memo()->foundCount(), 0u);
  // The engine that started it takes them.
  EXPECT_EQ(engine_->engine->transcribeRecorded(file, "en", {}, early), other.transcribe(file, "en", {}));
  EXPECT_EQ(early->memo()->foundCount(), early->memo()->decodedCount());
}

}  // namespace
}  // namespace quedra
