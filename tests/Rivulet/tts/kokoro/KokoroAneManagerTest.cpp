/*
 * Runs the Kokoro chain from text to WAV on tiny TorchScript stages whose output can be worked out
 * by hand, and checks its parts one by one: the model store, downloader, duration rounding, voice
 * packs, English phonemizer and vocabulary. The stages are built once in a scratch folder; each
 * variant folder links to them and adds its own vocabulary and voice. The resource hooks point the
 * store at these folders instead of the download code. Sample counts follow from tokens, two
 * frames per token at speed 1, and 600 samples per frame.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include "Rivulet/hub/ModelHub.hpp"
#include "Rivulet/tts/common/StyleTTS2Error.hpp"
#include "Rivulet/tts/kokoro/KokoroAneError.hpp"
#include "Rivulet/tts/kokoro/KokoroAneManager.hpp"
#include "Rivulet/tts/kokoro/KokoroAneResourceDownloader.hpp"
#include "Rivulet/tts/kokoro/KokoroAneSynthesizer.hpp"
#include "Rivulet/tts/kokoro/KokoroAneVoicePack.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/ml/TorchScriptModelBuilder.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;
using platform::MultiArrayDataType;
using F = platform::FeatureDescription;

// Must equal the factor 600 in the vocoder script below, or the expected sizes no longer fit.
constexpr int samplesPerFrame = 600;

// Every folder the tests write, removed when the test binary ends.
const fs::path& scratch() {
  // The process id keeps test binaries that run at the same time out of each other's folders.
  // Removal uses the error_code form, because an exception leaving a destructor would end the
  // process.
  struct Root {
    fs::path path = fs::temp_directory_path() / ("kokoro-tests-" + std::to_string(::getpid()));
    ~Root() {
      std::error_code error;
      fs::remove_all(path, error);
    }
  };
  static const Root root;
  return root.path;
}

// Creates missing parent folders first. The stream is a temporary and closes with the statement,
// so a reader on the next line sees all the bytes.
void writeFile(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

// A tiny seven-stage set: every token lasts two frames, every frame becomes 600 samples.
// Built once for the whole run.
const fs::path& tinyModelFolder() {
  // The static initializer runs on the first call only. Later folders link to this one, so tests
  // must not change files inside it.
  static const fs::path folder = [] {
    const fs::path root = scratch() / "tiny";
    using testing_support::writeTorchScriptModel;
    const auto f16 = MultiArrayDataType::float16;
    const auto f32 = MultiArrayDataType::float32;
    const auto i32 = MultiArrayDataType::int32;
    // Only the token count matters here: the zeros carry the length on to the next stage.
    writeTorchScriptModel(
        root / "KokoroAlbert.mlmodelc",
        {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    ids = inputs["input_ids"]
    return {"bert_dur": torch.zeros(1, ids.shape[1], 4)}
)",
         .description = {.inputs = {F{"input_ids", i32, {1, -1}}, F{"attention_mask", i32, {1, -1}}},
                         .outputs = {F{"bert_dur", f32, {1, -1, 4}}}}});
    // Duration is 2 divided by speed for every token, so speed 1 gives two frames and speed 2
    // gives one. This is the only stage that reads the speed.
    writeTorchScriptModel(
        root / "KokoroPostAlbert.mlmodelc",
        {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    t = inputs["input_ids"].shape[1]
    speed = inputs["speed"].float()[0]
    return {"duration": torch.ones(1, t) * 2.0 / speed, "d": torch.zeros(1, t, 4), "t_en": torch.zeros(1, 4, t)}
)",
         .description = {
             .inputs = {F{"bert_dur", f16, {1, -1, 4}}, F{"input_ids", i32, {1, -1}},
                        F{"style_s", f16, {1, 128}}, F{"speed", f16, {1}}, F{"attention_mask", i32, {1, -1}}},
             .outputs = {F{"duration", f32, {1, -1}}, F{"d", f32, {1, -1, 4}}, F{"t_en", f32, {1, 4, -1}}}}});
    // The frame count is the sum of the rounded durations: ten tokens of 2 give 20 frames. From
    // here on lengths are counted in frames, not tokens.
    writeTorchScriptModel(
        root / "KokoroAlignment.mlmodelc",
        {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    frames = int(inputs["pred_dur"].sum().item())
    return {"en": torch.zeros(1, 4, frames), "asr": torch.zeros(1, 4, frames)}
)",
         .description = {
             .inputs = {F{"pred_dur", i32, {1, -1}}, F{"d", f16, {1, -1, 4}}, F{"t_en", f16, {1, 4, -1}}},
             .outputs = {F{"en", f32, {1, 4, -1}}, F{"asr", f32, {1, 4, -1}}}}});
    // Both curves have two values per frame, so 20 frames give 40.
    writeTorchScriptModel(root / "KokoroProsody.mlmodelc",
                          {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    frames = inputs["en"].shape[2]
    return {"F0": torch.ones(1, frames * 2), "N": torch.ones(1, frames * 2)}
)",
                           .description = {.inputs = {F{"en", f16, {1, 4, -1}}, F{"style_s", f16, {1, 128}}},
                                           .outputs = {F{"F0", f32, {1, -1}}, F{"N", f32, {1, -1}}}}});
    // Takes its length from the curve, so the noise sources also have two values per frame.
    writeTorchScriptModel(
        root / "KokoroNoise_v2.mlmodelc",
        {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    n = inputs["F0_curve"].shape[1]
    return {"x_source_0": torch.zeros(1, 1, n), "x_source_1": torch.zeros(1, 1, n)}
)",
         .description = {.inputs = {F{"F0_curve", f32, {1, -1}}, F{"style_timbre", f32, {1, 128}}},
                         .outputs = {F{"x_source_0", f32, {1, 1, -1}}, F{"x_source_1", f32, {1, 1, -1}}}}});
    // Turns frames into samples and scales them by the first timbre value. That is the one place
    // where the voice reaches the audio, so a wrong voice row or offset shows in the samples.
    writeTorchScriptModel(
        root / "KokoroVocoder.mlmodelc",
        {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    frames = inputs["asr"].shape[2]
    return {"x_pre": torch.ones(1, frames * 600) * inputs["style_timbre"].float()[0, 0]}
)",
         .description = {.inputs = {F{"asr", f16, {1, 4, -1}}, F{"F0_curve", f16, {1, -1}},
                                    F{"N_pred", f16, {1, -1}}, F{"x_source_0", f16, {1, 1, -1}},
                                    F{"x_source_1", f16, {1, 1, -1}}, F{"style_timbre", f16, {1, 128}}},
                         .outputs = {F{"x_pre", f32, {1, -1}}}}});
    // Halves the signal, which shows that the last stage ran: 0.5 from the voice becomes 0.25.
    writeTorchScriptModel(
        root / "KokoroTail_v2.mlmodelc",
        {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    return {"audio": inputs["x_pre"] * 0.5}
)",
         .description = {.inputs = {F{"x_pre", f32, {1, -1}}}, .outputs = {F{"audio", f32, {1, -1}}}}});
    return root;
  }();
  return folder;
}

// A voice whose timbre starts with 0.5 in every row, so the tiny vocoder's samples are 0.25.
std::string voicePackBytes() {
  // The layout is 510 rows of 256 floats, 522240 bytes in all. Index row * 256 is the first value
  // of a row, where the timbre half begins.
  std::vector<float> storage(510 * 256, 0.0f);
  for (int row = 0; row < 510; ++row) storage[row * 256] = 0.5f;
  // Raw floats in the byte order of the host, without a header.
  return std::string(reinterpret_cast<const char*>(storage.data()), storage.size() * sizeof(float));
}

// A variant folder over the tiny stages, with a vocabulary and the default voice.
fs::path variantFolder(const std::string& name, const std::string& voiceFile) {
  const fs::path folder = scratch() / name;
  fs::create_directories(folder);
  // Links the stages instead of copying them. The existence check lets two tests ask for the same
  // folder name.
  for (const auto& entry : fs::directory_iterator(tinyModelFolder()))
    if (!fs::exists(folder / entry.path().filename()))
      fs::create_directory_symlink(entry.path(), folder / entry.path().filename());
  // Ids start at 1 because 0 frames the sequence. The digits 2 and 3 are listed because tone
  // numbers are part of the Mandarin phoneme string.
  writeFile(
      folder / "vocab.json",
      R"({"h": 1, "ə": 2, "l": 3, "o": 4, " ": 5, ",": 6, "ㄋ": 7, "ㄧ": 8, "ㄏ": 9, "ㄠ": 10, "2": 11, "3": 12})");
  writeFile(folder / voiceFile, voicePackBytes());
  return folder;
}

// Starts from the downloader's own hooks and replaces the five that locate files; the rest, such
// as loading a model, stays as it is.
KokoroAneModelStore::Resources resourcesFor(const fs::path& folder) {
  KokoroAneModelStore::Resources resources = KokoroAneModelStore::downloaderResources();
  resources.ensureModels = [folder](KokoroAneVariant, const std::optional<fs::path>&) { return folder; };
  resources.ensureVoicePack = [](const std::string& voice, const fs::path& repo, KokoroAneVariant variant) {
    // The voice file has to be where variantFolder wrote it: beside the models for English, under
    // "voices/" for Mandarin and Japanese.
    return repo / ((KokoroAneVariants::useVoicesSubdir(variant) ? "voices/" : "") + voice + ".bin");
  };
  resources.ensureMandarinG2P = [](const fs::path& repo) { return repo / "g2p"; };
  // nullopt means the optional model isn't there, so the Mandarin front end has to work without
  // it.
  resources.ensureMandarinJiebaHmm = [](const fs::path&) { return std::optional<fs::path>(); };
  resources.ensureMandarinG2pw = [](const fs::path&) { return std::optional<fs::path>(); };
  return resources;
}

// Uses memcpy because the offset need not be aligned for a 32-bit read. The value comes out in
// host order, so this relies on a little-endian host, as WAV fields are.
std::uint32_t le32(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  std::uint32_t value = 0;
  std::memcpy(&value, bytes.data() + offset, 4);
  return value;
}

TEST(KokoroAneManagerTest, EnglishTextBecomesA24kHzWavThroughTheWholeChain) {
  const fs::path folder = variantFolder("en", "af_heart.bin");
  const fs::path lexicon = folder / "lexicon";
  writeFile(lexicon / "us_lexicon_cache.json",
            R"({"lower": {"hello": ["h", "ə", "l", "o"]}, "caseSensitive": {}})");
  KokoroAneManager::Options options;
  options.modelStore = std::make_shared<KokoroAneModelStore>(std::nullopt, KokoroAneComputeUnits::cpuOnly(),
                                                             KokoroAneVariant::english, resourcesFor(folder));
  // Declared before the manager, whose fallback holds a reference to it, so it is destroyed later.
  std::vector<std::string> fallbackWords;
  options.englishFallback = [&](const std::string& word) -> std::optional<std::vector<std::string>> {
    fallbackWords.push_back(word);
    return std::vector<std::string>{"l", "o"};
  };
  options.englishLexiconFolder = [lexicon] { return std::optional<fs::path>(lexicon); };
  KokoroAneManager manager(KokoroAneVariant::english, options);

  // Building the manager loads nothing; the first request for phonemes does.
  EXPECT_FALSE(manager.isAvailable());
  EXPECT_EQ(manager.phonemes("Hello, world"), "həlo, lo");
  // "hello" is in the lexicon, so only "world" reaches the fallback, which answers "lo".
  EXPECT_EQ(fallbackWords, std::vector<std::string>{"world"});
  EXPECT_TRUE(manager.isAvailable());

  const KokoroAneSynthesisResult result = manager.synthesizeDetailed("Hello, world");
  // "həlo, lo" encodes to 8 known characters framed by two zeros; two frames each.
  EXPECT_EQ(result.encoderTokens, 10);
  EXPECT_EQ(result.acousticFrames, 20);
  EXPECT_EQ(result.predictedDurations, std::vector<std::int32_t>(10, 2));
  // 20 frames of 600 samples make 12000.
  ASSERT_EQ(result.samples.size(), 20u * samplesPerFrame);
  EXPECT_FLOAT_EQ(result.samples.front(), 0.25f);

  const std::vector<std::uint8_t> wav = manager.synthesize("Hello, world", std::nullopt, 2.0f);
  // 44 header bytes, then 2 bytes for each of 10 * 600 samples.
  ASSERT_EQ(wav.size(), 44u + 2u * 10u * samplesPerFrame);  // speed 2 halves every duration to one frame
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  // Channel count and bit depth are two-byte fields with the low byte first, so reading one byte
  // is enough for these small values.
  EXPECT_EQ(wav[22], 1);             // mono
  EXPECT_EQ(le32(wav, 24), 24000u);  // sample rate
  EXPECT_EQ(wav[34], 16);            // bits per sample

  manager.cleanup();
  EXPECT_FALSE(manager.isAvailable());
}

TEST(KokoroAneManagerTest, MandarinTextGoesThroughTheFrontEndWithSandhiAndTheChain) {
  const fs::path folder = variantFolder("zh", "voices/zf_001.bin");
  // 你 nǐ, 好 hǎo (two readings: a polyphone without a polyphone model keeps the first).
  std::string singles;
  // Writes one record: the scalar in 4 bytes, a byte for the number of readings, then each reading
  // as a length byte and its UTF-8 text. "nǐ" is 3 bytes long, so the first record takes 4 + 1 + 1
  // + 3 = 9 bytes.
  const auto single = [&singles](char32_t scalar, std::vector<std::string> readings) {
    singles.append(reinterpret_cast<const char*>(&scalar), 4);
    singles += static_cast<char>(readings.size());
    for (const std::string& reading : readings) singles += static_cast<char>(reading.size()) + reading;
  };
  single(U'你', {"nǐ"});
  single(U'好', {"hǎo", "hào"});
  writeFile(folder / "g2p" / "pinyin_single.bin", singles);
  // Present but empty, so no phrase matches and each character is looked up by itself.
  writeFile(folder / "g2p" / "pinyin_phrases.bin", "");
  KokoroAneManager::Options options;
  options.modelStore = std::make_shared<KokoroAneModelStore>(
      std::nullopt, KokoroAneComputeUnits::cpuOnly(), KokoroAneVariant::mandarin, resourcesFor(folder));
  KokoroAneManager manager(KokoroAneVariant::mandarin, options);

  // Both characters have the third tone by themselves. Before another third tone the first one
  // changes to the second, hence ㄋㄧ2 and not ㄋㄧ3.
  EXPECT_EQ(manager.phonemes("你好"), "ㄋㄧ2ㄏㄠ3");
  const KokoroAneSynthesisResult result = manager.synthesizeDetailed("你好");
  EXPECT_EQ(result.encoderTokens, 8);  // six known characters and the two framing zeros
  // Eight tokens of two frames make 16 frames.
  EXPECT_EQ(result.samples.size(), 16u * samplesPerFrame);
}

TEST(KokoroAneManagerTest, JapaneseTextIsRefusedAndTooLongPhonemesFailAfterLoading) {
  const fs::path folder = variantFolder("ja", "voices/jf_alpha.bin");
  KokoroAneManager::Options options;
  options.modelStore = std::make_shared<KokoroAneModelStore>(
      std::nullopt, KokoroAneComputeUnits::cpuOnly(), KokoroAneVariant::japanese, resourcesFor(folder));
  KokoroAneManager manager(KokoroAneVariant::japanese, options);
  try {
    manager.synthesize("こんにちは");
    FAIL() << "Japanese text was accepted";
  } catch (const KokoroAneError& error) {
    EXPECT_EQ(std::string(error.what()),
              "KokoroAne input processing failed: Japanese variant has no text G2P frontend; call "
              "synthesizeFromPhonemes(_:voice:speed:) with pre-computed IPA.");
  }
  // The refusal above concerns text only: the same manager still speaks ready phonemes. Two
  // characters and two framing zeros are 4 tokens, so 8 frames.
  EXPECT_EQ(manager.synthesizeFromPhonemes("hə").size(), 44u + 2u * 8u * samplesPerFrame);
  try {
    // One character above the limit.
    manager.synthesizeFromPhonemes(std::string(511, 'h'));
    FAIL() << "511 phoneme characters were accepted";
  } catch (const KokoroAneError& error) {
    EXPECT_EQ(std::string(error.what()), "KokoroAne phoneme sequence has 511 characters (max 510).");
  }
}

// Returns a marker when nothing is thrown, so a missing error shows up as a readable mismatch in
// the comparison.
std::string messageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "(no error)";
}

TEST(KokoroAneModelStoreTest, LoadingIsAllOrNothingButAMissingVoiceKeepsTheModels) {
  const fs::path complete = variantFolder("store", "af_heart.bin");
  const fs::path partial = scratch() / "partial";
  fs::create_directories(partial);
  // Links everything except the last stage and the default voice, so that each of them can be
  // missing in turn.
  for (const auto& entry : fs::directory_iterator(complete))
    if (entry.path().filename() != "KokoroTail_v2.mlmodelc" && entry.path().filename() != "af_heart.bin" &&
        !fs::exists(partial / entry.path().filename()))
      fs::create_symlink(entry.path(), partial / entry.path().filename());

  KokoroAneModelStore withoutTail(std::nullopt, KokoroAneComputeUnits::cpuOnly(), KokoroAneVariant::english,
                                  resourcesFor(partial));
  EXPECT_EQ(messageOf([&] { withoutTail.loadIfNeeded(); }),
            "KokoroAne model 'KokoroTail_v2.mlmodelc' not loaded. Call initialize() first.");
  // The other six stages were there, yet none may count as loaded.
  EXPECT_FALSE(withoutTail.isLoaded());
  EXPECT_THROW(withoutTail.model(KokoroAneStage::albert), KokoroAneError);
  // The failed load must not leave the repository folder set either, so a voice can't be looked
  // up.
  EXPECT_EQ(messageOf([&] { withoutTail.voicePack("af_heart"); }),
            "KokoroAne model 'voice pack (repo not initialized)' not loaded. Call initialize() first.");

  // remove() doesn't complain about a missing path, while creating the link would fail if one were
  // already there.
  fs::remove(partial / "KokoroTail_v2.mlmodelc");
  fs::create_directory_symlink(complete / "KokoroTail_v2.mlmodelc", partial / "KokoroTail_v2.mlmodelc");
  KokoroAneModelStore::Resources counting = resourcesFor(partial);
  int loads = 0;
  // Counts the calls and passes them on to the real loader, so the stages are truly loaded.
  counting.loadModel = [&loads](const fs::path& path, const platform::ModelConfiguration& configuration) {
    ++loads;
    return platform::Model::load(path, configuration);
  };
  KokoroAneModelStore withoutVoice(std::nullopt, KokoroAneComputeUnits::cpuOnly(), KokoroAneVariant::english,
                                   counting);
  EXPECT_THROW(withoutVoice.loadIfNeeded(), KokoroAneError);  // the default voice is missing
  EXPECT_TRUE(withoutVoice.isLoaded());
  // The models are already in place, so the second call returns without asking for the missing
  // voice again.
  EXPECT_NO_THROW(withoutVoice.loadIfNeeded());
  // One load for each stage over both calls: the missing voice must not cause a reload.
  EXPECT_EQ(loads, 7);
  EXPECT_EQ(messageOf([&] { withoutVoice.mandarinG2PPipeline(); }),
            "KokoroAne input processing failed: Mandarin G2P requested on a non-mandarin store");
  withoutVoice.cleanup();
  EXPECT_FALSE(withoutVoice.isLoaded());
  EXPECT_EQ(messageOf([&] { withoutVoice.vocabulary(); }),
            "KokoroAne model 'vocab.json' not loaded. Call initialize() first.");
  // Deletes the links themselves and doesn't follow them, so the shared stages stay.
  fs::remove_all(partial);
}

TEST(KokoroAneModelStoreTest, TheMandarinLexiconReachesThePipelineBeforeAndAfterItIsBuilt) {
  const fs::path folder = variantFolder("zh-lexicon", "voices/zf_001.bin");
  std::string singles;
  const char32_t ni = U'你';
  singles.append(reinterpret_cast<const char*>(&ni), 4);
  // One reading of three bytes, in the record format of pinyin_single.bin.
  singles += std::string("\x01\x03") + "nǐ";
  writeFile(folder / "g2p" / "pinyin_single.bin", singles);
  writeFile(folder / "g2p" / "pinyin_phrases.bin", "");
  KokoroAneModelStore store(std::nullopt, KokoroAneComputeUnits::cpuOnly(), KokoroAneVariant::mandarin,
                            resourcesFor(folder));
  EXPECT_EQ(messageOf([&] { store.mandarinG2PPipeline(); }),
            "KokoroAne model 'Mandarin G2P (repo not initialized)' not loaded. Call initialize() first.");
  // Set before any pipeline exists, so the store has to keep it until loading builds one. The
  // table on disk says third tone, so the 2 below can only come from this lexicon.
  store.setMandarinCustomLexicon(MandarinCustomLexicon::parse("你 ni2\n"));
  store.loadIfNeeded();
  EXPECT_EQ(store.mandarinG2PPipeline().phonemize("你"), "ㄋㄧ2");
  // Now the pipeline is already built, and the new lexicon has to replace the old one inside it.
  store.setMandarinCustomLexicon(MandarinCustomLexicon::parse("你 ni4\n"));
  EXPECT_EQ(store.mandarinG2PPipeline().phonemize("你"), "ㄋㄧ4");
  store.cleanup();
  // Cleanup drops the pipeline but not the custom lexicon, which must apply again after a reload.
  store.loadIfNeeded();
  EXPECT_EQ(store.mandarinG2PPipeline().phonemize("你"), "ㄋㄧ4");
}

// The English front end's files shared with the StyleTTS2 engines: Kokoro announces their
// fetch in its own words, and a fetch that fails is the synthesis download error.
TEST(KokoroAneResourceDownloaderTest, AFailedFetchOfTheSharedG2PFilesIsADownloadError) {
  const fs::path models = scratch() / "no-g2p";
  fs::create_directories(models);
  // Offline mode is a process-wide setting, so it has to be switched back below or later tests
  // would run with it.
  ModelHub::setOfflineMode(true);
  testing_support::LogCapture log;
  try {
    KokoroAneResourceDownloader::ensureG2PAssets(models);
    // Not FAIL, which would return at once and leave offline mode on for the tests that follow.
    ADD_FAILURE() << "nothing to fetch them from";
  } catch (const StyleTTS2Error& error) {
    EXPECT_EQ(error.kind(), StyleTTS2Error::Kind::downloadFailed);
    // rfind with position 0 tests for a prefix; the rest of the message is left open.
    EXPECT_EQ(std::string(error.what()).rfind("StyleTTS2 download failed: kokoro G2P assets: G2P files ", 0),
              0u)
        << error.what();
  }
  ModelHub::setOfflineMode(false);
  const auto lines = log.messages("KokoroAneResourceDownloader");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Downloading shared kokoro G2P assets from HuggingFace..."),
            lines.end());
}

TEST(KokoroAneResourceDownloaderTest, CachedFilesAreUsedWithoutFetching) {
  const fs::path models = scratch() / "cache";
  const fs::path english = models / "kokoro-82m-coreml" / "ANE";
  fs::create_directories(english.parent_path());
  // The link gives the variant folder the place that the downloader expects inside its cache.
  if (!fs::exists(english)) fs::create_directory_symlink(variantFolder("cached", "af_heart.bin"), english);
  EXPECT_EQ(KokoroAneResourceDownloader::ensureModels(KokoroAneVariant::english, models), english);

  const struct {
    const char* given;
    const char* kept;
  } names[] = {{"../af_heart", "af_heart"}, {"zf_001.bin", "zf_001bin"}, {"..", ""}, {"", ""}};
  // Dots and slashes are dropped, which keeps a name from leaving the voice folder. The name must
  // come without its extension, since "zf_001.bin" turns into "zf_001bin".
  for (const auto& [given, kept] : names) {
    SCOPED_TRACE(given);
    EXPECT_EQ(KokoroAneResourceDownloader::sanitizedVoiceName(given), kept);
  }
  // ".." has nothing left after cleaning and is refused before any path is built. The message
  // quotes the name as given.
  EXPECT_EQ(messageOf([&] {
              KokoroAneResourceDownloader::ensureVoicePack("..", english, KokoroAneVariant::english);
            }),
            "KokoroAne download failed: Invalid voice name: ..");
  EXPECT_EQ(KokoroAneResourceDownloader::ensureVoicePack("../af_heart", english, KokoroAneVariant::english),
            english / "af_heart.bin");
  const fs::path mandarin = models / "zh";
  // One byte is no valid voice, but it is enough here: only the file's presence counts, and the
  // size is checked when the pack is loaded.
  writeFile(mandarin / "voices" / "zf_001.bin", "x");
  EXPECT_EQ(KokoroAneResourceDownloader::ensureVoicePack("zf_001", mandarin, KokoroAneVariant::mandarin),
            mandarin / "voices" / "zf_001.bin");
  // Both text files but no compiled model: no polyphone model, and nothing is fetched.
  writeFile(mandarin / "g2pw" / "vocab.txt", "[PAD]\n");
  writeFile(mandarin / "g2pw" / "POLYPHONIC_CHARS.txt", "");
  EXPECT_FALSE(KokoroAneResourceDownloader::ensureMandarinG2pw(mandarin));
  // The English folder is a link, so its target stays.
  fs::remove_all(models);
}

// Exact halves go to the even neighbour, as the publisher's network rounds them.
TEST(KokoroAneSynthesizerTest, DurationsRoundHalfToEvenClampAndRefuseNonFiniteValues) {
  // 0.2 rounds to 0 and is raised to 1, since every token lasts at least one frame. 1.5 and 2.5
  // both become 2, 3.5 becomes 4, 2.51 is past the half and gives 3, and 3000 is cut to 2000.
  EXPECT_EQ(
      KokoroAneSynthesizer::predictedDurations(std::vector<float>{0.2f, 1.5f, 2.5f, 3.5f, 2.51f, 3000.0f}),
      (std::vector<std::int32_t>{1, 2, 2, 4, 3, 2000}));
  EXPECT_EQ(KokoroAneSynthesizer::predictedDurations(std::vector<float>{-4.0f}),
            std::vector<std::int32_t>{1});
  EXPECT_TRUE(KokoroAneSynthesizer::predictedDurations(std::vector<float>{}).empty());
  // A NaN can't be clamped to a meaningful length, so it fails the whole list instead of getting a
  // default.
  EXPECT_THROW(KokoroAneSynthesizer::predictedDurations(std::vector<float>{1.0f, std::nanf("")}),
               KokoroAneError);
}

TEST(KokoroAneVoicePackTest, RowsClampAndFilesOfTheWrongSizeAreRefused) {
  std::vector<float> storage(510 * 256);
  // Each element holds its own index, so the first value of a slice reveals its offset. All 130560
  // indexes are exact in a float.
  for (std::size_t i = 0; i < storage.size(); ++i) storage[i] = static_cast<float>(i);
  const KokoroAneVoicePack pack(storage);
  // The row is the length minus 1, held between 0 and 509: length 5 takes row 4, 0 takes the first
  // row and 2000 the last.
  const struct {
    long long length;
    int row;
  } rows[] = {{0, 0}, {1, 0}, {5, 4}, {510, 509}, {2000, 509}};
  for (const auto& [length, row] : rows) {
    SCOPED_TRACE(length);
    const KokoroAneVoicePack::Style style = pack.slice(length);
    // The timbre is the first half of a row and styleS the second. For row 4 they begin at 1024
    // and 1152.
    EXPECT_EQ(style.styleTimbre.front(), static_cast<float>(row * 256));
    EXPECT_EQ(style.styleS.front(), static_cast<float>(row * 256 + 128));
    EXPECT_EQ(style.styleS.size(), 128u);
  }
  const fs::path folder = scratch() / "packs";
  // A full pack is 522240 bytes. One byte more breaks the float size, while four bytes fewer are
  // whole floats but one too few, so the two checks are told apart.
  const struct {
    std::size_t bytes;
    const char* message;
  } files[] = {
      {522241, "KokoroAne voice pack is invalid: file size 522241 is not a multiple of sizeof(Float)=4"},
      {522236, "KokoroAne voice pack is invalid: expected 130560 fp32 elements, got 130559"}};
  for (const auto& [bytes, message] : files) {
    writeFile(folder / "v.bin", std::string(bytes, '\0'));
    try {
      KokoroAneVoicePack::load(folder / "v.bin");
      FAIL() << bytes;
    } catch (const KokoroAneError& error) {
      EXPECT_EQ(std::string(error.what()), message);
    }
  }
  writeFile(folder / "v.bin", std::string(522240, '\0'));
  EXPECT_NO_THROW(KokoroAneVoicePack::load(folder / "v.bin"));
  fs::remove_all(folder);
}

TEST(KokoroAneEnglishPhonemizerTest, WordsSplitAndResolveInOrder) {
  // An apostrophe inside a word stays, as does the leading one of "'Twas", but quotes around a
  // word and a trailing apostrophe become tokens of their own. The typographic apostrophe is made
  // plain before splitting, so "don’t" stays one word.
  const struct {
    const char* text;
    std::vector<std::string> tokens;
  } splits[] = {{"dogs' bowls", {"dogs", "'", "bowls"}},
                {"'hello'", {"'", "hello", "'"}},
                {"'Twas rock'n'roll", {"'Twas", "rock'n'roll"}},
                {"$5 3-D", {"$", "5", "3-D"}},
                {"don\u2019t", {"don't"}}};
  for (const auto& [text, tokens] : splits) {
    SCOPED_TRACE(text);
    EXPECT_EQ(KokoroAneEnglishPhonemizer::splitWords(KokoroAneEnglishPhonemizer::normalizeApostrophes(text)),
              tokens);
  }
  KokoroAneEnglishPhonemizer phonemizer;
  phonemizer.caseSensitiveWordToPhonemes = {{"A", {"e"}}, {"I", {"a", "i"}}};
  phonemizer.wordToPhonemes = {{"well", {"w", "e", "l"}}, {"the", {"ð", "ə"}}};
  // "the" is in both tables with different phonemes, which shows that the custom entry comes
  // first. Custom values are finished strings, not token lists.
  phonemizer.customLexicon = {{"the", "ðiː"}};
  phonemizer.allowedPunctuation = {",", "."};
  int fallbackCalls = 0;
  const auto fallback = [&](const std::string& key) -> std::optional<std::vector<std::string>> {
    // Answers for "known" alone, so any other key passed here counts as unresolved.
    ++fallbackCalls;
    if (key == "known") return std::vector<std::string>{"n", "o", "n"};
    return std::nullopt;
  };
  // The custom lexicon wins, the override spells AI, a compound resolves by its parts, and
  // punctuation sticks to the word before it.
  EXPECT_EQ(phonemizer.phonemize("the well-known AI.", fallback), "ðiː wel non e ai.");
  // The single call is for "known": "well" came from the lexicon, and the whole compound was never
  // offered to the fallback.
  EXPECT_EQ(fallbackCalls, 1);
  // Blank text is an error here, as is text in which no word resolves.
  EXPECT_THROW(phonemizer.phonemize("  \n", fallback), KokoroAneError);
  EXPECT_THROW(phonemizer.phonemize("zzz", fallback), KokoroAneError);
}

TEST(KokoroAneVocabTest, EncodingFramesKnownCharactersAndLimitsTheLength) {
  const KokoroAneVocab vocab({{"h", 1}, {"ə", 2}, {"l", 3}, {"o", 4}});
  // Empty input still gets both framing zeros.
  EXPECT_EQ(vocab.encode(""), (std::vector<std::int32_t>{0, 0}));
  // The stress mark has no id and is left out without an error, so the ids of its neighbours
  // become adjacent.
  EXPECT_EQ(vocab.encode("həˈlo"), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 0}));
  // The limit counts characters without the frame: 510 of them plus two zeros give 512 ids.
  EXPECT_EQ(vocab.encode(std::string(510, 'h')).size(), 512u);
  EXPECT_THROW(vocab.encode(std::string(511, 'h')), KokoroAneError);
}

}  // namespace
}  // namespace rivulet
