// LuxTTS from files to samples: the phoneme table, the flow arithmetic, the mel frame
// count, the synthesizer's checks, length and bucket choice, loudness and decoder steps
// (scripted models through the store's loader), the manager's life cycle, and phonemes and
// text spoken in a prompt's voice to a WAV file through a tiny TorchScript set, text too
// long for one call in pieces.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Rivulet/audio/AudioWAV.hpp"
#include "Rivulet/tts/luxtts/LuxTtsError.hpp"
#include "Rivulet/tts/luxtts/LuxTtsLexicon.hpp"
#include "Rivulet/tts/luxtts/LuxTtsManager.hpp"
#include "Rivulet/tts/luxtts/LuxTtsMelExtractor.hpp"
#include "Rivulet/tts/luxtts/LuxTtsModelStore.hpp"
#include "Rivulet/tts/luxtts/LuxTtsSolver.hpp"
#include "Rivulet/tts/luxtts/LuxTtsSynthesizer.hpp"
#include "Rivulet/tts/luxtts/LuxTtsTokenizer.hpp"
#include "platform/core/BundleInfo.hpp"
#include "tests/Rivulet/tts/luxtts/support/LuxTtsLexiconFixture.hpp"
#include "tests/Rivulet/tts/luxtts/support/LuxTtsTinySet.hpp"
#include "tests/Rivulet/tts/luxtts/support/ScriptedLuxTts.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/ThrownKind.hpp"

namespace rivulet {
namespace {

using luxtts_testing::ScriptedLuxTts;
using luxtts_testing::tinyTorchScriptSet;
using platform::ComputeUnits;
using testing_support::TemporaryDirectory;
using testing_support::writeFile;
using Kind = LuxTtsError::Kind;
using Ids = std::vector<std::int64_t>;

Kind kindOf(const std::function<void()>& run, std::string* message = nullptr) {
  return testing_support::thrownKind<LuxTtsError>(run, message);
}

std::vector<float> sine(std::size_t count, float amplitude) {
  std::vector<float> samples(count);
  for (std::size_t i = 0; i < count; ++i)
    samples[i] = amplitude * std::sqrt(2.0F) *
                 std::sin(2.0F * 3.14159265F * 220.0F * static_cast<float>(i) / 24000.0F);
  return samples;
}

TEST(LuxTtsEngineTest, PhonemeTableReadsTabSeparatedLinesWithAPad) {
  const LuxTtsTokenizer tokenizer = LuxTtsTokenizer::parse("_\t0\na\t1\n\nb\t+2\n\u0259\t7\n\t9\n");
  EXPECT_EQ(tokenizer.padId(), 0);
  EXPECT_EQ(tokenizer.vocabSize(), 5U);
  EXPECT_EQ(tokenizer.tokenIds("ab\u0259xbx\u0303"), (Ids{1, 2, 7, 2}));  // x and the tilde are unknown
  EXPECT_EQ(tokenizer.tokenIds(""), Ids{});
  EXPECT_EQ(tokenizer.tokenIds(std::vector<std::string>{"a", "zz", "\u0259"}), (Ids{1, 7}));

  const struct {
    std::string text, message;
  } failures[] = {
      {"_\t0\na 1\n", "LuxTTS tokenizer failure: malformed tokens.txt line: a 1"},
      {"_\t0\na\t\n", "LuxTTS tokenizer failure: malformed tokens.txt line: a\t"},
      {"_\t0\na\t1x\n", "LuxTTS tokenizer failure: malformed tokens.txt line: a\t1x"},
      {"_\t0\r\na\t1\n", "LuxTTS tokenizer failure: malformed tokens.txt line: _\t0\r"},
      {"_\t0\na\t1\na\t2\n", "LuxTTS tokenizer failure: duplicate token: a"},
      {"a\t1\nb\t2\n", "LuxTTS tokenizer failure: tokens.txt has no pad token '_'"},
  };
  for (const auto& c : failures) {
    std::string message;
    EXPECT_EQ(kindOf([&] { LuxTtsTokenizer::parse(c.text); }, &message), Kind::tokenizerFailed);
    EXPECT_EQ(message, c.message);
  }
  EXPECT_EQ(kindOf([] { LuxTtsTokenizer(std::filesystem::path("/nonexistent/tokens.txt")); }),
            Kind::tokenizerFailed);
}

TEST(LuxTtsEngineTest, FlowArithmetic) {
  const std::vector<double> grid = LuxTtsSolver::timeSteps(4, 0.5);
  const std::vector<double> expected = {0, 1.0 / 7, 1.0 / 3, 0.6, 1};
  ASSERT_EQ(grid.size(), expected.size());
  for (std::size_t i = 0; i < grid.size(); ++i) EXPECT_NEAR(grid[i], expected[i], 1e-12);

  EXPECT_EQ(LuxTtsSolver::tokensIndex(3, 10), (Ids{0, 0, 0, 1, 1, 1, 2, 2, 2, 3}));
  std::string message;
  EXPECT_EQ(kindOf([] { LuxTtsSolver::tokensIndex(60, 15); }, &message), Kind::degenerateDuration);
  EXPECT_EQ(message.rfind("LuxTTS duration estimate is degenerate: features length 15 < token count 60", 0),
            0U);

  const struct {
    std::int64_t promptFrames, promptTokens, textTokens;
    float speed;
    std::int64_t generated;
  } estimates[] = {// ceil(10 frames a token x 70 tokens / 1.3) = 539, of which the prompt's 400.
                   {400, 40, 30, 1.0F, 139},
                   {400, 40, 100, 1.0F, 677},
                   // Twice the speed leaves nothing after the prompt; so does a short text.
                   {400, 40, 30, 2.0F, 0},
                   {5, 20, 4, 1.0F, 0},
                   {5, 20, 40, 1.0F, 7},
                   {94, 10, 10, 1.0F, 51},
                   {400, 40, 30, 1e-30F, -1}};
  for (const auto& c : estimates)
    EXPECT_EQ(LuxTtsSolver::generatedFrames(c.promptFrames, c.promptTokens, c.textTokens, c.speed),
              c.generated);
  EXPECT_EQ(LuxTtsSolver::featuresLength(400, 40, 30, 1.0F), 539);

  const auto update = LuxTtsSolver::anchorEulerUpdate({1.0, 2.0}, {0.5, -1.0}, 0.25, 0.5, false);
  EXPECT_NEAR(update[0], 0.5 * (1.0 - 0.25 * 0.5) + 0.5 * (1.0 + 0.75 * 0.5), 1e-12);
  EXPECT_EQ(LuxTtsSolver::anchorEulerUpdate({1.0}, {0.5}, 0.25, 1.0, true), (std::vector<double>{1.375}));

  EXPECT_EQ(LuxTtsSolver::normalNoise(0, 64), LuxTtsSolver::normalNoise(0xDEADBEEFCAFEBABEULL, 64));
  EXPECT_EQ(LuxTtsSolver::normalNoise(7, 64), LuxTtsSolver::normalNoise(7, 64));
  EXPECT_NE(LuxTtsSolver::normalNoise(7, 64), LuxTtsSolver::normalNoise(8, 64));
  double sum = 0, squares = 0;
  for (float v : LuxTtsSolver::normalNoise(42, 20000)) {
    sum += v;
    squares += static_cast<double>(v) * v;
  }
  EXPECT_NEAR(sum / 20000, 0.0, 0.05);
  EXPECT_NEAR(squares / 20000, 1.0, 0.05);
}

TEST(LuxTtsEngineTest, MelFramesAreCentredEvery256Samples) {
  const struct {
    std::int64_t samples, frames;
  } counts[] = {{127, 0}, {128, 1}, {383, 1}, {384, 2}, {120000, 469}};
  for (const auto& c : counts) EXPECT_EQ(LuxTtsMelExtractor::frameCount(c.samples), c.frames) << c.samples;
  const LuxTtsMelExtractor extractor;
  EXPECT_TRUE(extractor.extract(std::vector<float>(127, 0.1F)).empty());
  const auto one = extractor.extract(std::vector<float>(128, 0.1F));
  ASSERT_EQ(one.size(), 1U);
  EXPECT_EQ(one[0].size(), 100U);
  // Silence sits on the floor; a tone lifts the bands around it.
  const auto silent = extractor.extract(std::vector<float>(1024, 0.0F));
  EXPECT_FLOAT_EQ(silent[2][50], std::log(1e-7F));
  const auto tone = extractor.extract(sine(4096, 0.3F));
  const auto loudest = std::max_element(tone[8].begin(), tone[8].end()) - tone[8].begin();
  EXPECT_GT(loudest, 5);
  EXPECT_LT(loudest, 20);  // 220 Hz is a low band
}

TEST(LuxTtsEngineTest, StoreLoadsTheVariantAndItsVocodersOnDemand) {
  ScriptedLuxTts set;
  const auto store = set.store();
  EXPECT_EQ(kindOf([&] { store->textEncoder(); }), Kind::notInitialized);
  EXPECT_EQ(kindOf([&] { store->vocoder(282); }), Kind::notInitialized);
  store->loadIfNeeded();
  EXPECT_EQ(set.loads, (std::vector<std::string>{"gpu/TextEncoder.mlmodelc", "gpu/FmDecoder.mlmodelc"}));
  EXPECT_EQ(set.units["gpu/TextEncoder.mlmodelc"], ComputeUnits::cpuAndGPU);
  store->vocoder(282);
  store->vocoder(282);
  store->vocoder(400);
  EXPECT_EQ(set.loads.size(), 4U);
  EXPECT_EQ(set.loads.back(), "vocoder/Vocoder555.mlmodelc");
  EXPECT_EQ(store->tokenizer().padId(), 0);
  store->unload();
  EXPECT_EQ(kindOf([&] { store->fmDecoder(); }), Kind::notInitialized);
  store->vocoder(282);  // the folder is still known
  EXPECT_EQ(set.loads.size(), 5U);

  std::filesystem::remove_all(set.cacheBase / "luxtts" / "vocoder" / "Vocoder555.mlmodelc");
  std::string message;
  EXPECT_EQ(kindOf([&] { store->vocoder(555); }, &message), Kind::modelFileNotFound);
  EXPECT_EQ(message, "LuxTTS model file not found: vocoder/Vocoder555.mlmodelc");
}

TEST(LuxTtsEngineTest, SynthesizerSizesTheSpeechFromThePromptAndRefusesWhatDoesNotFit) {
  ScriptedLuxTts set;
  const auto store = set.store();
  store->loadIfNeeded();
  const LuxTtsSynthesizer synthesizer(store);
  const Ids ten(10, 1);
  // One second of prompt: 94 frames for 10 ids. The 20 ids of prompt and text at the
  // publisher's 1.3 times the speed take ceil(188 / 1.3) = 145 frames, 51 after the prompt.
  auto result = synthesizer.synthesize(ten, ten, sine(24000, 0.3F), 1.0F, 42);
  EXPECT_EQ(result.promptFrames, 94);
  EXPECT_EQ(result.generatedFrames, 51);
  EXPECT_EQ(result.featuresLength, 145);
  EXPECT_EQ(result.samples.size(), 50U * 512U);
  EXPECT_DOUBLE_EQ(result.duration(), 50.0 * 512.0 / 48000.0);
  EXPECT_EQ(set.vocoderMel.shape(), (std::vector<std::int64_t>{1, 100, 282}));
  EXPECT_FLOAT_EQ(static_cast<float>(set.vocoderMel.value({0, 0, 281})), std::log(1e-7F));
  ASSERT_EQ(set.times.size(), 4U);
  EXPECT_NEAR(set.times[1], 1.0 / 7, 1e-6);
  EXPECT_EQ(set.guidance, 3.0);
  EXPECT_EQ(set.frameMask.value(144), 0.0);
  EXPECT_EQ(set.frameMask.value(145), 1.0);
  // The state was never moved, so the vocoder hears the seeded noise of the new frames x 10.
  const std::vector<float> noise = LuxTtsSolver::normalNoise(42, 145 * 100);
  EXPECT_FLOAT_EQ(static_cast<float>(set.vocoderMel.value({0, 3, 5})), noise[(94 + 5) * 100 + 3] * 10.0F);
  EXPECT_FLOAT_EQ(result.samples[0], 0.4F);  // a loud prompt leaves the output as it is

  // Five times the text: ceil(9.4 x 60 / 1.3) - 94 = 340 frames, bucket 555. A quiet prompt
  // (RMS 0.05) is raised, and the output lowered.
  result = synthesizer.synthesize(ten, Ids(50, 2), sine(24000, 0.05F), 1.0F, 42);
  EXPECT_EQ(result.generatedFrames, 340);
  EXPECT_EQ(set.vocoderMel.shape()[2], 555);
  EXPECT_NEAR(result.samples[0], 0.2F, 1e-3);

  const struct {
    Ids prompt, text;
    std::vector<float> audio;
    float speed;
    Kind kind;
    std::string message;
  } failures[] = {
      {{},
       ten,
       sine(24000, 0.3F),
       1.0F,
       Kind::tokenizerFailed,
       "LuxTTS tokenizer failure: prompt produced no tokens"},
      {ten,
       {},
       sine(24000, 0.3F),
       1.0F,
       Kind::tokenizerFailed,
       "LuxTTS tokenizer failure: text produced no tokens"},
      {ten, ten, {}, 1.0F, Kind::invalidPromptAudio, "LuxTTS prompt audio invalid: no samples"},
      {ten, ten, sine(24000, 0.3F), 0.0F, Kind::invalidPromptAudio,
       "LuxTTS prompt audio invalid: speed must be > 0 (got 0.0)"},
      {ten, ten, sine(24000, 0.3F), NAN, Kind::invalidPromptAudio,
       "LuxTTS prompt audio invalid: speed must be > 0 (got nan)"},
      {ten, ten, std::vector<float>(24000, 0.0F), 1.0F, Kind::invalidPromptAudio,
       "LuxTTS prompt audio invalid: prompt audio is silent"},
      {ten, ten, sine(127, 0.3F), 1.0F, Kind::invalidPromptAudio,
       "LuxTTS prompt audio invalid: prompt too short for one mel frame"},
      {Ids(200, 1), Ids(56, 1), sine(24000, 0.3F), 1.0F, Kind::inputTooLong,
       "LuxTTS input exceeds the fixed model shape bucket: prompt + text tokens 256 + pad slot > 256"},
      // ceil(0.94 x 101 / 1.3) = 74 frames: the prompt's 94 leave nothing.
      {Ids(100, 1), Ids(1, 1), sine(24000, 0.3F), 1.0F, Kind::tokenizerFailed,
       "LuxTTS tokenizer failure: estimated only 0 generated frames \u2014 text too short"},
      {ten, Ids(80, 1), sine(24000, 0.3F), 1.0F, Kind::inputTooLong,
       "LuxTTS input exceeds the fixed model shape bucket: generated frames 557 exceed the largest vocoder "
       "bucket "
       "(555)"},
      {ten, ten, sine(24000, 0.3F), 1e-30F, Kind::inputTooLong,
       "LuxTTS input exceeds the fixed model shape bucket: features length beyond counting > 1024 frames "
       "(shorter "
       "text or shorter prompt required)"},
      // Five prompt frames for 20 ids: 60 tokens at 1.3 times the speed take 12 frames.
      {Ids(20, 1), Ids(40, 1), sine(1152, 0.3F), 1.0F, Kind::degenerateDuration, ""},
      {ten, Ids{1LL << 40}, sine(24000, 0.3F), 1.0F, Kind::inputTooLong,
       "LuxTTS input exceeds the fixed model shape bucket: token id 1099511627776 does not fit 32 bits"},
  };
  for (const auto& c : failures) {
    std::string message;
    EXPECT_EQ(kindOf([&] { synthesizer.synthesize(c.prompt, c.text, c.audio, c.speed, 1); }, &message),
              c.kind)
        << message;
    if (!c.message.empty()) {
      EXPECT_EQ(message, c.message);
    }
  }
}

TEST(LuxTtsEngineTest, ManagerNeedsItsModelsAndAReadablePrompt) {
  ScriptedLuxTts set;
  LuxTtsManager manager(set.cacheBase.path(), "gpu", std::nullopt, set.loader());
  TemporaryDirectory folder;
  std::string message;
  EXPECT_EQ(kindOf([&] { manager.synthesizePhonemes("ab", folder / "p.wav", "ba"); }, &message),
            Kind::notInitialized);
  EXPECT_EQ(message, "LuxTTS is not initialized. Call initialize() first.");
  manager.initialize();
  EXPECT_TRUE(manager.isAvailable());
  EXPECT_EQ(kindOf([&] { manager.synthesizePhonemes("ab", folder / "missing.wav", "ba"); }, &message),
            Kind::invalidPromptAudio);
  EXPECT_EQ(message.rfind(
                "LuxTTS prompt audio invalid: cannot load " + (folder / "missing.wav").string() + ": ", 0),
            0U);
  manager.cleanup();
  EXPECT_FALSE(manager.isAvailable());
  EXPECT_EQ(kindOf([&] { manager.synthesize(Ids{1}, folder / "p.wav", Ids{1}); }), Kind::notInitialized);
}

std::filesystem::path writePrompt(const TemporaryDirectory& work) {
  const std::vector<std::uint8_t> prompt = AudioWAV::data(sine(24000, 0.2F), 24000.0, false);
  writeFile(work / "prompt.wav", std::string(prompt.begin(), prompt.end()));
  return work / "prompt.wav";
}

// Writes the samples as speech.wav in `work`: a 44-byte header and 16 bits a sample.
void expectWavFileOf(const std::vector<float>& samples, const TemporaryDirectory& work) {
  const std::vector<std::uint8_t> wav = AudioWAV::data(samples, 48000.0, false);
  writeFile(work / "speech.wav", std::string(wav.begin(), wav.end()));
  EXPECT_EQ(std::filesystem::file_size(work / "speech.wav"), 44U + 2U * samples.size());
}

// The tiny set: token embeddings from the ids, a decoder that flows towards the text
// condition, and vocoders that spread each frame over 512 samples.
TEST(LuxTtsEngineTest, PhonemesBecomeAWavFileInThePromptsVoiceThroughATinySet) {
  const std::filesystem::path base = tinyTorchScriptSet();
  TemporaryDirectory work;
  const auto prompt = writePrompt(work);

  const auto manager = LuxTtsManager::downloadAndCreate(base, "gpu", ComputeUnits::cpuOnly);
  const auto result =
      manager->synthesizePhonemes("h\u0259lo\u028A h\u0259lo\u028A", prompt, "h\u0259lo\u028A");
  // One second of prompt is 94 frames for 5 ids: with the 11 text ids, ceil(18.8 x 16 / 1.3)
  // = 232 frames, 138 after the prompt, bucket 282.
  EXPECT_EQ(result.promptFrames, 94);
  EXPECT_EQ(result.generatedFrames, 138);
  EXPECT_EQ(result.samples.size(), 137U * 512U);
  EXPECT_EQ(result.sampleRate, 48000);
  EXPECT_TRUE(std::any_of(result.samples.begin(), result.samples.end(), [](float s) { return s != 0.0F; }));
  // The same seed says the same thing again.
  EXPECT_EQ(manager->synthesizePhonemes("h\u0259lo\u028A h\u0259lo\u028A", prompt, "h\u0259lo\u028A").samples,
            result.samples);
  expectWavFileOf(result.samples, work);
}

// The lexicon files in the application's resource folder while it lives.
class BundledLexicon {
 public:
  explicit BundledLexicon(bool written = true) {
    if (written) luxtts_testing::writeResources(folder.path());
    platform::BundleInfo info;
    info.resourceDirectory = folder.path();
    platform::BundleInfo::overrideMain(info);
  }
  ~BundledLexicon() { platform::BundleInfo::overrideMain(std::nullopt); }
  BundledLexicon(const BundledLexicon&) = delete;
  BundledLexicon& operator=(const BundledLexicon&) = delete;

  TemporaryDirectory folder;
};

std::vector<float> joined(const std::vector<float>& first, const std::vector<float>& second) {
  std::vector<float> both = first;
  both.insert(both.end(), second.begin(), second.end());
  return both;
}

// The tiny set behind the bundled lexicon, with a prompt in a scratch folder: text in,
// speech out.
struct WholeChain {
  const BundledLexicon lexicon;
  const TemporaryDirectory work;
  const std::filesystem::path prompt = writePrompt(work);
  const std::unique_ptr<LuxTtsManager> manager =
      LuxTtsManager::downloadAndCreate(tinyTorchScriptSet(), "gpu", ComputeUnits::cpuOnly);
};

TEST(LuxTtsEngineTest, TextBecomesAWavFileThroughTheWholeChain) {
  const WholeChain chain;
  const std::string hello = "h\u0259l\u02C8o\u028A";
  const auto result = chain.manager->synthesize("Hello, hello.", chain.prompt, "Hello");
  // 15 text ids after 6 prompt ids: ceil(94 / 6 x 21 / 1.3) - 94 = 160 frames.
  EXPECT_EQ(result.generatedFrames, 160);
  EXPECT_EQ(result.samples.size(), 159U * 512U);
  EXPECT_DOUBLE_EQ(result.duration(), static_cast<double>(result.samples.size()) / 48000.0);
  EXPECT_EQ(result.samples,
            chain.manager->synthesizePhonemes(hello + ", " + hello + ".", chain.prompt, hello).samples);
  expectWavFileOf(result.samples, chain.work);
}

TEST(LuxTtsEngineTest, TextBeyondOneCallIsSpokenInPiecesCutAtClauses) {
  const WholeChain chain;
  const std::string hello = "h\u0259l\u02C8o\u028A";

  // 94 prompt frames for 6 ids leave 47 text ids a call (555 frames): the 63 ids of eight
  // clauses go as six clauses (47 ids) and two (15 ids), nothing dropped.
  const std::string six = hello + ", " + hello + ", " + hello + ", " + hello + ", " + hello + ", " + hello;
  const auto result = chain.manager->synthesize("Hello, hello, hello, hello, hello, hello, hello, hello.",
                                                chain.prompt, "Hello");
  const auto first = chain.manager->synthesizePhonemes(six + ",", chain.prompt, hello);
  const auto second = chain.manager->synthesizePhonemes(hello + ", " + hello + ".", chain.prompt, hello);
  EXPECT_EQ(first.generatedFrames, 545);
  EXPECT_EQ(result.generatedFrames, first.generatedFrames + second.generatedFrames);
  EXPECT_EQ(result.featuresLength, 94 + result.generatedFrames);
  EXPECT_EQ(result.samples, joined(first.samples, second.samples));

  // Without punctuation the cut falls between words: six words (41 ids), then two.
  std::string sixWords = hello;
  for (int i = 0; i < 5; ++i) sixWords += " " + hello;
  const auto words =
      chain.manager->synthesizePhonemes(sixWords + " " + hello + " " + hello, chain.prompt, hello);
  EXPECT_EQ(words.samples,
            joined(chain.manager->synthesizePhonemes(sixWords, chain.prompt, hello).samples,
                   chain.manager->synthesizePhonemes(hello + " " + hello, chain.prompt, hello).samples));

  // A word longer than a call is refused, not cut.
  std::string message;
  std::string longWord;
  for (int i = 0; i < 9; ++i) longWord += hello;
  EXPECT_EQ(kindOf([&] { chain.manager->synthesizePhonemes(longWord, chain.prompt, hello); }, &message),
            Kind::inputTooLong);
  EXPECT_EQ(
      message,
      "LuxTTS input exceeds the fixed model shape bucket: a word of 54 phoneme ids exceeds the 47 one call "
      "takes beside the prompt");
}

TEST(LuxTtsEngineTest, ManagerKeepsOneEnglishConverterAndChecksItsStateFirst) {
  const BundledLexicon lexicon(false);
  ScriptedLuxTts set;
  LuxTtsManager manager(set.cacheBase.path(), "gpu", std::nullopt, set.loader());
  TemporaryDirectory work;
  const auto prompt = writePrompt(work);
  std::string message;
  // Not initialized comes before the converter is looked for.
  EXPECT_EQ(kindOf([&] { manager.synthesize("hello", prompt, "hello"); }, &message), Kind::notInitialized);
  manager.initialize();
  EXPECT_EQ(kindOf([&] { manager.synthesize("hello", prompt, "hello"); }, &message), Kind::tokenizerFailed);
  EXPECT_EQ(message, "LuxTTS tokenizer failure: bundled G2P resources missing");
  // A failed load keeps nothing: once the files are there, the converter loads, once.
  luxtts_testing::writeResources(lexicon.folder.path());
  const auto converter = manager.englishG2p();
  std::filesystem::remove(lexicon.folder / LuxTtsLexicon::lexiconFileName);
  manager.cleanup();
  EXPECT_EQ(manager.englishG2p(), converter);
  EXPECT_EQ(converter->phonemize("Hello"), "h\u0259l\u02C8o\u028A");
}

}  // namespace
}  // namespace rivulet
