// Loading the Paraformer set from its folder, and one transcription of a WAV file end to
// end on a tiny TorchScript set: 60 ms frames of coded samples, an encoder that passes the
// codes on, a weight of 1 for every coded frame and a decoder that names each token's code.
#include <gtest/gtest.h>

#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/asr/paraformer/ParaformerManager.hpp"
#include "Rivulet/asr/paraformer/ParaformerModels.hpp"
#include "tests/Rivulet/support/CodedSpeech.hpp"
#include "tests/Rivulet/support/HubTestEnvironment.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/ScopedEnvironment.hpp"
#include "tests/support/ml/TinyModelWriting.hpp"

namespace rivulet {
namespace {

using namespace testing_support::tiny_models;
// 60 ms at 16 kHz, the span of audio that carries one code.
constexpr std::int64_t kFrameSamples = 960;

// Copies the first feature of each frame into the first of 512 channels and leaves the others at
// zero, so the code survives as the encoding. The time axis is open (-1), so the model takes
// whatever frame count the manager pads to.
void writeEncoder(const std::filesystem::path& path) {
  writeTorchScriptModel(
      path, {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    speech = inputs["speech"]
    out = torch.zeros([1, speech.size(1), 512])
    out[:, :, 0] = speech[:, :, 0]
    return {"enc_out": out}
)",
             .description = {.inputs = {{"speech", f32, {1, -1, 560}}, {"speech_lengths", i32, {1}}},
                             .outputs = {{"enc_out", f32, {1, -1, 512}}}}});
}

// `.float()` turns the comparison's booleans into the f32 weights that the description declares;
// padding frames hold code 0 and get weight 0.
void writeCifAlphas(const std::filesystem::path& path) {
  writeTorchScriptModel(path, {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    return {"alphas": (inputs["enc_out"][:, :, 0] > 0.5).float()}
)",
                               .description = {.inputs = {{"enc_out", f32, {1, -1, 512}}},
                                               .outputs = {{"alphas", f32, {1, -1}}}}});
}

// Scores an id by its negated squared distance from the code: for code 3, id 3 gets 0 and ids 2
// and 4 get -1, so the nearest id wins even if the embedding is slightly off. Codes of shape [1,
// 128, 1] spread against ids of shape [1, 1, 16] to give [1, 128, 16]. `enc`, `elen` and `tn` are
// declared but do not affect the result.
void writeDecoder(const std::filesystem::path& path) {
  writeTorchScriptModel(path, {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    codes = inputs["ac"][:, :, 0].unsqueeze(2)
    ids = torch.arange(16).float().reshape([1, 1, 16])
    return {"logits": -(ids - codes) ** 2}
)",
                               .description = {.inputs = {{"enc", f32, {1, 512, 512}},
                                                          {"elen", i32, {1}},
                                                          {"ac", f32, {1, 128, 512}},
                                                          {"tn", i32, {1}}},
                                               .outputs = {{"logits", f32, {1, 128, 16}}}}});
}

// The whole set, in both precisions' names, written once for the suite.
class ParaformerModelsTest : public ::testing::Test {
 protected:
  // The folder is shared by the whole suite, so tests that change a set work on a copy from
  // `copySet`.
  static void SetUpTestSuite() {
    folder_ = new TemporaryDirectory();
    const auto& folder = folder_->path();
    testing::writeCodedPreprocessor(folder, "ParaformerPreprocessor", kFrameSamples);
    // Names without a suffix are the ones fp16 loads; the encoder and decoder of int8 carry
    // `_int8`.
    writeEncoder(folder / "ParaformerEncoder.mlmodelc");
    writeCifAlphas(folder / "ParaformerCifAlphas.mlmodelc");
    writeDecoder(folder / "ParaformerDecoder.mlmodelc");
    writeFile(folder / "vocab.json",
              R"(["<blank>", "<s>", "</s>", "\u4f60", "\u597d", "wo@@", "rld", "\u2581ok"])");
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  static const std::filesystem::path& folder() { return folder_->path(); }

  // A copy of the set without the file `left`.
  static void copySet(const std::filesystem::path& to, const std::string& left = {}) {
    // Goes over the top-level entries alone; a compiled model is a folder, which is why the copy
    // itself is recursive. `to` has to exist already.
    for (const auto& entry : std::filesystem::directory_iterator(folder())) {
      if (entry.path().filename() == left) continue;
      std::filesystem::copy(entry.path(), to / entry.path().filename(),
                            std::filesystem::copy_options::recursive);
    }
  }

 private:
  static inline TemporaryDirectory* folder_ = nullptr;
};

TEST_F(ParaformerModelsTest, TranscribesAWavFileEndToEnd) {
  testing_support::LogCapture logs;
  const ParaformerManager manager(ParaformerModels::load(folder(), ParaformerPrecision::fp16));
  EXPECT_EQ(logs.messages("ParaformerModels"),
            std::vector<std::string>{"Loaded Paraformer (encoder/decoder: fp16, vocab: 8)"});

  TemporaryDirectory audio;
  // 14 codes of 960 samples make 13440 samples, or 0.84 s, the limit checked for the end times
  // below.
  testing::writeWav(audio / "speech.wav",
                    testing::codedSpeech({0, 0, 3, 0, 4, 0, 0, 5, 6, 0, 0, 7, 0, 0}, kFrameSamples));
  EXPECT_EQ(manager.transcribe(audio / "speech.wav"), "\u4f60\u597dwo@@rld ok");

  // Five tokens give four segments: "wo@@" and "rld" share one here, while the plain text above
  // keeps the mark.
  const auto segments = manager.transcribeWithTimestamps(audio / "speech.wav");
  std::vector<std::string> words;
  for (const auto& segment : segments) words.push_back(segment.text);
  EXPECT_EQ(words, (std::vector<std::string>{"\u4f60", "\u597d", "world", "ok"}));
  // The words follow one another inside the 0.84 s of audio.
  ASSERT_EQ(segments.size(), 4u);
  // The first code is in frame 2, which begins at 0.12 s; the bound of 0.06 s leaves one frame of
  // slack.
  EXPECT_GT(segments[0].startTime, 0.06) << "the first word starts after the leading silence";
  for (std::size_t i = 0; i < segments.size(); ++i) {
    EXPECT_LT(segments[i].startTime, segments[i].endTime) << words[i];
    // 1e-9 absorbs floating-point rounding for a word that ends exactly with the audio.
    EXPECT_LE(segments[i].endTime, 0.84 + 1e-9) << words[i];
    if (i > 0) {
      EXPECT_GE(segments[i].startTime, segments[i - 1].endTime) << words[i];
    }
  }
}

TEST_F(ParaformerModelsTest, PackagesAreCompiledAndMissingModelsNamed) {
  TemporaryDirectory packaged;
  // The same model comes back under the `.mlpackage` name, so the load has to find the package in
  // place of the compiled folder.
  copySet(packaged.path(), "ParaformerCifAlphas.mlmodelc");
  std::filesystem::copy(folder() / "ParaformerCifAlphas.mlmodelc", packaged / "ParaformerCifAlphas.mlpackage",
                        std::filesystem::copy_options::recursive);
  const ParaformerManager manager(ParaformerModels::load(packaged.path(), ParaformerPrecision::fp16));
  EXPECT_EQ(manager.transcribe(testing::codedSpeech({0, 3, 0}, kFrameSamples)), "\u4f60");
  // Loading from a package works, yet the set does not count as present: `modelsExist` is false
  // even after the load.
  EXPECT_FALSE(ParaformerModels::modelsExist(packaged.path(), ParaformerPrecision::fp16));

  std::filesystem::remove_all(packaged / "ParaformerCifAlphas.mlpackage");
  try {
    ParaformerModels::load(packaged.path(), ParaformerPrecision::fp16);
    ADD_FAILURE() << "loaded without its weights model";
  } catch (const ASRError& error) {
    // The message names the model without an extension, since neither the compiled form nor the
    // package was found.
    EXPECT_EQ(error.errorDescription(),
              "ASR processing failed: Paraformer model not found: ParaformerCifAlphas");
  }
  EXPECT_THROW(ParaformerModels::load(folder(), ParaformerPrecision::int8), ASRError)
      << "no int8 models here";
}

TEST_F(ParaformerModelsTest, VocabularyIsAnArrayOrAnObjectOfPieces) {
  // `nullopt` marks JSON that must fail. In an object the key is the id, and a key that is no
  // number is skipped, whereas a piece that is no string rejects the whole file.
  const struct {
    const char* json;
    std::optional<Vocabulary> vocabulary;
  } cases[] = {
      {R"(["a", "b", "c", "d"])", Vocabulary{{0, "a"}, {1, "b"}, {2, "c"}, {3, "d"}}},
      {R"({"3": "c", "x": "skipped"})", Vocabulary{{3, "c"}}},
      {R"({"3": 4})", std::nullopt},
      {R"(["a", 1])", std::nullopt},
      {R"(42)", std::nullopt},
      {R"(["a")", std::nullopt},
  };
  for (const auto& c : cases) {
    TemporaryDirectory set;
    copySet(set.path(), "vocab.json");
    writeFile(set / "vocab.json", c.json);
    try {
      const auto models = ParaformerModels::load(set.path(), ParaformerPrecision::fp16);
      // Guards the dereference below and fails the test if a bad row loads.
      ASSERT_TRUE(c.vocabulary) << c.json;
      EXPECT_EQ(models.vocabulary, *c.vocabulary) << c.json;
    } catch (const ASRError& error) {
      EXPECT_FALSE(c.vocabulary) << c.json;
      EXPECT_EQ(error.message(), "Failed to parse vocab.json (expected array or dict)") << c.json;
    }
  }
}

TEST_F(ParaformerModelsTest, DownloadOfACompleteSetFetchesNothing) {
  TemporaryDirectory data;
  testing_support::ScopedEnvironment environment;
  // Has to come before the first `modelFolder()` call, because the folder is derived from this
  // variable; otherwise the set would be copied outside the test's own directory.
  environment.set("XDG_DATA_HOME", data.path().string());
  std::filesystem::create_directories(ParaformerModels::modelFolder());
  copySet(ParaformerModels::modelFolder());
  EXPECT_TRUE(ParaformerModels::modelsExist(ParaformerModels::modelFolder(), ParaformerPrecision::fp16));
  testing_support::LogCapture logs;
  EXPECT_EQ(ParaformerModels::download(ParaformerPrecision::fp16, false), ParaformerModels::modelFolder());
  EXPECT_EQ(logs.messages("ParaformerModels"),
            std::vector<std::string>{"Paraformer models already present at: " +
                                     ParaformerModels::modelFolder().string()});
  EXPECT_EQ(ParaformerModels::modelFolder(), data / "Rivulet" / "Models" / "paraformer-large-zh");
}

TEST_F(ParaformerModelsTest, ManagerDownloadsItsSetFromTheHubAndTranscribes) {
  testing::HubTestEnvironment env;
  const std::string remote = "RivuletLabs/paraformer-large-zh-coreml";
  // The repository holds both precisions; the tiny int8 models are the fp16 ones renamed.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder())) {
    if (!entry.is_regular_file()) continue;
    const std::string path = std::filesystem::relative(entry.path(), folder()).generic_string();
    const std::string bytes = testing_support::readFile(entry.path());
    env.hub.addFile(remote, path, bytes);
    // Replaces the model's name and keeps the rest: `ParaformerEncoder.mlmodelc/x` is also served
    // as `ParaformerEncoder_int8.mlmodelc/x`. The other files serve both precisions.
    for (const std::string model : {"ParaformerEncoder", "ParaformerDecoder"})
      if (path.starts_with(model + ".mlmodelc/"))
        env.hub.addFile(remote, model + "_int8" + path.substr(model.size()), bytes);
  }
  const ParaformerManager manager = ParaformerManager::load(ParaformerPrecision::fp16);
  // Asked for fp16, the download still brings the int8 models too.
  EXPECT_TRUE(ParaformerModels::modelsExist(ParaformerModels::modelFolder(), ParaformerPrecision::int8));
  EXPECT_EQ(manager.transcribe(testing::codedSpeech({0, 4, 0, 3, 0}, kFrameSamples)), "\u597d\u4f60");

  // Forced, the folder is fetched again; otherwise the complete set is left alone.
  env.hub.clearRequests();
  ParaformerModels::download(ParaformerPrecision::fp16, false);
  EXPECT_TRUE(env.hub.requests().empty());
  // Starts after the unforced call, whose "already present" message would otherwise be in the
  // list.
  testing_support::LogCapture logs;
  ParaformerModels::download(ParaformerPrecision::fp16, true);
  EXPECT_EQ(env.hub.fileRequests(remote, "vocab.json").size(), 1u);
  EXPECT_EQ(logs.messages("ParaformerModels"),
            (std::vector<std::string>{"Downloading Paraformer models from HuggingFace...",
                                      "Successfully downloaded Paraformer models"}));
  EXPECT_TRUE(ParaformerModels::modelsExist(ParaformerModels::modelFolder(), ParaformerPrecision::fp16));
}

}  // namespace
}  // namespace rivulet
