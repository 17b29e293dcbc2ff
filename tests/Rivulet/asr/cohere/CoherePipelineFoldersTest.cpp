// Loading the Cohere recognizer from its folders, and one transcription of a WAV file on a
// tiny TorchScript set. The tiny decoder writes each fed token into its first key cache and
// says the next word of its script only while the cache holds every token fed so far, so
// caches that are not carried end the text; it says as many words as the audio has encoder
// frames, so short audio gives fewer words.
#include <gtest/gtest.h>

#include "Rivulet/asr/cohere/CohereAsrError.hpp"
#include "Rivulet/asr/cohere/CoherePipeline.hpp"
#include "Rivulet/audio/AudioConverter.hpp"
#include "Rivulet/audio/AudioWAV.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/audio/AudioFixtures.hpp"
#include "tests/support/ml/TinyModelWriting.hpp"

namespace rivulet {
namespace {

using namespace testing_support::tiny_models;

// Each of the 438 output frames holds the mean of the features. The length input is declared but
// not read, so the number of words depends only on the cross-attention mask the pipeline builds
// from it.
void writeEncoder(const std::filesystem::path& folder) {
  writeTorchScriptModel(
      folder / "cohere_encoder.mlmodelc",
      {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    features = inputs["input_features"]
    hidden = torch.zeros([1, 438, 4]) + features.mean()
    return {"hidden_states": hidden}
)",
       .description = {.inputs = {{"input_features", f32, {1, 128, 3500}}, {"feature_length", i32, {1}}},
                       .outputs = {{"hidden_states", f32, {1, 438, 4}}}}});
}

// Describes the decoder's inputs and outputs, with or without the sixteen caches. A size of -1
// leaves that dimension open, as the self-attention mask needs: its length depends on the decoder
// variant.
platform::ModelDescription decoderDescription(bool cacheExternal) {
  platform::ModelDescription description{.inputs = {{"input_id", i32, {1, 1}},
                                                    {"position_id", i32, {1, 1}},
                                                    {"encoder_hidden_states", f32, {1, -1, 4}},
                                                    {"cross_attention_mask", f32, {1, 1, 1, -1}},
                                                    {"attention_mask", f32, {1, 1, 1, -1}}},
                                         .outputs = {{"logits", f32, {1, 1, 200}}}};
  // Stopping here yields a decoder that has no k_cache_0 input, which is what the loader looks for
  // when it refuses one as not cache-external.
  if (!cacheExternal) return description;
  for (const char kind : {'k', 'v'}) {
    for (int layer = 0; layer < 8; ++layer) {
      // The char has to become a string first: adding it to the literal would be pointer
      // arithmetic. Each cache goes in as "k_cache_0" and comes out as "k_cache_0_out", and the
      // pipeline has to match the two names to carry it.
      const std::string name = std::string(1, kind) + "_cache_" + std::to_string(layer);
      description.inputs.push_back({name, f32, {1, 8, 108, 128}});
      description.outputs.push_back({name + "_out", f32, {1, 8, 108, 128}});
    }
  }
  return description;
}

void writeDecoder(const std::filesystem::path& path, bool cacheExternal = true) {
  // The words to say are ids 100 to 102, which the model reads as self.script.
  platform::MultiArray script({3}, MultiArrayDataType::int64);
  for (int i = 0; i < 3; ++i) script.setValue(i, 100 + i);
  // The prompt fills positions 0 to 9, so the answer at position 9 is the first word (said = 0).
  // Positions 10 and 11 give 101 and 102, and position 12 finds the script used up and answers 3,
  // the end token. The carried check counts non-zero entries, so a fed id of 0 would look like a
  // cache that was lost.
  writeTorchScriptModel(path, {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    position = int(inputs["position_id"][0, 0])
    key = inputs["k_cache_0"].clone()
    key[0, 0, position, 0] = inputs["input_id"][0, 0].float()
    carried = int((key[0, 0, :, 0] != 0.0).sum()) == position + 1
    valid = int((inputs["cross_attention_mask"] == 0.0).sum())
    said = position - 9
    token = 3
    if said < 0:
        token = 0
    elif carried and said < valid and said < self.script.size(0):
        token = int(self.script[said])
    logits = torch.full([1, 1, 200], -1.0)
    logits[0, 0, token] = 1.0
    out: Dict[str, Tensor] = {"logits": logits}
    for layer in range(8):
        out["k_cache_" + str(layer) + "_out"] = inputs["k_cache_" + str(layer)]
        out["v_cache_" + str(layer) + "_out"] = inputs["v_cache_" + str(layer)]
    out["k_cache_0_out"] = key
    return out
)",
                               .description = decoderDescription(true),
                               .attributes = {{"script", script}}});
  // The model without caches goes to the same path after the full one, so it is the one the loader
  // finds.
  if (!cacheExternal) {
    writeTorchScriptModel(path, {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    return {"logits": torch.zeros([1, 1, 200])}
)",
                                 .description = decoderDescription(false)});
  }
}

// Encoder, both decoders and the vocabulary, written once for the suite.
class CoherePipelineFoldersTest : public ::testing::Test {
 protected:
  // Runs once before the first test. The tests only read these folders; a test that needs other
  // files makes its own temporary directory.
  static void SetUpTestSuite() {
    folder_ = new TemporaryDirectory();
    writeEncoder(folder_->path());
    writeDecoder(*folder_ / "cohere_decoder_cache_external_v2.mlmodelc");
    // The "plain" folder gets only the v1 file name, and the main folder only the v2 name. The
    // refusal test depends on this split.
    writeDecoder(*folder_ / "plain" / "cohere_decoder_cache_external.mlmodelc", false);
    writeFile(*folder_ / "vocab.json",
              R"({"100": "\u2581Hello", "101": "\u2581wor", "102": "ld", "3": "</s>", "x": "skipped"})");
  }
  static void TearDownTestSuite() {
    delete folder_;
    // Cleared so that no pointer to the deleted directory stays behind.
    folder_ = nullptr;
  }
  // Valid only between suite setup and teardown, since it dereferences the pointer without a
  // check.
  static const std::filesystem::path& folder() { return folder_->path(); }

 private:
  static inline TemporaryDirectory* folder_ = nullptr;
};

TEST_F(CoherePipelineFoldersTest, TranscribesAWavFileEndToEnd) {
  // Has to exist before the models are loaded, because the vocabulary line checked at the end is
  // logged during loading.
  testing_support::LogCapture logs;
  const auto models = CoherePipeline::loadModels(
      folder(), folder(), folder(), CoherePipeline::DecoderVariant::v2, platform::ComputeUnits::cpuOnly);
  EXPECT_EQ(models.vocabulary.size(), 4u);
  const CoherePipeline pipeline(
      std::make_shared<CohereMelSpectrogram>(CohereMelSpectrogram::encoderConfig()));

  TemporaryDirectory audio;
  const auto samples = testing_support::tone(300, 16000, 16000, 0.3f);
  const auto wav = AudioWAV::data(samples, 16000, false);
  writeFile(audio / "speech.wav", std::string(wav.begin(), wav.end()));
  const auto heard = AudioConverter().resampleAudioFile(audio / "speech.wav");
  // A penalty of 1.0 and an n-gram size of 0 switch both repetition rules off. One second is 100
  // mel frames, or ceil(100 × 438 / 3500) = 13 encoder frames, more than the script has words, so
  // the script ends the text and not the audio.
  const auto result = pipeline.transcribe(heard, models, CohereAsrConfig::Language::english, 50, 1.0f, 0);
  EXPECT_EQ(result.text, "Hello world");
  EXPECT_EQ(result.tokenIds, (std::vector<std::int64_t>{100, 101, 102}));

  // 320 samples are 2 mel frames, one encoder frame: one word.
  const auto brief = pipeline.transcribe(std::vector<float>(heard.begin(), heard.begin() + 320), models,
                                         CohereAsrConfig::Language::english, 50, 1.0f, 0);
  // With one valid encoder frame the decoder says 100 at position 9, then finds said = 1 not below
  // valid = 1 and answers with the end token.
  EXPECT_EQ(brief.text, "Hello");
  const auto lines = logs.messages("CoherePipeline");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Loaded vocabulary with 4 tokens"), lines.end());
}

TEST_F(CoherePipelineFoldersTest, LoadingRefusesMissingAndNonCacheExternalDecoders) {
  // This folder lacks the v2 file but has a v1 file without caches, so the choice of variant alone
  // decides which of the two refusals is reached.
  const auto plain = folder() / "plain";
  try {
    CoherePipeline::loadModels(folder(), plain, folder(), CoherePipeline::DecoderVariant::v2,
                               platform::ComputeUnits::all);
    ADD_FAILURE() << "loaded a missing decoder";
  } catch (const CohereAsrError& error) {
    // The kind separates a path that does not exist from a model that loads but has the wrong
    // inputs, which is reported as decodingFailed below.
    EXPECT_EQ(error.kind(), CohereAsrError::Kind::modelNotFound);
    EXPECT_EQ(error.message(), "Decoder not found at " +
                                   (plain / "cohere_decoder_cache_external_v2.mlmodelc").string() +
                                   " (variant: v2).");
  }
  try {
    CoherePipeline::loadModels(folder(), plain, folder(), CoherePipeline::DecoderVariant::v1,
                               platform::ComputeUnits::all);
    ADD_FAILURE() << "loaded a decoder without caches";
  } catch (const CohereAsrError& error) {
    EXPECT_EQ(error.kind(), CohereAsrError::Kind::decodingFailed);
    EXPECT_EQ(error.message(), "Decoder at " + (plain / "cohere_decoder_cache_external.mlmodelc").string() +
                                   " is not cache-external (missing k_cache_0).");
  }
}

TEST_F(CoherePipelineFoldersTest, VocabularyIsAnObjectOfStringsKeyedByIds) {
  // Keys that do not parse as an id are skipped, including one too large for the type, while "+7"
  // reads as 7. A value that is no string, a top-level array or broken JSON refuses the whole
  // file.
  const struct {
    const char* json;
    std::optional<Vocabulary> vocabulary;
  } cases[] = {
      {R"({"0": "a", "x": "b", "+7": "c", "-1": "d"})", Vocabulary{{0, "a"}, {7, "c"}, {-1, "d"}}},
      {R"({})", Vocabulary{}},
      {R"({"99999999999999999999": "big", "1": "a"})", Vocabulary{{1, "a"}}},
      {R"(["a", "b"])", std::nullopt},
      {R"({"0": "a", "1": 5})", std::nullopt},
      {R"({"0": "a",)", std::nullopt},
  };
  for (const auto& c : cases) {
    TemporaryDirectory vocab;
    writeFile(vocab / "vocab.json", c.json);
    try {
      // Encoder and decoder come from the good folder each time, so a failure can only come from
      // the vocabulary.
      const auto models = CoherePipeline::loadModels(
          folder(), folder(), vocab.path(), CoherePipeline::DecoderVariant::v2, platform::ComputeUnits::all);
      // Stops the test before the line below dereferences an empty optional.
      ASSERT_TRUE(c.vocabulary) << c.json;
      EXPECT_EQ(models.vocabulary, *c.vocabulary) << c.json;
    } catch (const CohereAsrError& error) {
      EXPECT_FALSE(c.vocabulary) << c.json;
      EXPECT_EQ(error.errorDescription(), "Model not found: Invalid vocab.json format") << c.json;
    }
  }
  // A folder without vocab.json is an error as well, unlike an empty object, which loads as an
  // empty vocabulary.
  TemporaryDirectory empty;
  EXPECT_THROW(CoherePipeline::loadModels(folder(), folder(), empty.path(),
                                          CoherePipeline::DecoderVariant::v2, platform::ComputeUnits::all),
               CohereAsrError);
}

}  // namespace
}  // namespace rivulet
