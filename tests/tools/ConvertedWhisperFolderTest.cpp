// A Whisper folder written by the converter loads into the Whisper stages: the mel and
// encoder stages read their sizes from it and run one window, the text decoder's
// description gives the cache sizes the decoding loop needs and takes one step, and the
// sizes name the variant the folder was converted from. Two windows decoded at once through
// one loaded decoder (each with its own state) give what each gives alone, the package and
// the application's engine transcribe with the set, and sets whose decoder was written in
// an earlier form decode alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "Quedra/speech/whisper/WhisperEngine.hpp"
#include "Susurra/encoding/AudioEncoder.hpp"
#include "Susurra/encoding/FeatureExtractor.hpp"
#include "Susurra/main/Susurra.hpp"
#include "Susurra/models/ModelUtilities.hpp"
#include "Susurra/tokenizer/WhisperTokenizer.hpp"
#include "Tallow/ml/ModelUtilities.hpp"
#include "platform/ml/FeatureProvider.hpp"
#include "platform/ml/Model.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/audio/AudioFixtures.hpp"

namespace susurra {
namespace {

namespace fs = std::filesystem;
using platform::MultiArray;
using platform::MultiArrayDataType;

fs::path convertedFolder() {
  const char* models = std::getenv("QUEDRA_CONVERTED_WHISPER");
  return models ? fs::path(models) / "openai_whisper-tiny" : fs::path();
}

// The same set with the decoder in a form the converter wrote before (`form` is the folder
// the fixture writes it into).
fs::path earlierFolder(const char* form) {
  const char* models = std::getenv("QUEDRA_CONVERTED_WHISPER");
  return models ? fs::path(models) / form / "openai_whisper-tiny" : fs::path();
}

// The text decoder's inputs laid out as the decoding loop prepares them: empty caches of 224
// positions, and masks that each step moves on to its position.
class DecoderInputs {
 public:
  static constexpr std::int64_t kRows = 768;

  DecoderInputs() {
    keyCache.fill(0);
    valueCache.fill(0);
    updateMask.fill(0);
    paddingMask.fill(-10000);
  }

  // The inputs of the step at `position` feeding `token` over the encoder output `embeds`.
  platform::DictionaryFeatureProvider step(int position, int token, const MultiArray& embeds) {
    inputIds.setValue(0, token);
    cacheLength.setValue(0, position);
    updateMask.fill(0);
    updateMask.setValue(position, 1);
    paddingMask.setValue(position, 0);
    return platform::DictionaryFeatureProvider(
        platform::FeatureDictionary{{"input_ids", inputIds},
                                    {"cache_length", cacheLength},
                                    {"key_cache", keyCache},
                                    {"value_cache", valueCache},
                                    {"kv_cache_update_mask", updateMask},
                                    {"encoder_output_embeds", embeds},
                                    {"decoder_key_padding_mask", paddingMask}});
  }

  MultiArray keyCache{{1, kRows, 1, 224}, MultiArrayDataType::float16};
  MultiArray valueCache{{1, kRows, 1, 224}, MultiArrayDataType::float16};

 private:
  MultiArray updateMask{{1, 224}, MultiArrayDataType::int32};
  MultiArray paddingMask{{1, 224}, MultiArrayDataType::float16};
  MultiArray inputIds{{1}, MultiArrayDataType::int32};
  MultiArray cacheLength{{1}, MultiArrayDataType::int32};
};

TEST(ConvertedWhisperFolderTest, StagesLoadRunAndDescribeTheCache) {
  const fs::path folder = convertedFolder();
  ASSERT_TRUE(fs::is_directory(folder)) << "the converter fixture writes " << folder;
  EXPECT_TRUE(fs::is_regular_file(folder / "tokenizer.json"));  // where the tokenizer search looks first

  FeatureExtractor mel;
  mel.loadModel(tallow::ModelUtilities::detectModelURL(folder, "MelSpectrogram"),
                platform::ComputeUnits::cpuOnly);
  EXPECT_EQ(mel.windowSamples(), 480000);
  EXPECT_EQ(mel.melCount(), 80);
  AudioEncoder encoder;
  encoder.loadModel(tallow::ModelUtilities::detectModelURL(folder, "AudioEncoder"),
                    platform::ComputeUnits::cpuOnly);
  EXPECT_EQ(encoder.embedSize(), 384);
  EXPECT_EQ(encoder.sequenceLength(), 1500);

  MultiArray audio({480000}, MultiArrayDataType::float32);
  for (std::int64_t i = 0; i < 16000; ++i) audio.setValue(i, 0.3 * std::sin(i * 0.05));
  const auto features = mel.logMelSpectrogram(audio);
  ASSERT_TRUE(features);
  EXPECT_EQ(features->shape(), (std::vector<std::int64_t>{1, 80, 1, 3000}));
  const auto embeds = encoder.encodeFeatures(*features);
  ASSERT_TRUE(embeds);
  EXPECT_EQ(embeds->shape(), (std::vector<std::int64_t>{1, 384, 1, 1500}));

  const auto decoder = platform::Model::load(tallow::ModelUtilities::detectModelURL(folder, "TextDecoder"));
  const platform::ModelDescription& description = decoder->modelDescription();
  using tallow::ModelUtilities::getModelInputDimension;
  using tallow::ModelUtilities::getModelOutputDimension;
  EXPECT_EQ(getModelInputDimension(&description, "key_cache", 1), 2 * 384);
  EXPECT_EQ(getModelInputDimension(&description, "key_cache", 3), 224);
  EXPECT_EQ(getModelInputDimension(&description, "encoder_output_embeds", 1), 384);
  EXPECT_EQ(getModelInputDimension(&description, "encoder_output_embeds", 3), 1500);
  EXPECT_EQ(getModelOutputDimension(&description, "alignment_heads_weights", 0), 1);
  const auto logitsSize = getModelOutputDimension(&description, "logits", 2);
  ASSERT_EQ(logitsSize, 51865);
  EXPECT_EQ(ModelUtilities::detectVariant(*logitsSize, *encoder.embedSize()), ModelVariant::tiny);

  // One step at position 0, the arrays laid out as the decoding loop prepares them.
  DecoderInputs layout;
  const platform::DictionaryFeatureProvider inputs = layout.step(0, 50258, *embeds);
  ASSERT_FALSE(description.states.empty());  // the window's cross-attention
  const auto state = decoder->makeState();
  const auto outputs = decoder->prediction(inputs, *state);
  const auto logits = outputs.featureValue("logits");
  ASSERT_TRUE(logits);
  EXPECT_EQ(logits->shape(), (std::vector<std::int64_t>{1, 1, 51865}));
  EXPECT_EQ(logits->dataType(), MultiArrayDataType::float16);
  EXPECT_TRUE(std::isfinite(logits->value(123)));
  const auto keys = outputs.featureValue("key_cache_updates");
  ASSERT_TRUE(keys);
  EXPECT_EQ(keys->shape(), (std::vector<std::int64_t>{1, 768, 1, 1}));
  const auto alignment = outputs.featureValue("alignment_heads_weights");
  ASSERT_TRUE(alignment);
  double total = 0;
  for (std::int64_t i = 0; i < 1500; ++i) total += alignment->value(i);
  EXPECT_NEAR(total, 1.0, 0.05);  // attention weights over the window's frames
}

// The encoder output of one window holding `frequency` for its first `seconds`.
MultiArray encodedWindow(const fs::path& folder, double frequency, double seconds) {
  FeatureExtractor mel;
  mel.loadModel(tallow::ModelUtilities::detectModelURL(folder, "MelSpectrogram"),
                platform::ComputeUnits::cpuOnly);
  AudioEncoder encoder;
  encoder.loadModel(tallow::ModelUtilities::detectModelURL(folder, "AudioEncoder"),
                    platform::ComputeUnits::cpuOnly);
  MultiArray audio({480000}, MultiArrayDataType::float32);
  audio.fill(0);
  const auto samples =
      testing_support::tone(frequency, 16000, static_cast<std::size_t>(seconds * 16000), 0.3f);
  for (std::size_t i = 0; i < samples.size(); ++i) audio.setValue(static_cast<std::int64_t>(i), samples[i]);
  return *encoder.encodeFeatures(*mel.logMelSpectrogram(audio));
}

// Feeds `steps` tokens of one window through the decoder as the decoding loop does (each
// step's keys and values copied into the cache, the masks moved on, one state for the
// window when the model declares one) and gives every step's logits.
std::vector<std::vector<float>> decodeWindow(platform::Model& decoder, const MultiArray& embeds, int steps) {
  const auto state = decoder.modelDescription().states.empty() ? nullptr : decoder.makeState();
  DecoderInputs layout;
  const std::vector<int> tokens{50258, 50259, 50359, 50364, 1000, 220, 4000, 51864};
  std::vector<std::vector<float>> logits;
  for (int t = 0; t < steps; ++t) {
    const platform::DictionaryFeatureProvider inputs =
        layout.step(t, tokens[static_cast<std::size_t>(t) % tokens.size()], embeds);
    const auto outputs = state ? decoder.prediction(inputs, *state) : decoder.prediction(inputs);
    const auto keys = *outputs.featureValue("key_cache_updates");
    const auto values = *outputs.featureValue("value_cache_updates");
    for (std::int64_t row = 0; row < DecoderInputs::kRows; ++row) {
      layout.keyCache.setValue(row * 224 + t, keys.value(row));
      layout.valueCache.setValue(row * 224 + t, values.value(row));
    }
    const auto stepLogits = *outputs.featureValue("logits");
    std::vector<float>& out = logits.emplace_back(static_cast<std::size_t>(stepLogits.count()));
    for (std::int64_t i = 0; i < stepLogits.count(); ++i)
      out[static_cast<std::size_t>(i)] = stepLogits.value(i);
  }
  return logits;
}

TEST(ConvertedWhisperFolderTest, TwoWindowsDecodedAtOnceGiveWhatEachGivesAlone) {
  const fs::path folder = convertedFolder();
  ASSERT_TRUE(fs::is_directory(folder)) << "the converter fixture writes " << folder;
  const fs::path decoderFolder = tallow::ModelUtilities::detectModelURL(folder, "TextDecoder");
  const std::vector<MultiArray> windows{encodedWindow(folder, 220, 3), encodedWindow(folder, 880, 7)};
  constexpr int kSteps = 8;

  std::vector<std::vector<std::vector<float>>> alone;
  for (const auto& window : windows) {
    const auto decoder = platform::Model::load(decoderFolder);
    alone.push_back(decodeWindow(*decoder, window, kSteps));
  }
  ASSERT_NE(alone[0], alone[1]);  // the windows differ, so mixed-up states would show

  const auto shared = platform::Model::load(decoderFolder);
  for (int round = 0; round < 3; ++round) {
    std::vector<std::vector<std::vector<float>>> together(windows.size());
    {
      std::vector<std::jthread> threads;
      for (std::size_t w = 0; w < windows.size(); ++w) {
        threads.emplace_back([&, w] { together[w] = decodeWindow(*shared, windows[w], kSteps); });
      }
    }
    for (std::size_t w = 0; w < windows.size(); ++w) EXPECT_EQ(together[w], alone[w]) << "window " << w;
  }
}

// The application's engine with the settings of a dictation, on the models the converter
// wrote: the synthetic weights end each transcript after a few made-up words.
TEST(ConvertedWhisperFolderTest, TheSetTranscribesThroughThePackageAndTheApplicationsEngine) {
  const fs::path folder = convertedFolder();
  ASSERT_TRUE(fs::is_directory(folder)) << "the converter fixture writes " << folder;
  const testing_support::TemporaryDirectory scratch;
  SusurraConfig config;
  config.modelFolder = folder.string();
  config.tokenizerFolder = scratch / "tokenizers";
  config.verbose = false;
  config.prewarm = true;
  config.load = true;
  config.download = false;
  const auto whisper = Susurra::create(config);
  ASSERT_NE(whisper->tokenizer(), nullptr);
  EXPECT_EQ(whisper->tokenizer()->specialTokens().endToken, 50257);
  EXPECT_EQ(whisper->tokenizer()->specialTokens().timeTokenBegin, 50364);

  const auto results = whisper->transcribe(testing_support::tone(300, 16000, 48000, 0.3f));
  ASSERT_FALSE(results.empty());
  EXPECT_FALSE(results.front()->text().empty());

  const auto recording = scratch / "recording.wav";
  testing_support::writeToneFile(recording, platform::AudioFileType::wav, 16000, 1, 40000, 300);
  quedra::WhisperEngine engine(whisper);
  EXPECT_FALSE(engine.transcribe(recording, "", {}).empty());  // the language detected first
  EXPECT_FALSE(engine.transcribe(recording, "en", {}).empty());
}

// The tokens of a short dictation through the package from the set in `folder`.
std::vector<std::vector<std::int64_t>> transcribedTokens(const fs::path& folder, const fs::path& scratch) {
  SusurraConfig config;
  config.modelFolder = folder.string();
  config.tokenizerFolder = scratch / "tokenizers";
  config.verbose = false;
  config.load = true;
  config.download = false;
  const auto whisper = Susurra::create(config);
  std::vector<std::vector<std::int64_t>> tokens;
  for (const auto& result : whisper->transcribe(testing_support::tone(300, 16000, 48000, 0.3f))) {
    for (const auto& segment : result->segments()) tokens.push_back(segment.tokens);
  }
  return tokens;
}

// The index of the largest of `values`.
std::size_t best(const std::vector<float>& values) {
  return static_cast<std::size_t>(std::max_element(values.begin(), values.end()) - values.begin());
}

// Earlier forms: one keeps recent windows' cross-attention itself, declares no state and
// runs one call at a time; one keeps the cross-attention in its state and reads the
// caller's float16 cache every step. The current form keeps its self-attention cache in
// float32, so the logits agree to float16 precision and the tokens exactly.
TEST(ConvertedWhisperFolderTest, SetsWithAnEarlierDecoderDecodeAlike) {
  const fs::path folder = convertedFolder();
  const auto current = platform::Model::load(tallow::ModelUtilities::detectModelURL(folder, "TextDecoder"));
  const testing_support::TemporaryDirectory scratch;
  const auto expected = transcribedTokens(folder, scratch.path());
  ASSERT_FALSE(expected.empty());
  const struct {
    const char* form;
    std::size_t states;
  } forms[] = {{"earlier", 0}, {"earlier-cross-state", 3}};
  for (const auto& [form, states] : forms) {
    SCOPED_TRACE(form);
    const fs::path earlier = earlierFolder(form);
    ASSERT_TRUE(fs::is_directory(earlier)) << "the converter fixture writes " << earlier;
    const auto decoder =
        platform::Model::load(tallow::ModelUtilities::detectModelURL(earlier, "TextDecoder"));
    EXPECT_EQ(decoder->modelDescription().states.size(), states);
    for (const double frequency : {220.0, 880.0}) {
      const MultiArray window = encodedWindow(folder, frequency, 3);
      const auto old = decodeWindow(*decoder, window, 8);
      const auto now = decodeWindow(*current, window, 8);
      ASSERT_EQ(old.size(), now.size());
      for (std::size_t step = 0; step < now.size(); ++step) {
        EXPECT_EQ(best(old[step]), best(now[step])) << frequency << " Hz, step " << step;
        for (std::size_t i = 0; i < now[step].size(); i += 97) {
          EXPECT_NEAR(old[step][i], now[step][i], 0.05 + 0.015 * std::abs(now[step][i])) << "step " << step;
        }
      }
    }
    EXPECT_EQ(transcribedTokens(earlier, scratch.path()), expected);
  }
}

}  // namespace
}  // namespace susurra
