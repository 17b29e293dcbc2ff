/*
 * Runs the mel stage and the encoder stage on tiny models that the fixture writes to disk once, so
 * real load and predict paths are exercised without large model files. Samples are padded or
 * trimmed to one 1600-sample window, the extractor turns that into mel features, and the encoder
 * turns the features into embeddings. The tests cover stages before loading and after unloading,
 * several threads sharing loaded stages, cancellation and model errors. The last one takes a
 * recording from file writing through loading and chunking to the embeddings.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <thread>

#include "Susurra/audio/AudioProcessor.hpp"
#include "Susurra/core/WhisperError.hpp"
#include "Susurra/encoding/AudioEncoder.hpp"
#include "Susurra/encoding/FeatureExtractor.hpp"
#include "Susurra/vad/VADAudioChunker.hpp"
#include "platform/audio/AudioFileWriter.hpp"
#include "platform/core/CancellationError.hpp"
#include "platform/ml/ModelError.hpp"
#include "tests/Susurra/encoding/TinyWhisperModels.hpp"
#include "tests/support/audio/AudioFixtures.hpp"

namespace susurra {
namespace {

namespace fs = std::filesystem;
using platform::MultiArray;
using platform::MultiArrayDataType;

// The tests share one pair of model files and only read them. Each test loads its own stages from
// the paths, so unloading or failing in one leaves the others untouched.
class ModelStagesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id in the name keeps test processes that run at the same time from writing into,
    // or deleting, each other's models.
    folder_ = new fs::path(fs::temp_directory_path() / ("susurra-stages-" + std::to_string(::getpid())));
    fs::create_directories(*folder_);
    test::writeTinyWhisperModels(*folder_);
  }
  static void TearDownTestSuite() {
    fs::remove_all(*folder_);
    delete folder_;
  }
  static fs::path melPath() { return *folder_ / "MelSpectrogram.mlmodelc"; }
  static fs::path encoderPath() { return *folder_ / "AudioEncoder.mlmodelc"; }
  static fs::path* folder_;
};
fs::path* ModelStagesTest::folder_ = nullptr;

// Checks both code and text of the error. A call that returns normally is recorded as a failure,
// and an exception of another type passes through to the test framework, which fails the test.
template <typename Call>
void expectWhisperError(Call call, WhisperError::Code code, const std::string& message) {
  try {
    call();
    ADD_FAILURE() << "no error";
  } catch (const WhisperError& error) {
    EXPECT_EQ(error.code(), code);
    EXPECT_EQ(error.message(), message);
  }
}

// An unloaded stage answers size questions with nullopt, but a prediction throws instead of
// returning an empty result. Callers must therefore load before dereferencing a size.
TEST_F(ModelStagesTest, EmptyStagesReadNoSizesAndFailEveryCall) {
  FeatureExtractor extractor;
  AudioEncoder encoder;
  EXPECT_EQ(extractor.melCount(), std::nullopt);
  EXPECT_EQ(extractor.windowSamples(), std::nullopt);
  EXPECT_EQ(encoder.embedSize(), std::nullopt);
  EXPECT_EQ(encoder.sequenceLength(), std::nullopt);
  const MultiArray window({test::kTinyWindow}, MultiArrayDataType::float32);
  expectWhisperError([&] { extractor.logMelSpectrogram(window); }, WhisperError::Code::modelsUnavailable,
                     "Models are unavailable");
  expectWhisperError([&] { encoder.encodeFeatures(window); }, WhisperError::Code::modelsUnavailable,
                     "Models are unavailable");
  // A prewarm-mode load leaves the stage empty; unloading empties a loaded one.
  extractor.loadModel(melPath(), platform::ComputeUnits::cpuAndGPU, true);
  EXPECT_EQ(extractor.model(), nullptr);
  extractor.loadModel(melPath(), platform::ComputeUnits::cpuAndGPU);
  EXPECT_NE(extractor.model(), nullptr);
  EXPECT_EQ(extractor.model()->configuration().computeUnits, platform::ComputeUnits::cpuAndGPU);
  extractor.unloadModel();
  EXPECT_EQ(extractor.windowSamples(), std::nullopt);
}

TEST_F(ModelStagesTest, LoadedStagesReadTheirSizesAndPredictOncePerCall) {
  FeatureExtractor extractor;
  AudioEncoder encoder;
  extractor.loadModel(melPath(), platform::ComputeUnits::cpuAndGPU);
  encoder.loadModel(encoderPath(), platform::ComputeUnits::cpuAndNeuralEngine);
  // These sizes come from the shapes the models declare: 1600 input samples, 4 bins of [1, 4, 1,
  // 10], and 8 by 10 of [1, 8, 1, 10].
  EXPECT_EQ(extractor.windowSamples(), test::kTinyWindow);
  EXPECT_EQ(extractor.melCount(), 4);
  EXPECT_EQ(encoder.embedSize(), 8);
  EXPECT_EQ(encoder.sequenceLength(), 10);

  // 800 tone samples fill frames 0 to 4 of 160 samples each, and the padding fills frames 5 to 9.
  // Frame 0 therefore gives log10(0.125), about -0.903, and frame 9 gives log10(1e-10) = -10.
  auto window = *AudioProcessor::padOrTrimAudio(testing_support::tone(440, 16000, 800), 0, test::kTinyWindow);
  const auto features = extractor.logMelSpectrogram(window);
  ASSERT_TRUE(features);
  EXPECT_EQ(features->shape(), (std::vector<std::int64_t>{1, 4, 1, 10}));
  EXPECT_NEAR(features->value({0, 2, 0, 0}), std::log10(0.125), 0.01);  // tone 0.5: mean square 0.125
  EXPECT_NEAR(features->value({0, 2, 0, 9}), -10, 1e-3);                // padding: silence
  const auto embeds = encoder.encodeFeatures(*features);
  ASSERT_TRUE(embeds);
  EXPECT_EQ(embeds->shape(), (std::vector<std::int64_t>{1, 8, 1, 10}));

  // Predictions of several threads at once, each on the model it read.
  std::vector<std::jthread> threads;
  // The threads vector is declared after the stages, the window and the embeddings, so it is
  // destroyed first. Its jthreads join there, while everything they captured by reference still
  // exists.
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      for (int n = 0; n < 5; ++n)
        EXPECT_EQ(encoder.encodeFeatures(*extractor.logMelSpectrogram(window))->shape(), embeds->shape());
    });
  }
}

TEST_F(ModelStagesTest, CancelledAndFailingPredictions) {
  FeatureExtractor extractor;
  extractor.loadModel(melPath(), platform::ComputeUnits::cpuOnly);
  std::stop_source stop;
  // The stop is requested before the call, so the outcome does not depend on how fast a prediction
  // runs.
  stop.request_stop();
  const MultiArray window({test::kTinyWindow}, MultiArrayDataType::float32);
  EXPECT_THROW(extractor.logMelSpectrogram(window, stop.get_token()), platform::CancellationError);
  // A window of the wrong length: the model's own error, unchanged.
  const MultiArray shortWindow({10}, MultiArrayDataType::float32);
  // Ten samples fit neither the declared input shape of 1600 nor the model's reshape to 10 frames
  // of 160.
  EXPECT_THROW(extractor.logMelSpectrogram(shortWindow), platform::ModelError);
  AudioEncoder encoder;
  encoder.loadModel(encoderPath(), platform::ComputeUnits::cpuOnly);
  // The inner mel call gets no token and runs to its end, so the cancellation has to come from the
  // encoder.
  EXPECT_THROW(encoder.encodeFeatures(*extractor.logMelSpectrogram(window), stop.get_token()),
               platform::CancellationError);
}

// A recording of any common format and rate loads to the exact 16 kHz mono samples, is
// cut into chunks at silences, and passes through the mel and encoder stages.
TEST_F(ModelStagesTest, RecordingLoadsChunksAndPassesThroughMelAndEncoder) {
  // Three seconds of tone, one of silence, three of tone, at 16 kHz: the reference samples.
  const auto toneSamples = testing_support::tone(440, 16000, 48000);
  // 48000 + 16000 + 48000 = 112000 samples, with the silence at 48000 to 64000. The size, sample
  // and chunk checks below all rest on this layout.
  std::vector<float> reference = toneSamples;
  reference.insert(reference.end(), 16000, 0.0f);
  reference.insert(reference.end(), toneSamples.begin(), toneSamples.end());
  const auto folder = fs::temp_directory_path() / ("susurra-recording-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  struct Format {
    platform::AudioFileType type;
    const char* name;
    double rate;
    int channels;
  };
  for (const auto& format : std::vector<Format>{{platform::AudioFileType::wav, "a.wav", 16000, 1},
                                                {platform::AudioFileType::flac, "b.flac", 16000, 2},
                                                {platform::AudioFileType::wav, "c.wav", 44100, 2},
                                                {platform::AudioFileType::ogg, "d.ogg", 48000, 1}}) {
    SCOPED_TRACE(format.name);
    const bool native = format.rate == 16000;
    // The same recording at the file's rate (a 16 kHz one as it is) in every channel.
    std::vector<float> source = reference;
    // The file content is made from the 16 kHz reference, so loading a 44.1 or 48 kHz file has to
    // undo this conversion to match the reference again.
    if (!native) {
      const auto resampled =
          AudioProcessor::resampleAudio(platform::PcmBuffer::monoFloat(reference, 16000), format.rate, 1);
      source.assign(resampled->floatSamples().begin(), resampled->floatSamples().end());
    }
    platform::PcmBuffer buffer({platform::SampleFormat::float32, format.rate, format.channels, true},
                               source.size());
    // Samples are interleaved by frame: with two channels, source sample 3 goes to positions 6 and
    // 7. Equal channels let the mono result be compared with the reference whatever the channel
    // count.
    for (std::size_t i = 0; i < source.size(); ++i) {
      for (int c = 0; c < format.channels; ++c)
        buffer.mutableFloatSamples()[i * format.channels + c] = source[i];
    }
    buffer.setFrameLength(source.size());
    const auto path = folder / format.name;
    {
      // The inner scope closes and destroys the writer before the file is read back.
      platform::AudioFileWriter writer(path, {format.type, format.rate, format.channels});
      writer.write(buffer);
      writer.close();
    }
    const auto loaded = AudioProcessor::loadAudioAsFloatArray(path);
    // The length must be exact at every rate, and a mismatch ends the test here, before the loop
    // below indexes both arrays together.
    ASSERT_EQ(loaded.size(), reference.size());
    // 16-bit storage: within one step of 1/32768 for a 16 kHz file; resampled and lossy
    // files follow the recording closely.
    const double tolerance = format.type == platform::AudioFileType::ogg ? 0.05 : native ? 1.0 / 32768 : 0.01;
    // The first and last 200 samples are left out of the comparison, where resampling has no full
    // set of neighbours. Writing the bound as i + 200 avoids an unsigned subtraction.
    for (std::size_t i = 200; i + 200 < reference.size(); ++i)
      ASSERT_NEAR(loaded[i], reference[i], tolerance) << i;

    // Cut at the silence into chunks of at most 4 s; each chunk's windows pass the stages.
    const auto chunks = VADAudioChunker().chunkAll(loaded, 64000);
    ASSERT_EQ(chunks.size(), 2u);
    // 56000 is the middle of the silence and 8000 half its length, so any cut inside the silent
    // second passes and a cut inside a tone fails.
    EXPECT_NEAR(static_cast<double>(chunks[1].seekOffsetIndex), 56000, 8000);
    FeatureExtractor extractor;
    AudioEncoder encoder;
    extractor.loadModel(melPath(), platform::ComputeUnits::cpuAndGPU);
    encoder.loadModel(encoderPath(), platform::ComputeUnits::cpuAndNeuralEngine);
    AudioProcessor processor;
    for (const auto& chunk : chunks) {
      // Takes the first window of each chunk, starting at sample 0. The size can be dereferenced
      // because the extractor was loaded above.
      const auto window = processor.padOrTrim(chunk.audioSamples, 0, *extractor.windowSamples());
      ASSERT_TRUE(window);
      const auto embeds = encoder.encodeFeatures(*extractor.logMelSpectrogram(*window));
      ASSERT_TRUE(embeds);
      EXPECT_EQ(embeds->shape(),
                (std::vector<std::int64_t>{1, *encoder.embedSize(), 1, *encoder.sequenceLength()}));
    }
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace susurra
