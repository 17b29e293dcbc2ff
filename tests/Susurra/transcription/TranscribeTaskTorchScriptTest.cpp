/*
 * Runs the whole transcription chain with real stage classes that load tiny models from a
 * temporary folder, with only the tokenizer faked. The model files must be written before the
 * stages load them, and the decoder needs its tokenizer before the task runs. The decoder model
 * predicts a fixed token list, so segments, words and seek positions are known in advance.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Susurra/decoder/TextDecoder.hpp"
#include "Susurra/encoding/AudioEncoder.hpp"
#include "Susurra/encoding/FeatureExtractor.hpp"
#include "Susurra/seeking/SegmentSeeker.hpp"
#include "Susurra/transcription/TranscribeTask.hpp"
#include "tests/Susurra/encoding/TinyWhisperModels.hpp"
#include "tests/Susurra/support/FakeWhisperTokenizer.hpp"
#include "tests/Susurra/support/TinyTextDecoderModel.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace susurra {
namespace {

constexpr std::int64_t kSot = 50258, kEot = 50257, kT0 = 50364;

TEST(TranscribeTaskTorchScriptTest, TinyModelSetTranscribesEndToEndWithWordTimings) {
  testing_support::TemporaryDirectory folder;
  // The folder is removed with its guard at the end of the test, so it has to be declared before
  // the stages that load from it.
  test::writeTinyWhisperModels(folder.path());
  // Position 1 (fed <|0.00|>) predicts the text, then a closing timestamp, then the end.
  test::writeTinyTextDecoder(folder.path(), {7, 100, 101, kT0 + 5, kEot});

  auto mel = std::make_shared<FeatureExtractor>();
  auto encoder = std::make_shared<AudioEncoder>();
  auto decoder = std::make_shared<TextDecoder>();
  mel->loadModel(folder.path() / "MelSpectrogram.mlmodelc", platform::ComputeUnits::cpuOnly);
  encoder->loadModel(folder.path() / "AudioEncoder.mlmodelc", platform::ComputeUnits::cpuOnly);
  decoder->loadModel(folder.path() / "TextDecoder.mlmodelc", platform::ComputeUnits::cpuOnly);
  auto tokenizer = std::make_shared<test::FakeWhisperTokenizer>();
  decoder->setTokenizer(tokenizer);
  // Checked first, because the word assertions below make sense only if the loaded model can
  // deliver word timings.
  ASSERT_TRUE(decoder->supportsWordTimestamps());

  TranscribeTask task(TranscriptionTimings(), nullptr, nullptr, encoder, mel,
                      std::make_shared<SegmentSeeker>(), decoder, tokenizer);
  DecodingOptions options;
  options.wordTimestamps = true;
  // A window starts while its offset is below 20000 - 16000 = 4000, which admits 0, 1600 and 3200
  // but not 4800.
  std::vector<float> audio(20000);
  // A repeatable, varying signal between -0.5 and 0.5: the remainder runs from 0 to 10.
  for (std::size_t i = 0; i < audio.size(); ++i) audio[i] = 0.1f * static_cast<float>((i * 37) % 11) - 0.5f;
  const auto result = task.run(audio, options);

  // Three windows of 1600 samples fit before the one-second end margin.
  const auto segments = result->segments();
  // Stops here on a wrong count, since the loop below is written for three windows.
  ASSERT_EQ(segments.size(), 3u);
  for (std::size_t i = 0; i < segments.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(segments[i].tokens, (std::vector<std::int64_t>{kSot, kT0, 100, 101, kT0 + 5, kEot}));
    EXPECT_EQ(segments[i].seek, static_cast<std::int64_t>(i) * 1600);
    ASSERT_TRUE(segments[i].words);
    ASSERT_EQ(segments[i].words->size(), 2u);
    EXPECT_EQ((*segments[i].words)[0].word, " w100");
    // Word times are on the scale of the whole audio: window i begins at i * 1600 / 16000 = i *
    // 0.1 s, so no word in it may start earlier.
    EXPECT_GE((*segments[i].words)[0].start, static_cast<float>(i) * 0.1f);
  }
  // Words carry a leading space, but the joined text doesn't begin with one.
  EXPECT_EQ(result->text(), "w100 w101 w100 w101 w100 w101");
  EXPECT_EQ(result->timings().totalEncodingRuns, 3);
  EXPECT_EQ(result->timings().totalDecodingFallbacks, 0);
}

}  // namespace
}  // namespace susurra
