// Supertonic-3 from files to samples: the configuration and voice-style files, the model
// store's file choice, buckets and compute units (scripted models through the store's
// loader), the synthesizer's denoising loop, padding and lengths, the manager's silence
// joins and life cycle, and one run of the whole chain on a tiny TorchScript set to a WAV
// file.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Rivulet/audio/AudioWAV.hpp"
#include "Rivulet/hub/ModelHub.hpp"
#include "Rivulet/tts/supertonic/Supertonic3Config.hpp"
#include "Rivulet/tts/supertonic/Supertonic3Error.hpp"
#include "Rivulet/tts/supertonic/Supertonic3LatentSampler.hpp"
#include "Rivulet/tts/supertonic/Supertonic3Manager.hpp"
#include "Rivulet/tts/supertonic/Supertonic3ModelStore.hpp"
#include "Rivulet/tts/supertonic/Supertonic3ResourceDownloader.hpp"
#include "Rivulet/tts/supertonic/Supertonic3Synthesizer.hpp"
#include "Rivulet/tts/supertonic/Supertonic3Voice.hpp"
#include "Rivulet/tts/supertonic/Supertonic3VoiceStyle.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/ThrownKind.hpp"
#include "tests/support/ml/ScriptedModelLoads.hpp"
#include "tests/support/ml/TorchScriptModelBuilder.hpp"

namespace rivulet {
namespace {

using platform::ComputeUnits;
using platform::FeatureDictionary;
using platform::FeatureProvider;
using platform::MultiArray;
using platform::MultiArrayDataType;
using testing_support::TemporaryDirectory;
using testing_support::writeFile;
using Kind = Supertonic3Error::Kind;

// Ties the shared helper to this engine's error type, so a case compares one kind. A caller that
// passes `message` goes on to check the error's text.
Kind kindOf(const std::function<void()>& run, std::string* message = nullptr) {
  return testing_support::thrownKind<Supertonic3Error>(run, message);
}

// The nested data always has `rows` x `width` values, while `dims` is written as given. The two
// can therefore disagree, which is how the cases below make bad files.
nlohmann::json component(std::int64_t rows, std::int64_t width, std::vector<std::int64_t> dims, float value) {
  nlohmann::json plane = nlohmann::json::array();
  for (std::int64_t r = 0; r < rows; ++r)
    plane.push_back(std::vector<float>(static_cast<std::size_t>(width), value));
  return {{"data", nlohmann::json::array({plane})}, {"dims", dims}, {"type", "float32"}};
}

// The defaults give a valid file. Only the rows of style_ttl and the two dims vary, so a case
// spoils one property at a time.
std::string styleJson(std::int64_t ttlRows = 50, std::vector<std::int64_t> ttlDims = {1, 50, 256},
                      std::vector<std::int64_t> dpDims = {1, 8, 16}) {
  return nlohmann::json{{"style_ttl", component(ttlRows, 256, ttlDims, 0.5F)},
                        {"style_dp", component(8, 16, dpDims, 0.25F)}}
      .dump();
}

// The same values as styleJson's defaults, built in memory: 12800 for the text style and 128 for
// the duration style.
Supertonic3VoiceStyle goodStyle() {
  return {"test",
          std::vector<float>(50 * 256, 0.5F),
          {1, 50, 256},
          std::vector<float>(8 * 16, 0.25F),
          {1, 8, 16}};
}

// Checks the parts that need no model: parsing, naming and error texts.
TEST(Supertonic3EngineTest, ConfigurationNamesAndErrorsReadAsWritten) {
  // The extra key "x" is ignored, so a configuration with additional fields still decodes.
  EXPECT_EQ(Supertonic3Config::decode(R"({"ae":{"sample_rate":24000,"base_chunk_size":256,"x":1},
                                          "ttl":{"chunk_compress_factor":2,"latent_dim":8}})"),
            (Supertonic3Config{{24000, 256}, {2, 8}}));
  // In turn: latent_dim missing, a fractional sample rate, no "ae" section, an array as root, and
  // cut-off JSON. The same kind covers them all.
  for (const char* bad :
       {R"({"ae":{"sample_rate":1,"base_chunk_size":2},"ttl":{"chunk_compress_factor":3}})",
        R"({"ae":{"sample_rate":1.5,"base_chunk_size":2},"ttl":{"chunk_compress_factor":3,"latent_dim":4}})",
        R"({"ttl":{"chunk_compress_factor":3,"latent_dim":4}})", "[1]", "{"})
    EXPECT_EQ(kindOf([&] { Supertonic3Config::decode(bad); }), Kind::configLoadFailed) << bad;
  const Supertonic3Config defaults = Supertonic3Config::defaults();
  EXPECT_EQ(Supertonic3Config::decode(defaults.encode()), defaults);
  // At 44100 Hz a frame of 3072 samples lasts about 70 ms. The lengths in the later tests follow
  // from it: one second is 14.4 frames, so it takes 15.
  EXPECT_EQ(defaults.samplesPerLatentFrame(), 3072);
  EXPECT_EQ(defaults.latentChannels(), 144);

  EXPECT_EQ(Supertonic3VectorEstimator::fp16Dynamic().downloadVariant(), std::nullopt);
  EXPECT_EQ(Supertonic3VectorEstimator::dynamic(Supertonic3Quantization::int6).downloadVariant(), "dyn-int6");
  EXPECT_EQ(Supertonic3VectorEstimator::defaultOption().downloadVariant(), "ane-int4");
  EXPECT_EQ(supertonic3Quantization("int8"), Supertonic3Quantization::int8);
  EXPECT_EQ(supertonic3Quantization("INT8"), std::nullopt);
  // The two voice lookups differ in case handling: supertonic3VoiceNamed finds "f3",
  // supertonic3Voice does not.
  EXPECT_EQ(supertonic3VoiceNamed("f3"), Supertonic3Voice::f3);
  EXPECT_EQ(supertonic3Voice("f3"), std::nullopt);
  EXPECT_EQ(supertonic3VoiceNamed("x1"), std::nullopt);
  EXPECT_EQ(fileName(defaultSupertonic3Voice), "voice_styles/M1.json");

  // EXPECT_STREQ compares the characters; EXPECT_EQ on two C strings would compare pointers.
  EXPECT_STREQ(Supertonic3Error::notInitialized().what(),
               "Supertonic3 manager has not been initialized. Call initialize() first.");
  EXPECT_STREQ(Supertonic3Error::voiceStyleShapeMismatch("style_ttl", {1, 50, 256}, {50, 256}).what(),
               "Supertonic3 voice style style_ttl shape mismatch: expected [1, 50, 256], got [50, 256]");
  EXPECT_STREQ(Supertonic3Error::corruptedModel("Vocoder.mlmodelc", "bad").what(),
               "Supertonic3 model appears corrupted: Vocoder.mlmodelc (bad)");
}

// Covers the name taken from the file and the line between a file that can't be decoded and one
// whose dims are wrong.
TEST(Supertonic3EngineTest, VoiceStylesLoadWithTheirShapesCheckedAndNamedAfterTheFile) {
  TemporaryDirectory folder;
  writeFile(folder / "F2.json", styleJson());
  const Supertonic3VoiceStyle style = Supertonic3VoiceStyle::load(folder / "F2.json");
  EXPECT_EQ(style.name, "F2");
  EXPECT_EQ(style.ttlValues.size(), 50U * 256U);
  EXPECT_EQ(style.dpValues.front(), 0.25F);
  // Only the last extension is removed, so a dot inside the name survives.
  writeFile(folder / "my.voice.json", styleJson());
  EXPECT_EQ(Supertonic3VoiceStyle::load(folder / "my.voice.json").name, "my.voice");

  // A component without its "type" counts as undecodable, not as a shape mismatch, although its
  // dims and data are right.
  nlohmann::json untyped = nlohmann::json::parse(styleJson());
  untyped["style_dp"].erase("type");
  // Only the start of each message is compared, because a load failure goes on with the file's
  // path and the parser's own words.
  const struct {
    std::string json;
    Kind kind;
    std::string messageStart;
  } cases[] = {
      {styleJson(50, {50, 256}, {1, 8}), Kind::voiceStyleShapeMismatch,
       "Supertonic3 voice style style_ttl shape mismatch"},  // both wrong: style_ttl is named
      {styleJson(50, {1, 50, 256}, {1, 8, 15}), Kind::voiceStyleShapeMismatch,
       "Supertonic3 voice style style_dp shape mismatch: expected [1, 8, 16], got [1, 8, 15]"},
      {untyped.dump(), Kind::voiceStyleLoadFailed, "Supertonic3 voice style load failed at "},
      {"not json", Kind::voiceStyleLoadFailed, "Supertonic3 voice style load failed at "},
  };
  for (const auto& c : cases) {
    writeFile(folder / "bad.json", c.json);
    std::string message;
    EXPECT_EQ(kindOf([&] { Supertonic3VoiceStyle::load(folder / "bad.json"); }, &message), c.kind);
    // rfind with position 0 looks for a match at the very start, so a result of 0 means that the
    // message begins with the text.
    EXPECT_EQ(message.rfind(c.messageStart, 0), 0U) << message;
    if (c.kind == Kind::voiceStyleLoadFailed) {
      EXPECT_NE(message.find(": decode: "), std::string::npos) << message;
    }
  }
  EXPECT_EQ(kindOf([&] { Supertonic3VoiceStyle::load(folder / "missing.json"); }),
            Kind::voiceStyleLoadFailed);
  // Too few values for the dims load, and are refused when the tensor is built.
  writeFile(folder / "short.json", styleJson(49));
  EXPECT_EQ(Supertonic3VoiceStyle::load(folder / "short.json").ttlValues.size(), 49U * 256U);
}

// Uses a scripted uniform source in place of a random one, so both the number of draws and the
// values can be worked out by hand.
TEST(Supertonic3EngineTest, LatentNoiseCoversTheLongestDurationAndIsZeroBeyondEachItem) {
  // The length is rounded up: 44100 / 3072 = 14.4 gives 15 frames. A zero duration gives none.
  EXPECT_EQ(Supertonic3LatentSampler::latentLength(1.0F, 44100, 3072), 15);
  EXPECT_EQ(Supertonic3LatentSampler::latentLength(0.0F, 44100, 3072), 0);
  int draws = 0;
  // The longest item, 1 second, sets the length for the whole batch, and the shorter one is masked
  // beyond its own end.
  const auto latent = Supertonic3LatentSampler::sampleNoisyLatent({1.0F, 0.1F}, 44100, 512, 6, 24, [&] {
    ++draws;
    return draws % 2 == 1 ? 0.0F : 0.25F;  // u1 raised to 1e-4, u2 a quarter turn
  });
  EXPECT_EQ(latent.bsz, 2);
  EXPECT_EQ(latent.channels, 144);
  EXPECT_EQ(latent.length, 15);
  // Each value takes two uniforms, 8640 in all. The frames that are masked away draw theirs too.
  EXPECT_EQ(draws, 2 * 2 * 144 * 15);
  // Item 1 lasts 0.1 s: 4410 samples, two frames.
  EXPECT_EQ(std::vector<float>(latent.latentMask.begin() + 15, latent.latentMask.begin() + 18),
            (std::vector<float>{1, 1, 0}));
  // Items lie one after another and, within an item, channel by channel. The second starts after
  // 144 x 15 = 2160 values, and its index 2 is the first masked frame.
  const float* second = latent.noisyLatent.data() + 144 * 15;
  // In float arithmetic the cosine of a quarter turn is tiny but not exactly 0, which tells a
  // drawn value from a masked one.
  EXPECT_NE(second[1], 0.0F);
  EXPECT_EQ(second[2], 0.0F);
  EXPECT_NEAR(latent.noisyLatent[0], std::cos(6.283185F * 0.25F) * std::sqrt(-2.0F * std::log(1e-4F)), 1e-6);
}

// A repository folder whose compiled models exist as files only; the store's loader answers
// them with scripted models.
class ScriptedSupertonic : public testing_support::ScriptedModelLoads {
 public:
  // Lays out a repository folder with everything the store looks for, so nothing has to be
  // downloaded. The indexer maps each of 256 code points to itself, which lets a test read ids
  // back as characters.
  explicit ScriptedSupertonic(std::vector<std::string> modelFiles = allModelFiles()) {
    const auto repo = cacheBase / "supertonic-3";
    writeModelFiles(repo, modelFiles);
    std::vector<std::int64_t> indexer(256);
    for (std::size_t v = 0; v < indexer.size(); ++v) indexer[v] = static_cast<std::int64_t>(v);
    writeFile(repo / "unicode_indexer.json", nlohmann::json(indexer).dump());
    writeFile(repo / "tts.json", Supertonic3Config::defaults().encode());
  }

  // Paths relative to the repository folder. The loader keys on the bare file name, so these names
  // must stay distinct across the two folders.
  static std::vector<std::string> allModelFiles() {
    return {"TextEncoder.mlmodelc",
            "DurationPredictor.mlmodelc",
            "Vocoder.mlmodelc",
            "VectorEstimator.mlmodelc",
            "VectorEstimatorVariants/VectorEstimator_int8.mlmodelc",
            "VectorEstimatorVariants/VectorEstimator_L128_int4.mlmodelc",
            "VectorEstimatorVariants/VectorEstimator_L256_int4.mlmodelc",
            "VectorEstimatorVariants/VectorEstimator_L512_int4.mlmodelc"};
  }

  // The callbacks hold a pointer to this object, which must outlive the stores and managers built
  // on it. Answers read the fields below at each prediction, so a test may change them after
  // loading; textEncoderNotes has to be set before.
  Supertonic3ModelStore::ModelLoader loader() {
    return ScriptedModelLoads::loader(
        [](const auto& path) { return path.filename().string(); },
        [this](const std::string& name, const FeatureProvider& input) { return answer(name, input); },
        [this](const std::string& name) {
          platform::ModelDescription description;
          if (name == "TextEncoder.mlmodelc") description.metadata = textEncoderNotes;
          return description;
        });
  }

  // Each call makes a new store on the same folder, and all of them record into the same `loads`
  // and `units`.
  std::shared_ptr<Supertonic3ModelStore> store(Supertonic3VectorEstimator option,
                                               ComputeUnits requested = ComputeUnits::all) {
    return std::make_shared<Supertonic3ModelStore>(cacheBase.path(), requested, option, loader());
  }

  // Plays every stage, chosen by file name, and keeps the inputs for the test to inspect. A name
  // that matches none of the first three stages is taken for a vector estimator, so variants and
  // buckets share one branch.
  FeatureDictionary answer(const std::string& name, const FeatureProvider& input) {
    ++predictions;
    if (name == "DurationPredictor.mlmodelc") {
      textMask = *input.featureValue("text_mask");
      MultiArray duration({1}, MultiArrayDataType::float32);
      duration.setValue(0, durationSeconds);
      return drop({{"duration", duration}});
    }
    if (name == "TextEncoder.mlmodelc") {
      textIds = input.featureValue("text_ids")->copy();
      // Only the presence of this output matters, because the scripted estimator never reads the
      // embedding.
      return drop({{"text_emb", MultiArray({1, 4}, MultiArrayDataType::float32)}});
    }
    if (name == "Vocoder.mlmodelc") {
      vocoderLatent = input.featureValue("latent")->copy();
      // Fifteen frames give 46080 samples, more than the 44100 of one second, so trimming can be
      // seen. Zero or more in vocoderSamples overrides that.
      const std::int64_t samples = vocoderSamples >= 0 ? vocoderSamples : vocoderLatent.shape()[2] * 3072;
      MultiArray wav({1, samples}, MultiArrayDataType::float32);
      // A value other than 0 lets a test tell speech from the zeros of inserted silence.
      wav.fill(0.5);
      return drop({{"wav", wav}});
    }
    // A vector estimator: one step further, noisy + 1.
    steps.push_back(input.featureValue("current_step")->value(0));
    totalStep = input.featureValue("total_step")->value(0);
    latentMask = *input.featureValue("latent_mask");
    // Converting to float32 is what makes the raw float pointers in the loop below valid.
    MultiArray noisy = input.featureValue("noisy_latent")->copy(MultiArrayDataType::float32);
    // The flat form has one dimension: a latent of 144 x 128 gives 18432 values, and an extra of 1
    // makes the count wrong on purpose.
    MultiArray next({estimatorShapeFlat ? noisy.count() + estimatorExtra : noisy.count()},
                    MultiArrayDataType::float32);
    if (!estimatorShapeFlat) next = MultiArray(noisy.shape(), MultiArrayDataType::float32);
    // Adding 1 a step makes the final latent count its steps: after 8 steps each value is the
    // noise plus 8.
    for (std::int64_t i = 0; i < noisy.count(); ++i) next.data<float>()[i] = noisy.data<float>()[i] + 1.0F;
    return drop({{"denoised_latent", next}});
  }

  // Erasing a name that isn't among the outputs does nothing, so answers pass unchanged until a
  // test names one of them.
  FeatureDictionary drop(FeatureDictionary outputs) const {
    outputs.erase(droppedOutput);
    return outputs;
  }

  TemporaryDirectory cacheBase;
  // Counts the predictions of all stages together. The refusal tests compare it before and after
  // to show that no model ran.
  int predictions = 0;
  double durationSeconds = 1.0;
  std::int64_t vocoderSamples = -1;  // latent frames x 3072 unless set
  bool estimatorShapeFlat = false;   // answer [count + extra] instead of the latent's shape
  std::int64_t estimatorExtra = 0;
  std::string droppedOutput;
  std::map<std::string, std::string> textEncoderNotes;
  // Inputs of the latest call only; each prediction of a stage replaces what it stored before.
  MultiArray textMask, latentMask, vocoderLatent, textIds;
  // Grows across calls, so a test that runs twice clears it in between.
  std::vector<double> steps;
  double totalStep = -1;
};

// Noise of one fixed value: u1 raised to 1e-4, u2 = 0, so every value is sqrt(-2 ln 1e-4).
float fixedUniform() { return 0.0F; }
// The cosine of 0 is 1, which leaves the square root: sqrt(18.42), about 4.29.
const float kNoise = std::sqrt(-2.0F * std::log(1e-4F));

// The store has to be loaded before it is used, since its getters throw notInitialized until then.
// `set` is held by reference through the loader and must outlive the synthesizer.
Supertonic3Synthesizer synthesizerOver(ScriptedSupertonic& set, Supertonic3VectorEstimator option) {
  const auto store = set.store(option);
  store->loadIfNeeded();
  std::vector<std::int64_t> indexer(256);
  for (std::size_t v = 0; v < indexer.size(); ++v) indexer[v] = static_cast<std::int64_t>(v);
  return Supertonic3Synthesizer(store, Supertonic3UnicodeProcessor(indexer), fixedUniform);
}

// Follows one bucketed store from before loading to after unloading, then compares how the dynamic
// options choose their file and compute units.
TEST(Supertonic3EngineTest, StoreLoadsTheOptionsFilesWithTheirComputeUnitsAndBucketsOnDemand) {
  ScriptedSupertonic set;
  const auto bucketed = set.store(Supertonic3VectorEstimator::defaultOption());
  EXPECT_EQ(kindOf([&] { bucketed->unicodeIndexerURL(); }), Kind::notInitialized);
  EXPECT_EQ(kindOf([&] { bucketed->vocoder(); }), Kind::notInitialized);
  // With a bucketed estimator only the three shared models load up front; the buckets wait for the
  // first length that needs them.
  bucketed->loadIfNeeded();
  EXPECT_EQ(set.loads, (std::vector<std::string>{"TextEncoder.mlmodelc", "DurationPredictor.mlmodelc",
                                                 "Vocoder.mlmodelc"}));
  // The smallest bucket that holds the length wins: 128 still fits 128, while 129 moves on to 256.
  // The 300 at the end returns to a bucket that is already loaded, so three shared models and
  // three buckets make six loads.
  const struct {
    std::int64_t length, bucket;
  } buckets[] = {{1, 128}, {128, 128}, {129, 256}, {512, 512}, {300, 512}};
  for (const auto& c : buckets)
    EXPECT_EQ(bucketed->vectorEstimator(c.length).paddedLength, c.bucket) << c.length;
  EXPECT_EQ(set.loads.size(), 6U);  // each bucket loaded once
  // The store was asked for ComputeUnits::all, yet the bucketed estimator is loaded for the CPU
  // and Neural Engine.
  EXPECT_EQ(set.units["VectorEstimator_L256_int4.mlmodelc"], ComputeUnits::cpuAndNeuralEngine);
  std::string message;
  // One frame past the largest bucket is an error, not a cut latent.
  EXPECT_EQ(kindOf([&] { bucketed->vectorEstimator(513); }, &message), Kind::inferenceFailed);
  EXPECT_EQ(message,
            "Supertonic3 vector_estimator inference failed: latent length 513 exceeds largest ANE "
            "bucket 512; use a dynamic VectorEstimator");
  bucketed->loadIfNeeded();
  EXPECT_EQ(set.loads.size(), 6U);  // a second load loads nothing
  EXPECT_EQ(bucketed->unicodeIndexerURL(), set.cacheBase / "supertonic-3" / "unicode_indexer.json");
  // After unloading, the getters refuse again just as they did before the first load.
  bucketed->unload();
  EXPECT_EQ(kindOf([&] { bucketed->textEncoder(); }), Kind::notInitialized);

  // ComputeUnits::all becomes CPU and GPU for a dynamic estimator, while an explicit request is
  // kept. The other models get the requested units unchanged.
  const struct {
    Supertonic3VectorEstimator option;
    ComputeUnits requested;
    std::string file;
    ComputeUnits units;
  } options[] = {
      {Supertonic3VectorEstimator::dynamic(Supertonic3Quantization::int8), ComputeUnits::all,
       "VectorEstimator_int8.mlmodelc", ComputeUnits::cpuAndGPU},
      {Supertonic3VectorEstimator::fp16Dynamic(), ComputeUnits::cpuAndNeuralEngine,
       "VectorEstimator.mlmodelc", ComputeUnits::cpuAndNeuralEngine},
      {Supertonic3VectorEstimator::dynamic(Supertonic3Quantization::int8), ComputeUnits::cpuOnly,
       "VectorEstimator_int8.mlmodelc", ComputeUnits::cpuOnly},
  };
  for (const auto& c : options) {
    // The record is shared by all stores of this set, so it is emptied before each one is counted.
    set.loads.clear();
    const auto store = set.store(c.option, c.requested);
    store->loadIfNeeded();
    ASSERT_EQ(set.loads.size(), 4U);
    // The estimator is loaded after the three shared models, so the last entry names the chosen
    // file.
    EXPECT_EQ(set.loads.back(), c.file);
    EXPECT_EQ(set.units[c.file], c.units) << c.file;
    EXPECT_EQ(set.units["Vocoder.mlmodelc"], c.requested);
    // A dynamic estimator takes the length as it is, even beyond the largest bucket.
    EXPECT_EQ(store->vectorEstimator(1000).paddedLength, 1000);
  }
}

// Three separate failures: a bad configuration is tolerated, a model that won't load is reported
// as corrupted, and a missing bucket is reported by its path.
TEST(Supertonic3EngineTest, StoreKeepsTheDefaultsForABadConfigurationAndNamesMissingOrBrokenModels) {
  {
    ScriptedSupertonic set;
    // latent_dim is missing, so decoding fails. The store then uses the defaults as a whole and
    // doesn't keep the 8000 Hz it could have read.
    writeFile(set.cacheBase / "supertonic-3" / "tts.json",
              R"({"ae":{"sample_rate":8000,"base_chunk_size":1},"ttl":{"chunk_compress_factor":1}})");
    const auto store = set.store(Supertonic3VectorEstimator::defaultOption());
    store->loadIfNeeded();
    EXPECT_EQ(store->config(), Supertonic3Config::defaults());
  }
  {
    // The text encoder's folder lacks its files but the set is otherwise there: the download
    // is not attempted only when everything is present, so give the store a loader that fails.
    ScriptedSupertonic set;
    // The loader's plain runtime_error comes out as corruptedModel with its text in brackets.
    // TextEncoder is named because it is the first model to load.
    const auto store = std::make_shared<Supertonic3ModelStore>(
        set.cacheBase.path(), ComputeUnits::all, Supertonic3VectorEstimator::defaultOption(),
        [](const std::filesystem::path&, const platform::ModelConfiguration&)
            -> std::shared_ptr<platform::Model> { throw std::runtime_error("truncated archive"); });
    std::string message;
    EXPECT_EQ(kindOf([&] { store->loadIfNeeded(); }, &message), Kind::corruptedModel);
    EXPECT_EQ(message, "Supertonic3 model appears corrupted: TextEncoder.mlmodelc (truncated archive)");
  }
  {
    ScriptedSupertonic set;
    const auto store = set.store(Supertonic3VectorEstimator::defaultOption());
    store->loadIfNeeded();
    // Removed after loading, because a bucket's file is looked for only when a length asks for it.
    // Length 200 needs the 256 bucket.
    std::filesystem::remove_all(set.cacheBase / "supertonic-3" / "VectorEstimatorVariants" /
                                "VectorEstimator_L256_int4.mlmodelc");
    std::string message;
    EXPECT_EQ(kindOf([&] { store->vectorEstimator(200); }, &message), Kind::modelFileNotFound);
    EXPECT_EQ(message,
              "Supertonic3 model file not found: VectorEstimatorVariants/VectorEstimator_L256_int4.mlmodelc");
  }
}

// The file is put where the downloader keeps voices, under supertonic-3/voice_styles, and its path
// comes back as it stands.
TEST(Supertonic3EngineTest, VoiceStylesInTheCacheNeedNoNetwork) {
  TemporaryDirectory base;
  writeFile(base / "supertonic-3" / "voice_styles" / "F3.json", styleJson());
  EXPECT_EQ(Supertonic3ResourceDownloader::downloadVoiceStyle(Supertonic3Voice::f3, base.path()),
            base / "supertonic-3" / "voice_styles" / "F3.json");
  EXPECT_EQ(Supertonic3ResourceDownloader::loadVoiceStyle(Supertonic3Voice::f3, base.path()).name, "F3");
}

// Traces one second of speech through the stages: text mask, padded latent, denoising steps,
// cropped latent and trimmed samples.
TEST(Supertonic3EngineTest, DenoisingRunsEveryStepOnAPaddedLatentAndTheVocoderHearsItCropped) {
  ScriptedSupertonic set;
  const Supertonic3Synthesizer synthesizer =
      synthesizerOver(set, Supertonic3VectorEstimator::defaultOption());
  const auto result = synthesizer.infer("Hi", "en", goodStyle(), 8, 1.0F);
  // Steps count from 0 to one below the total, while total_step stays at 8 throughout.
  EXPECT_EQ(set.steps, (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(set.totalStep, 8);
  // "<en>Hi.</en>" is 12 positions of the text mask.
  EXPECT_EQ(set.textMask.shape(), (std::vector<std::int64_t>{1, 1, 128}));
  // Index 11 is the last of the 12 positions, so this pair of checks pins the edge of the mask.
  EXPECT_EQ(set.textMask.value(11), 1.0);
  EXPECT_EQ(set.textMask.value(12), 0.0);
  // One second is 15 latent frames in bucket 128: 15 ones, then padding.
  ASSERT_EQ(set.latentMask.shape(), (std::vector<std::int64_t>{1, 1, 128}));
  EXPECT_EQ(set.latentMask.value(14), 1.0);
  EXPECT_EQ(set.latentMask.value(15), 0.0);
  // The padding from 15 to 128 frames is cut off again before the vocoder runs.
  ASSERT_EQ(set.vocoderLatent.shape(), (std::vector<std::int64_t>{1, 144, 15}));
  // The last channel of the last real frame has been through all 8 steps: 4.29 + 8. A wrong crop
  // or a lost step would change it.
  EXPECT_FLOAT_EQ(static_cast<float>(set.vocoderLatent.value({0, 143, 14})), kNoise + 8.0F);
  // The vocoder gave 15 x 3072 samples; one second of them is kept.
  EXPECT_EQ(result.samples.size(), 44100U);
  EXPECT_FLOAT_EQ(result.duration, 1.0F);

  set.steps.clear();
  // Zero steps are allowed: the estimator is never called, and the vocoder gets the noise itself.
  synthesizer.infer("Hi", "en", goodStyle(), 0, 1.0F);
  EXPECT_TRUE(set.steps.empty());
  EXPECT_FLOAT_EQ(static_cast<float>(set.vocoderLatent.value({0, 0, 0})), kNoise);  // the raw noise
}

// Covers the limits on speed and duration first, then the case where the vocoder returns less than
// was predicted.
TEST(Supertonic3EngineTest, SpeedScalesDurationsAndTheReportedDurationIsWhatWasReturned) {
  // The duration is divided by a speed of at least 0.05, so speeds of 0, 0.05 and -3 all give 1 /
  // 0.05 = 20 seconds. The result is at least 0.05 seconds, which also catches the NaN duration.
  const struct {
    float duration, speed, scaled;
  } speeds[] = {{1.0F, 2.0F, 0.5F},   {1.0F, 0.0F, 20.0F},  {1.0F, 0.05F, 20.0F},
                {0.01F, 1.0F, 0.05F}, {1.0F, -3.0F, 20.0F}, {NAN, 1.0F, 0.05F}};
  for (const auto& c : speeds)
    EXPECT_FLOAT_EQ(Supertonic3Synthesizer::scaleDurations({c.duration}, c.speed).front(), c.scaled)
        << c.duration << " at " << c.speed;

  ScriptedSupertonic set;
  const Supertonic3Synthesizer synthesizer =
      synthesizerOver(set, Supertonic3VectorEstimator::dynamic(Supertonic3Quantization::int8));
  auto result = synthesizer.infer("Hi", "en", goodStyle(), 1, 2.0F);
  // Half a second is 22050 samples, or 7.2 frames, which rounds up to the 8 checked below.
  EXPECT_EQ(result.samples.size(), 22050U);
  EXPECT_EQ(set.vocoderLatent.shape()[2], 8);  // no padding with a dynamic estimator
  // A vocoder that says less than the prediction: all of it, and the duration it lasts.
  set.vocoderSamples = 1000;
  // The prediction asks for 44100 samples but only 1000 exist, so the result is shorter and its
  // duration is computed from those 1000.
  result = synthesizer.infer("Hi", "en", goodStyle(), 1, 1.0F);
  EXPECT_EQ(result.samples.size(), 1000U);
  EXPECT_FLOAT_EQ(result.duration, 1000.0F / 44100.0F);
  // A flat answer of the right size is reshaped and goes on.
  set.estimatorShapeFlat = true;
  set.vocoderSamples = -1;
  // Two steps are needed here: the second one takes the reshaped answer of the first as its input.
  EXPECT_EQ(synthesizer.infer("Hi", "en", goodStyle(), 2, 1.0F).samples.size(), 44100U);
}

// Each row breaks one thing and expects an error that names the stage where it shows.
TEST(Supertonic3EngineTest, StageFailuresNameTheirStage) {
  // The numbers in the messages follow from the rows: 144 x 128 + 1 = 18433 values, 36 s x 44100 /
  // 3072 = 516.8 and so 517 frames, and 50 x 255 = 12750 values where the dims promise 12800.
  const struct {
    std::string dropped;
    bool flatWrongSize;
    int totalSteps;
    double seconds;
    Supertonic3VoiceStyle style;
    Kind kind;
    std::string message;
  } cases[] = {
      {"duration", false, 1, 1.0, goodStyle(), Kind::inferenceFailed,
       "Supertonic3 duration_predictor inference failed: missing 'duration' output"},
      {"text_emb", false, 1, 1.0, goodStyle(), Kind::inferenceFailed,
       "Supertonic3 text_encoder inference failed: missing 'text_emb' output"},
      {"denoised_latent", false, 1, 1.0, goodStyle(), Kind::inferenceFailed,
       "Supertonic3 vector_estimator inference failed: missing 'denoised_latent' output"},
      {"wav", false, 1, 1.0, goodStyle(), Kind::inferenceFailed,
       "Supertonic3 vocoder inference failed: missing 'wav' output"},
      {"", true, 1, 1.0, goodStyle(), Kind::invalidTensorShape,
       "Supertonic3 vector_estimator tensor shape mismatch: expected [1, 144, 128], got count=18433"},
      {"", false, -1, 1.0, goodStyle(), Kind::inferenceFailed,
       "Supertonic3 vector_estimator inference failed: totalSteps must not be negative (-1)"},
      {"", false, 1, 36.0, goodStyle(), Kind::inferenceFailed,
       "Supertonic3 vector_estimator inference failed: latent length 517 exceeds largest ANE bucket 512; use "
       "a "
       "dynamic VectorEstimator"},
      {"",
       false,
       1,
       1.0,
       {"short", std::vector<float>(50 * 255), {1, 50, 256}, std::vector<float>(128), {1, 8, 16}},
       Kind::invalidTensorShape,
       "Supertonic3 tensor tensor shape mismatch: expected [1, 50, 256], got len=12750 (Supertonic3 "
       "makeFloat32 "
       "tensor shape mismatch: expected 12800 (shape [1, 50, 256]), got 12750)"},
  };
  for (const auto& c : cases) {
    // A new set for every case, so that one fault can't carry over into the next.
    ScriptedSupertonic set;
    const Supertonic3Synthesizer synthesizer =
        synthesizerOver(set, Supertonic3VectorEstimator::defaultOption());
    // The faults are set after the models were loaded; they still take effect because the scripted
    // answers read these fields at each prediction.
    set.droppedOutput = c.dropped;
    set.estimatorShapeFlat = c.flatWrongSize;
    set.estimatorExtra = c.flatWrongSize ? 1 : 0;
    set.durationSeconds = c.seconds;
    std::string message;
    EXPECT_EQ(kindOf([&] { synthesizer.infer("Hi", "en", c.style, c.totalSteps, 1.0F); }, &message), c.kind);
    EXPECT_EQ(message, c.message);
  }
}

// Takes one manager through its states: refused before initialize, usable, initialized twice,
// cleaned up and initialized again.
TEST(Supertonic3EngineTest, ManagerJoinsChunksWithSilenceAndKeepsItsLifeCycle) {
  ScriptedSupertonic set;
  // The scripted loader and the fixed noise source replace real models and randomness.
  Supertonic3Manager manager(set.cacheBase.path(), ComputeUnits::all,
                             Supertonic3VectorEstimator::defaultOption(), set.loader(), fixedUniform);
  std::string message;
  EXPECT_EQ(kindOf([&] { manager.synthesize("Hello", "en", goodStyle()); }, &message), Kind::notInitialized);
  EXPECT_EQ(message, "Supertonic3 manager has not been initialized. Call initialize() first.");
  EXPECT_FALSE(manager.isAvailable());
  manager.initialize();
  EXPECT_TRUE(manager.isAvailable());
  const std::size_t loads = set.loads.size();
  manager.initialize();
  // A second initialize must not load anything again.
  EXPECT_EQ(set.loads.size(), loads);

  set.durationSeconds = 0.1;  // 4410 samples a chunk
  // The blank lines split the text into three chunks. Silence of 0.05 s, or 2205 samples, goes
  // between chunks but not after the last, for 17640 samples in total.
  const auto result = manager.synthesize("One.\n\nTwo.\n\nThree.", "en", goodStyle(), 2, 1.0F, 0.05F);
  ASSERT_EQ(result.samples.size(), 3U * 4410U + 2U * 2205U);
  // The scripted vocoder only gives 0.5, so every zero comes from a join.
  const auto zeros = std::count(result.samples.begin(), result.samples.end(), 0.0F);
  EXPECT_EQ(zeros, 2 * 2205);
  // The first join starts right after chunk one at 4410, and chunk two begins at 6615.
  EXPECT_EQ(result.samples[4410], 0.0F);
  EXPECT_EQ(result.samples[4410 + 2205], 0.5F);
  EXPECT_FLOAT_EQ(result.duration, static_cast<float>(result.samples.size()) / 44100.0F);
  // With a single chunk there is nothing to join, so even 5 seconds of silence add no samples.
  EXPECT_EQ(manager.synthesize("Just one.", "en", goodStyle(), 1, 1.0F, 5.0F).samples.size(), 4410U);

  // Taken after the successful runs above, so the comparison below counts only what the refused
  // calls did.
  const int before = set.predictions;
  // Blank text, an unknown language, a negative step count and unusable silences. 1e30 is finite,
  // yet it is refused like infinity and NaN because of its size.
  const struct {
    std::string text, language;
    int steps;
    float silence;
    Kind kind;
  } refusals[] = {
      {" \n\t", "en", 1, 0.05F, Kind::emptyText},        {"Hello", "zh", 1, 0.05F, Kind::unsupportedLanguage},
      {"Hello", "en", -2, 0.05F, Kind::inferenceFailed}, {"Hello", "en", 1, INFINITY, Kind::inferenceFailed},
      {"Hello", "en", 1, NAN, Kind::inferenceFailed},    {"Hello", "en", 1, 1e30F, Kind::inferenceFailed},
  };
  for (const auto& c : refusals)
    EXPECT_EQ(kindOf([&] { manager.synthesize(c.text, c.language, goodStyle(), c.steps, 1.0F, c.silence); }),
              c.kind)
        << c.text << " " << c.silence;
  EXPECT_EQ(set.predictions, before);  // refused before any model ran

  manager.cleanup();
  EXPECT_FALSE(manager.isAvailable());
  EXPECT_EQ(kindOf([&] { manager.synthesize("Hello", "en", goodStyle()); }), Kind::notInitialized);
  manager.initialize();
  // Cleaning up dropped the models, so this time initialize has to load them again.
  EXPECT_GT(set.loads.size(), loads);
}

// The text encoder's metadata decides whether the text goes in with language tags around it.
TEST(Supertonic3EngineTest, ManagerSendsTheTextInTheFormItsTextEncoderNotes) {
  // Reads ids back as text up to the first 0, where the padding starts. This works because the
  // set's indexer maps each character to its own code.
  const auto spoken = [](const MultiArray& ids) {
    std::string text;
    for (std::int64_t i = 0; i < ids.count() && ids.value(i) != 0; ++i)
      text += static_cast<char>(ids.value(i));
    return text;
  };
  const struct {
    const char* name;
    std::map<std::string, std::string> notes;
    std::string heard;
  } forms[] = {
      {"the multilingual set, noting nothing", {}, "<en>Hi.</en>"},
      {"a set converted from the English release", {{"text_form", "plain"}}, "Hi."},
  };
  for (const auto& form : forms) {
    ScriptedSupertonic set;
    // Set before the manager loads, because the note is part of the model's description.
    set.textEncoderNotes = form.notes;
    Supertonic3Manager manager(set.cacheBase.path(), ComputeUnits::all,
                               Supertonic3VectorEstimator::defaultOption(), set.loader(), fixedUniform);
    manager.initialize();
    manager.synthesize("Hi", "en", goodStyle(), 1);
    EXPECT_EQ(spoken(set.textIds), form.heard) << form.name;
    if (form.notes.empty()) {
      // With tags the language travels in the text, so French is accepted as well.
      EXPECT_NO_THROW(manager.synthesize("Bonjour", "fr", goodStyle(), 1)) << form.name;
    } else {
      // English is all the plain release speaks: another language is refused before any model runs.
      const int before = set.predictions;
      EXPECT_EQ(kindOf([&] { manager.synthesize("Bonjour", "fr", goodStyle(), 1); }),
                Kind::unsupportedLanguage);
      EXPECT_EQ(set.predictions, before);
    }
  }

  ScriptedSupertonic odd;
  // A form the manager doesn't know stops initialize as a corrupted model, so no text is sent in a
  // guessed form.
  odd.textEncoderNotes = {{"text_form", "ssml"}};
  Supertonic3Manager manager(odd.cacheBase.path(), ComputeUnits::all,
                             Supertonic3VectorEstimator::defaultOption(), odd.loader(), fixedUniform);
  EXPECT_EQ(kindOf([&] { manager.initialize(); }), Kind::corruptedModel);
  EXPECT_FALSE(manager.isAvailable());
}

// Covers an indexer that is missing, holds a string among its numbers, or is an object instead of
// a list.
TEST(Supertonic3EngineTest, ManagerWithoutAUsableIndexerStaysUninitialized) {
  // The offline switch is shared by the whole process, so a guard object turns it off again
  // however the test ends. Otherwise later tests would run offline.
  struct Offline {
    Offline() { ModelHub::setOfflineMode(true); }
    ~Offline() { ModelHub::setOfflineMode(false); }
  } offline;
  for (const char* indexer : {"", "[1, \"a\"]", "{}"}) {
    ScriptedSupertonic set;
    const auto file = set.cacheBase / "supertonic-3" / "unicode_indexer.json";
    // The empty entry means that the file is deleted, not that it is written empty.
    if (std::string(indexer).empty()) {
      std::filesystem::remove(file);
    } else {
      writeFile(file, indexer);
    }
    Supertonic3Manager manager(set.cacheBase.path(), ComputeUnits::all,
                               Supertonic3VectorEstimator::dynamic(Supertonic3Quantization::int8),
                               set.loader());
    std::string message;
    // A missing indexer is a missing required file: with the hub switched off the download
    // fails instead.
    const Kind kind = kindOf([&] { manager.initialize(); }, &message);
    if (std::string(indexer).empty()) {
      EXPECT_EQ(kind, Kind::downloadFailed) << message;
    } else {
      EXPECT_EQ(kind, Kind::unicodeIndexerLoadFailed) << message;
      EXPECT_EQ(message.rfind("Supertonic3 unicode_indexer.json load failed: ", 0), 0U);
    }
    // Whatever the cause, a failed initialize must leave the manager unavailable.
    EXPECT_FALSE(manager.isAvailable());
  }
}

// The tiny set: durations from the text length, a text embedding from the ids, an
// estimator that halves the noise towards the text, and a vocoder that spreads each frame
// over 3072 samples.
std::filesystem::path tinyTorchScriptSet() {
  // Written once and then shared, so tests must only read this folder.
  return testing_support::writtenOnce([](const std::filesystem::path& base) {
    using testing_support::writeTorchScriptModel;
    constexpr auto f32 = MultiArrayDataType::float32;
    constexpr auto i32 = MultiArrayDataType::int32;
    const auto folder = base / "supertonic-3";
    // 0.02 seconds for each text position that the mask marks, so the test can predict the length.
    // Multiplying the style by 0.0 reads that input without letting it count.
    writeTorchScriptModel(folder / "DurationPredictor.mlmodelc",
                          {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    seconds = inputs["text_mask"].sum(dim=[1, 2]) * 0.02 + inputs["style_dp"].mean() * 0.0
    return {"duration": seconds}
)",
                           .description = {.inputs = {{"text_ids", i32, {1, 128}},
                                                      {"text_mask", f32, {1, 1, 128}},
                                                      {"style_dp", f32, {1, 8, 16}}},
                                           .outputs = {{"duration", f32, {1}}}}});
    // Masked positions drop out of the ids before scaling, and the style's mean of 0.5 is added to
    // every position.
    writeTorchScriptModel(folder / "TextEncoder.mlmodelc",
                          {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    ids = inputs["text_ids"].float().unsqueeze(1) * inputs["text_mask"]
    return {"text_emb": ids / 128.0 + inputs["style_ttl"].mean()}
)",
                           .description = {.inputs = {{"text_ids", i32, {1, 128}},
                                                      {"text_mask", f32, {1, 1, 128}},
                                                      {"style_ttl", f32, {1, 50, 256}}},
                                           .outputs = {{"text_emb", f32, {1, 1, 128}}}}});
    // The source takes any length, so the buckets share it. With 2 steps the first goes half way
    // to the target and the second, at 2 / 2, lands on it. The mask then clears the padding.
    for (int bucket : {128, 256, 512})
      writeTorchScriptModel(folder / "VectorEstimatorVariants" /
                                ("VectorEstimator_L" + std::to_string(bucket) + "_int4.mlmodelc"),
                            {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    target = inputs["text_emb"].mean() + inputs["style_ttl"].mean() + inputs["text_mask"].mean() * 0.0
    step = (inputs["current_step"] + 1.0) / inputs["total_step"]
    noisy = inputs["noisy_latent"]
    out = (noisy + (target - noisy) * step) * inputs["latent_mask"]
    return {"denoised_latent": out}
)",
                             .description = {.inputs = {{"noisy_latent", f32, {1, 144, -1}},
                                                        {"text_emb", f32, {1, 1, 128}},
                                                        {"style_ttl", f32, {1, 50, 256}},
                                                        {"latent_mask", f32, {1, 1, -1}},
                                                        {"text_mask", f32, {1, 1, 128}},
                                                        {"current_step", f32, {1}},
                                                        {"total_step", f32, {1}}},
                                             .outputs = {{"denoised_latent", f32, {1, 144, -1}}}}});
    // The channels are averaged to one value a frame, which is held for 3072 samples; tanh keeps
    // the wave between -1 and 1.
    writeTorchScriptModel(
        folder / "Vocoder.mlmodelc",
        {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    frames = inputs["latent"].mean(dim=1)
    return {"wav": torch.tanh(frames.repeat_interleave(3072, dim=1))}
)",
         .description = {.inputs = {{"latent", f32, {1, 144, -1}}}, .outputs = {{"wav", f32, {1, -1}}}}});
    // Taking the remainder by 97 keeps the ids small and repeats them: 'a' is 97 and gets 0, 'b'
    // gets 1.
    std::vector<std::int64_t> indexer(512);
    for (std::size_t v = 0; v < indexer.size(); ++v) indexer[v] = static_cast<std::int64_t>(v % 97);
    writeFile(folder / "unicode_indexer.json", nlohmann::json(indexer).dump());
    writeFile(folder / "tts.json", Supertonic3Config::defaults().encode());
    writeFile(folder / "voice_styles" / "M1.json", styleJson());
  });
}

// The only test here that runs real TorchScript models, from the voice file and text to the bytes
// on disk.
TEST(Supertonic3EngineTest, TextBecomesAWavFileThroughTheWholeChainOfATinySet) {
  const std::filesystem::path base = tinyTorchScriptSet();
  // The folder already holds what the default estimator needs, so creation works from the files in
  // place.
  const auto manager = Supertonic3Manager::downloadAndCreate(base, ComputeUnits::cpuOnly);
  const Supertonic3VoiceStyle voice =
      Supertonic3ResourceDownloader::loadVoiceStyle(defaultSupertonic3Voice, base);
  const std::string text =
      "The quick brown fox jumps over the lazy dog near the river bank today. "
      "Then it rests, and the evening comes.";
  const auto result = manager->synthesize(text, "en", voice);
  // The manager's own split is reused, so the expected length is added up chunk by chunk as in
  // synthesize.
  const auto chunks = Supertonic3Manager::chunksFor(text, "en");
  ASSERT_EQ(chunks.size(), 2U);
  std::size_t expected = 0;
  for (const std::string& chunk : chunks) {
    // At the default speed of 1.05 a text position is worth 0.02 x 44100 / 1.05, about 840
    // samples. Each chunk is rounded down by itself, so the sum can't be taken from the whole text
    // at once. The lower limit is 0.05 seconds.
    const float seconds = std::max(
        0.02F * static_cast<float>(Supertonic3UnicodeProcessor::processedLength(chunk, "en")) / 1.05F, 0.05F);
    expected += static_cast<std::size_t>(seconds * 44100.0F);
  }
  // Two chunks have one join, and the default silence of 0.05 s is 2205 samples.
  EXPECT_EQ(result.samples.size(), expected + 2205U);
  EXPECT_FLOAT_EQ(result.duration, static_cast<float>(result.samples.size()) / 44100.0F);
  // A wave of nothing but zeros would pass the length checks, so this asks for some sound.
  EXPECT_TRUE(std::any_of(result.samples.begin(), result.samples.end(), [](float s) { return s != 0.0F; }));

  TemporaryDirectory out;
  const std::vector<std::uint8_t> wav = AudioWAV::data(result.samples, 44100.0, false);
  writeFile(out / "speech.wav", std::string(wav.begin(), wav.end()));
  // 44 bytes of WAV header and two bytes for each 16-bit mono sample.
  EXPECT_EQ(std::filesystem::file_size(out / "speech.wav"), 44U + 2U * result.samples.size());
}

}  // namespace
}  // namespace rivulet
