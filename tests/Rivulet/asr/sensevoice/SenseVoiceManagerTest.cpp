// The SenseVoice recognizer: its constants, the CTC collapse and tag removal, the pipeline
// against scripted models, and one WAV file end to end on a tiny TorchScript set whose
// encoder says four tags (the language's first) before the coded frames' ids.
#include <gtest/gtest.h>

#include <functional>

#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/asr/sensevoice/SenseVoiceManager.hpp"
#include "tests/Rivulet/asr/ScriptedDamage.hpp"
#include "tests/Rivulet/support/CodedSpeech.hpp"
#include "tests/Rivulet/support/HubTestEnvironment.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/ScopedEnvironment.hpp"
#include "tests/support/ml/FakeModel.hpp"
#include "tests/support/ml/TinyModelWriting.hpp"

namespace rivulet {
namespace {

using platform::FeatureDictionary;
using platform::FeatureProvider;
using platform::MultiArray;
using testing_support::FakeModel;
using namespace testing_support::tiny_models;
using Ids = std::vector<std::int64_t>;

// Samples per coded frame. The tiny preprocessor and the WAV writer must use the same value, or
// the codes would not line up with the frames read back.
constexpr std::int64_t kFrameSamples = 960;

// The ten ids match the ten classes of the fake encoders. Ids 1 to 4 are the tags said before the
// speech. Ids 8 and 9 are each only part of a tag, so neither is removed when it stands alone.
const Vocabulary kVocabulary{{0, "<blank>"},     {1, "<|zh|>"}, {2, "<|NEUTRAL|>"}, {3, "<|Speech|>"},
                             {4, "<|withitn|>"}, {5, "<|en|>"}, {6, "\u2581hello"}, {7, "\u2581world"},
                             {8, "\u2581<|x"},   {9, "y|>"}};

TEST(SenseVoiceManagerTest, ConstantsAndPrecisions) {
  const struct {
    long long frames;
    int bucket;
  } buckets[] = {{0, 128}, {128, 128}, {129, 256}, {1000, 1024}, {1800, 1800}, {1801, 1800}};
  // A count equal to a bucket stays in it and one more moves up, as 128 and 129 show. Above the
  // largest bucket the answer stays 1800, so the caller has to cut the input itself.
  for (const auto& c : buckets) EXPECT_EQ(SenseVoiceConfig::pickBucket(c.frames), c.bucket) << c.frames;

  EXPECT_EQ(senseVoiceEncoderPrecision("fp32"), SenseVoiceEncoderPrecision::fp32);
  EXPECT_EQ(senseVoiceEncoderPrecision("int8"), SenseVoiceEncoderPrecision::int8);
  // Precision names are matched with case, and an unknown one gives nullopt instead of a default.
  EXPECT_EQ(senseVoiceEncoderPrecision("FP32"), std::nullopt);
  EXPECT_EQ(encoderComputeUnits(SenseVoiceEncoderPrecision::fp32), platform::ComputeUnits::all);
  EXPECT_EQ(encoderComputeUnits(SenseVoiceEncoderPrecision::fp16),
            platform::ComputeUnits::cpuAndNeuralEngine);
  EXPECT_EQ(SenseVoiceModels::requiredFiles(SenseVoiceEncoderPrecision::fp32),
            (ModelNameSet{"SenseVoicePreprocessor.mlmodelc", "SenseVoiceSmall_fp32.mlmodelc", "vocab.json"}));
  EXPECT_EQ(SenseVoiceModels::modelFolder().filename(), "sensevoice-small");
}

// A repeat is dropped only when it directly follows the same id, so a blank between two equal ids
// keeps both. In {0, 5, 5, 0, 5, 7, 7} the second 5 goes, the third survives because of the 0
// before it, and one 7 remains, giving {5, 5, 7}.
TEST(SenseVoiceManagerTest, CollapseDropsBlanksAndRepeatsAcrossNoBlank) {
  const struct {
    Ids ids;
    Ids kept;
  } cases[] = {
      {{0, 5, 5, 0, 5, 7, 7}, {5, 5, 7}}, {{}, {}}, {{0, 0}, {}}, {{3, 3, 3}, {3}}, {{3, 4, 3}, {3, 4, 3}}};
  for (const auto& c : cases) EXPECT_EQ(SenseVoiceManager::collapse(c.ids), c.kept);
}

// A tag is "<|", any run of characters without a bar, possibly none, and then "|>". Whitespace is
// trimmed at the ends only, so removing a tag between two words leaves both of its spaces.
TEST(SenseVoiceManagerTest, TagsAreRemovedWherever) {
  const struct {
    const char* text;
    const char* stripped;
  } cases[] = {
      {"<|zh|><|NEUTRAL|><|Speech|><|withitn|>hello world", "hello world"},
      {"<|en|><|a|>", ""},
      {"hello <|x|> world", "hello  world"},
      {"a <|b|c|> d", "a <|b|c|> d"},  // a tag holds no bar
      {"<<|x|>|>", "<|>"},
      {"\t<|x|> a <| b", "a <| b"},
      {"<||>x", "x"},
  };
  for (const auto& c : cases) EXPECT_EQ(SenseVoiceManager::stripTags(c.text), c.stripped) << c.text;
}

// Stands in for both models and records what the encoder was given. The model callbacks hold a
// pointer to this object, so it must stay at its address and outlive every run of a manager made
// from it.
class ScriptedSenseVoice {
 public:
  explicit ScriptedSenseVoice(Ids codes) : codes(std::move(codes)) {
    // The callback ignores the audio and reads the member codes when it runs. It needs this->
    // because the constructor parameter has the same name and has already been moved from.
    preprocessor =
        std::make_shared<FakeModel>(platform::ModelDescription{}, [this](const FeatureProvider&, auto*) {
          if (dropOutput == "features") return FeatureDictionary{};
          return FeatureDictionary{{"features", testing::codedFeatures(this->codes)}};
        });
    encoder = std::make_shared<FakeModel>(
        platform::ModelDescription{}, [this](const FeatureProvider& input, auto*) {
          // Inputs are recorded before any answer is built, so they can be inspected even when the
          // logits are withheld.
          speech = *input.featureValue("speech");
          speechLength = static_cast<std::int64_t>(input.featureValue("speech_lengths")->value(0));
          language = static_cast<std::int64_t>(input.featureValue("language")->value(0));
          textNorm = static_cast<std::int64_t>(input.featureValue("textnorm")->value(0));
          // The four tags, then every input frame's code, then whatever `extra` frames say.
          const std::int64_t frames = speech.shape()[1] + 4;
          MultiArray logits({1, frames, 10}, f32);
          for (std::int64_t t = 0; t < frames; ++t) {
            // Steps 0 to 3 give ids 1 to 4. Step 4 reads feature 0 of input frame 0, and so on
            // through the whole bucket, padding included.
            std::int64_t id = t < 4 ? t + 1 : static_cast<std::int64_t>(speech.value({0, t - 4, 0}));
            // The clamp keeps a stray code inside the ten classes, so the write cannot leave the
            // array.
            logits.setValue({0, t, std::clamp<std::int64_t>(id, 0, 9)}, 1.0);
          }
          if (dropOutput == "ctc_logits") return FeatureDictionary{};
          return FeatureDictionary{{"ctc_logits", flatLogits ? MultiArray({frames}, f32) : logits}};
        });
  }

  SenseVoiceManager manager() const {
    // Language 3 and text norm 14 differ from the 0 and 15 that a loaded manager has, so a test
    // can tell that the manager's own ids reached the encoder.
    return SenseVoiceManager({{}, preprocessor, encoder, kVocabulary}, 3, 14);
  }

  Ids codes;
  std::shared_ptr<FakeModel> preprocessor, encoder;
  MultiArray speech;
  // These stay at -1 until the encoder has run.
  std::int64_t speechLength = -1, language = -1, textNorm = -1;
  // Name of the output that its model leaves out of the answer.
  std::string dropOutput;
  // Makes the encoder answer with a one-dimensional array, which has no separate frame and class
  // axes.
  bool flatLogits = false;
};

TEST(SenseVoiceManagerTest, EncoderHearsTheFeaturesInABucketWithTheManagersIds) {
  ScriptedSenseVoice scripted({0, 6, 6, 0, 6, 7, 7, 0});
  // The ten silent samples do not matter, as the features come from the codes. The encoder says 1,
  // 2, 3, 4 and then the codes. Collapsing leaves 1, 2, 3, 4, 6, 6, 7, and removing the tags
  // leaves the two hellos and the world.
  EXPECT_EQ(scripted.manager().transcribe(std::vector<float>(10, 0.0f)), "hello hello world");
  EXPECT_EQ(scripted.speech.shape(), (std::vector<std::int64_t>{1, 128, 560}));
  // The length passed on is the number of real frames, not the 128 of the padded bucket.
  EXPECT_EQ(scripted.speechLength, 8);
  EXPECT_EQ(scripted.language, 3);
  EXPECT_EQ(scripted.textNorm, 14);
}

TEST(SenseVoiceManagerTest, InputPastEighteenHundredFramesIsCutWithAWarning) {
  Ids codes(2000, 0);
  // Index 1799 is the last frame kept, so the two words on either side of the cut catch an error
  // of one frame in either direction.
  codes[1799] = 6;
  codes[1800] = 7;  // past the cut
  ScriptedSenseVoice scripted(codes);
  testing_support::LogCapture logs;
  EXPECT_EQ(scripted.manager().transcribe(std::vector<float>(10, 0.0f)), "hello");
  EXPECT_EQ(scripted.speech.shape(), (std::vector<std::int64_t>{1, 1800, 560}));
  EXPECT_EQ(scripted.speechLength, 1800);
  EXPECT_EQ(logs.messages("SenseVoiceManager"),
            std::vector<std::string>{"Audio exceeds max length; truncating 2000 \u2192 1800 frames"});
}

TEST(SenseVoiceManagerTest, MalformedModelAnswersAreProcessingErrors) {
  // Each row pairs a change to the scripted models with the exact error text that transcription
  // must then produce.
  const testing::ScriptedDamage<ScriptedSenseVoice> cases[] = {
      {"no features", [](auto& s) { s.dropOutput = "features"; },
       "ASR processing failed: SenseVoice preprocessor produced no `features`"},
      {"no logits", [](auto& s) { s.dropOutput = "ctc_logits"; },
       "ASR processing failed: SenseVoice encoder produced no `ctc_logits`"},
      {"flat logits", [](auto& s) { s.flatLogits = true; },
       "ASR processing failed: SenseVoice encoder `ctc_logits` has no frame dimension"},
  };
  // A null preprocessor is rejected when the manager is constructed, before any model runs.
  EXPECT_THROW(SenseVoiceManager({{}, nullptr, ScriptedSenseVoice({0}).encoder, kVocabulary}, 0, 15),
               ASRError);
  testing::expectDamageMessages<ScriptedSenseVoice>(
      cases,
      [] {
        // Returning the temporary directly builds the object in its final place, so the callbacks'
        // pointer to it stays valid.
        return ScriptedSenseVoice({0, 6});
      },
      [](ScriptedSenseVoice& s) { s.manager().transcribe(std::vector<float>(10, 0.0f)); });
}

// The tiny set: the coded preprocessor, an encoder that says tag ids 1 + language, 2, 3,
// textnorm - 11 and then each frame's code, and the object-form vocabulary.
void writeTinySet(const std::filesystem::path& folder) {
  testing::writeCodedPreprocessor(folder, "SenseVoicePreprocessor", kFrameSamples);
  // The fp16 encoder's file name has no precision suffix, unlike the fp32 one. The logits are
  // minus the squared distance to the wanted id, so the largest is at that id: for id 6, class 6
  // scores 0 and classes 5 and 7 score -1.
  testing_support::writeTorchScriptModel(folder / "SenseVoiceSmall.mlmodelc",
                                         {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    speech = inputs["speech"]
    two = torch.ones([1]) * 2.0
    tags = torch.cat([inputs["language"].float() + 1.0, two, two + 1.0, inputs["textnorm"].float() - 11.0])
    ids = torch.cat([tags, speech[0, :, 0]]).reshape([1, -1, 1])
    vocabulary = torch.arange(10).float().reshape([1, 1, 10])
    return {"ctc_logits": -(vocabulary - ids) ** 2}
)",
                                          .description = {.inputs = {{"speech", f32, {1, -1, 560}},
                                                                     {"speech_lengths", i32, {1}},
                                                                     {"language", i32, {1}},
                                                                     {"textnorm", i32, {1}}},
                                                          .outputs = {{"ctc_logits", f32, {1, -1, 10}}}}});
  std::string json = "{";
  // The string is longer than its opening brace from the second entry on, so commas appear only
  // between entries. Pieces are written unescaped, which requires that none contains a quote or a
  // backslash.
  for (const auto& [id, piece] : kVocabulary)
    json += (json.size() > 1 ? ", \"" : "\"") + std::to_string(id) + "\": \"" + piece + "\"";
  writeFile(folder / "vocab.json", json + "}");
}

TEST(SenseVoiceManagerTest, TranscribesAWavFileEndToEnd) {
  TemporaryDirectory data;
  testing_support::ScopedEnvironment environment;
  // This must come before the first use of modelFolder(), so that the set is written to and loaded
  // from the temporary directory and not the user's own data.
  environment.set("XDG_DATA_HOME", data.path().string());
  writeTinySet(SenseVoiceModels::modelFolder());
  TemporaryDirectory audio;
  testing::writeWav(audio / "speech.wav", testing::codedSpeech({0, 6, 6, 0, 0, 7, 0}, kFrameSamples));

  // Loading goes through the hub's recovery, which needs nothing from the network here.
  std::optional<SenseVoiceManager> loaded;
  testing_support::LogCapture logs;
  {
    // The guard covers loading only and ends with this block. The optional outside it keeps the
    // manager for the checks that follow.
    const testing::OfflineGuard offline;
    loaded.emplace(SenseVoiceManager::load(SenseVoiceEncoderPrecision::fp16));
  }
  EXPECT_EQ(loaded->language(), 0);
  EXPECT_EQ(loaded->textNorm(), 15);
  EXPECT_EQ(logs.messages("SenseVoiceModels"),
            std::vector<std::string>{"Loaded SenseVoice (encoder: fp16, vocab: 10)"});
  // With language 0 and text norm 15 the tags are 1, 2, 3 and 15 - 11 = 4, all of them whole and
  // therefore removed.
  EXPECT_EQ(loaded->transcribe(audio / "speech.wav"), "hello world");

  // The manager's language reaches the encoder: language 7 makes its first tag id 8, a piece
  // that is no whole tag and so stays in the text.
  const SenseVoiceManager other(
      SenseVoiceModels::load(SenseVoiceModels::modelFolder(), SenseVoiceEncoderPrecision::fp16), 7, 15);
  // The opening "<|x" meets the bar of the next tag before any closing "|>", so it is kept while
  // the three whole tags after it are removed.
  EXPECT_EQ(other.transcribe(audio / "speech.wav"), "<|x hello world");
  try {
    // Only the fp16 encoder was written, so the int8 request must fail with an error naming the
    // missing model.
    SenseVoiceModels::load(SenseVoiceModels::modelFolder(), SenseVoiceEncoderPrecision::int8);
    ADD_FAILURE() << "loaded a missing encoder";
  } catch (const ASRError& error) {
    EXPECT_EQ(error.message(), "SenseVoice model not found: SenseVoiceSmall_int8");
  }
}

}  // namespace
}  // namespace rivulet
