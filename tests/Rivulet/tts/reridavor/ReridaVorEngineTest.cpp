// ReridaVOR end to end on a tiny TorchScript pack: text to WAV through the manager, the
// model store's one-time, all-or-nothing load, reproducible noise by seed, and
// cancellation that never passes truncated audio off as a result.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <stop_token>

#include "Rivulet/core/CancellationError.hpp"
#include "Rivulet/tts/reridavor/ReridaVORError.hpp"
#include "Rivulet/tts/reridavor/ReridaVorConstantsLoader.hpp"
#include "Rivulet/tts/reridavor/ReridaVorManager.hpp"
#include "Rivulet/tts/reridavor/ReridaVorModelStore.hpp"
#include "Rivulet/tts/reridavor/ReridaVorSynthesizer.hpp"
#include "Rivulet/tts/reridavor/ReridaVorTextChunker.hpp"
#include "tests/Rivulet/tts/reridavor/support/ReridaVorTestModels.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;
using reridavor_testing::FolderPackSource;
using reridavor_testing::tinyEnglishPack;

// Runs the speech engine on a tiny pack and checks its results, its failures and what it keeps
// between calls. A FolderPackSource feeds a model store, which a manager owns or a test builds
// directly; the synthesizer makes a frame generator from the store, a voice and a request, and the
// generator hands out audio frame by frame. A store has to be loaded before its parts can be read,
// and a manager initialized before it can speak. Several tests compare whole sample vectors for
// equality, so they depend on the request's seed fixing the noise.
std::string fileText(const fs::path& path) {
  std::ifstream stream(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// The manager and the optional out parameter share one source object, so a test can watch the
// modelCalls counter while the manager uses it.
ReridaVorManager makeManager(const fs::path& root, std::shared_ptr<FolderPackSource>* source = nullptr) {
  auto folder = std::make_shared<FolderPackSource>(root);
  if (source != nullptr) *source = folder;
  return {"alba",
          ReridaVorLanguage::english,
          std::nullopt,
          ReridaVorPrecision::fp16,
          ReridaVorModelPlacement::gpu,
          folder};
}

TEST(ReridaVorEngineTest, SpeaksTextToAWavFileEndToEnd) {
  testing_support::TemporaryDirectory dir;
  ReridaVorManager manager = makeManager(tinyEnglishPack());
  EXPECT_FALSE(manager.isAvailable());
  manager.initialize();
  EXPECT_TRUE(manager.isAvailable());

  const fs::path output = dir / "speech.wav";
  manager.synthesizeToFile("Hello world.", output);
  const std::string wav = fileText(output);
  // A short chunk signals its end at step 2 and keeps three frames plus two after it:
  // steps 0 to 6, seven frames of 1920 samples.
  ASSERT_EQ(wav.size(), 44U + 2U * 7U * 1920U);
  // The RIFF tag opens the 44-byte header and WAVE follows at byte 8. With two bytes per sample,
  // the seven frames add 26880 bytes, 26924 in all.
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.substr(8, 4), "WAVE");

  const ReridaVorSynthesisResult detailed = manager.synthesizeDetailed("Hello world.");
  EXPECT_EQ(detailed.frameCount, 7);
  EXPECT_EQ(detailed.samples.size(), 7U * 1920U);
  EXPECT_FALSE(detailed.eosStep.has_value());
}

TEST(ReridaVorEngineTest, AFailedSynthesisLeavesAnExistingFileAsItWas) {
  testing_support::TemporaryDirectory dir;
  const fs::path output = dir / "speech.wav";
  // Known content to compare with after each failure, so that even a truncated or emptied file
  // would be noticed.
  testing_support::writeFile(output, "earlier take");

  ReridaVorManager manager = makeManager(tinyEnglishPack());
  try {
    manager.synthesizeToFile("Hello.", output);
    // Reached just when nothing was thrown; without it a call that succeeds would pass silently.
    ADD_FAILURE() << "synthesized before initialize";
  } catch (const ReridaVORError& error) {
    // what() wraps its payload in "Model ... not found", and the payload here is itself a phrase,
    // hence the doubled wording.
    EXPECT_EQ(std::string(error.what()), "Model ReridaVOR model not initialized not found");
  }
  EXPECT_EQ(fileText(output), "earlier take");

  // From here on the manager is ready, so the next two failures come from the voice and from the
  // stop, not from missing models.
  manager.initialize();
  ReridaVorSpeechOptions unknownVoice;
  unknownVoice.voice = "nobody";
  EXPECT_THROW(manager.synthesizeToFile("Hello.", output, unknownVoice), ReridaVorConstantsLoader::LoadError);
  std::stop_source stop;
  // The stop is requested before the call, so the token is already stopped when synthesis begins.
  stop.request_stop();
  EXPECT_THROW(manager.synthesizeToFile("Hello.", output, {}, stop.get_token()), CancellationError);
  EXPECT_EQ(fileText(output), "earlier take");
  // No temporary or partial file may stay beside the output after the three failed attempts.
  EXPECT_EQ(testing_support::entryNames(dir.path()), std::vector<std::string>{"speech.wav"});
}

TEST(ReridaVorEngineTest, TheSameSeedGivesTheSameSamplesAndAStopEndsInCancellation) {
  auto source = std::make_shared<FolderPackSource>(tinyEnglishPack());
  ReridaVorModelStore store(ReridaVorLanguage::english, std::nullopt, ReridaVorPrecision::fp16,
                            ReridaVorModelPlacement::gpu, source);
  // The store does not load on construction; voiceData and the synthesizer rely on this call.
  store.loadIfNeeded();
  const ReridaVorVoiceData voice = store.voiceData("alba");
  ReridaVorSynthesisRequest request{"Hello there, friend.", 0.7F, 5, 50, ReridaVorLanguage::english};
  const auto first = ReridaVorSynthesizer::synthesize(store, voice, request, false);
  // The same store and request are used again, so this also shows that the first run leaves
  // nothing behind that alters the second.
  const auto second = ReridaVorSynthesizer::synthesize(store, voice, request, false);
  EXPECT_EQ(first.samples, second.samples);
  EXPECT_EQ(first.audio, second.audio);
  // With the seed as the one changed field, different samples prove that it really reaches the
  // noise.
  request.seed = 6;
  EXPECT_NE(ReridaVorSynthesizer::synthesize(store, voice, request, false).samples, first.samples);

  // A stop after the first frame: the generator reports it, and synthesis refuses to hand
  // out the one frame as if it were the text.
  ReridaVorFrameGenerator generator = ReridaVorSynthesizer::makeGenerator(store, voice, request);
  std::stop_source stop;
  int frames = 0;
  // speak returns false when it is stopped before the end. The callback requests the stop during
  // frame one, so a count of 1 shows that the token is looked at before another frame is
  // delivered.
  EXPECT_FALSE(generator.speak(
      ReridaVorSynthesizer::chunk(generator, request), std::nullopt,
      [&](const ReridaVorAudioFrame&) {
        ++frames;
        stop.request_stop();
      },
      stop.get_token()));
  EXPECT_EQ(frames, 1);
  // The source is still stopped, so synthesize meets a cancelled token from the start and has to
  // throw instead of returning a short result.
  EXPECT_THROW(ReridaVorSynthesizer::synthesize(store, voice, request, false, stop.get_token()),
               CancellationError);
}

// Collects the samples of one complete run. The empty stop token can never be triggered, so speak
// has to report completion.
std::vector<float> speakAll(ReridaVorFrameGenerator& generator, const ReridaVorSynthesisRequest& request) {
  std::vector<float> samples;
  EXPECT_TRUE(generator.speak(ReridaVorSynthesizer::chunk(generator, request), 0,
                              [&](const ReridaVorAudioFrame& frame) {
                                samples.insert(samples.end(), frame.samples.begin(), frame.samples.end());
                              },
                              {}));
  return samples;
}

TEST(ReridaVorEngineTest, TheStatefulPlacementSpeaksExactlyAsTheStepModelsDo) {
  auto source = std::make_shared<FolderPackSource>(tinyEnglishPack());
  ReridaVorModelStore steps(ReridaVorLanguage::english, std::nullopt, ReridaVorPrecision::fp16,
                            ReridaVorModelPlacement::gpu, source);
  // Both stores read the same pack and differ in placement alone, so any difference in the audio
  // comes from how the models are run.
  ReridaVorModelStore state(ReridaVorLanguage::english, std::nullopt, ReridaVorPrecision::fp16,
                            ReridaVorModelPlacement::aneState, source);
  steps.loadIfNeeded();
  state.loadIfNeeded();

  // A voice without a cache snapshot: two prompt rows of 1024 floats, which promptLength has to
  // match.
  ReridaVorVoiceData cloned;
  cloned.promptLength = 2;
  cloned.audioPrompt.assign(2 * 1024, 0.5F);
  // Several chunks: every one must start from the voice alone on both paths.
  const ReridaVorSynthesisRequest request{"Hello there. How are you today, my good friend?", 0.7F, 9, 12,
                                          ReridaVorLanguage::english};
  // Guards the test's own premise. With fewer chunks the reset between chunks would be exercised
  // too little, so the text and the 12, which is also in the request, must keep giving at least
  // three.
  ASSERT_GE(ReridaVorTextChunker::chunkTextWithMetadata(request.text, steps.constants()->tokenizer, 12,
                                                        ReridaVorLanguage::english)
                .size(),
            3U);
  for (const ReridaVorVoiceData& voice : {steps.voiceData("alba"), cloned}) {
    SCOPED_TRACE(voice.cacheSnapshot ? "stored voice" : "cloned voice");
    const auto expected = ReridaVorSynthesizer::synthesize(steps, voice, request, false);
    const auto actual = ReridaVorSynthesizer::synthesize(state, voice, request, false);
    EXPECT_EQ(actual.frameCount, expected.frameCount);
    // Exact equality, with no tolerance, for the samples of both placements.
    EXPECT_EQ(actual.samples, expected.samples);

    // A chunk stopped after its first frame leaves nothing behind for the next text.
    std::vector<std::vector<float>> spoken;
    // For each placement, one generator is stopped after its first frame and then speaks the full
    // text. Making a new generator for the second run would hide state left over from the stopped
    // one.
    for (const ReridaVorModelStore* store : {&steps, &state}) {
      ReridaVorFrameGenerator generator = ReridaVorSynthesizer::makeGenerator(*store, voice, request);
      std::stop_source stop;
      EXPECT_FALSE(generator.speak(
          ReridaVorSynthesizer::chunk(generator, request), 0,
          [&](const ReridaVorAudioFrame&) { stop.request_stop(); }, stop.get_token()));
      spoken.push_back(speakAll(generator, request));
    }
    // The two placements have to agree sample for sample after the stop; against the undisturbed
    // run just the length is compared.
    EXPECT_EQ(spoken[1], spoken[0]);
    EXPECT_EQ(spoken[0].size(), expected.samples.size());
  }
}

// Returns the payload of the refusal, or a marker text when the read succeeds. Other exception
// types pass through and fail the test.
std::string notFound(const std::function<void()>& read) {
  try {
    read();
  } catch (const ReridaVORError& error) {
    EXPECT_EQ(error.kind(), ReridaVORError::Kind::modelNotFound);
    return error.payload();
  }
  return "(no error)";
}

// Every accessor of the store with the text it refuses with when its part is not loaded.
std::vector<std::pair<std::string, std::string>> refusals(const ReridaVorModelStore& store) {
  // The lambdas hold the store by reference and run before this function returns. hasCondPrefill
  // and condPrefillStepLayerKeys are left out because they answer false or nullopt instead of
  // throwing.
  const std::vector<std::pair<std::function<void()>, std::string>> reads = {
      {[&] { store.stateModels(); }, "ReridaVOR state models not loaded"},
      {[&] { store.condStep(); }, "ReridaVOR cond_step model not loaded"},
      {[&] { store.condPrefill(); }, "ReridaVOR cond_prefill model not loaded"},
      {[&] { store.flowlmStep(); }, "ReridaVOR flowlm_step model not loaded"},
      {[&] { store.flowDecoder(); }, "ReridaVOR flow_decoder model not loaded"},
      {[&] { store.mimiDecoder(); }, "ReridaVOR mimi_decoder model not loaded"},
      {[&] { store.constants(); }, "ReridaVOR constants not loaded"},
      {[&] { store.condStepLayerKeys(); }, "ReridaVOR cond_step layer keys not discovered"},
      {[&] { store.flowLMStepLayerKeys(); }, "ReridaVOR flowlm_step layer keys not discovered"},
      {[&] { store.mimiDecoderKeys(); }, "ReridaVOR mimi_decoder keys not discovered"},
      {[&] { store.repoDir(); }, "ReridaVOR repository not loaded"},
  };
  std::vector<std::pair<std::string, std::string>> refused;
  for (const auto& [read, text] : reads) {
    const std::string got = notFound(read);
    // Successful reads are dropped, so the size of the result counts the unloaded parts. The order
    // of the table is kept, and the comparisons with fixed lists depend on it.
    if (got != "(no error)") refused.emplace_back(text, got);
  }
  return refused;
}

TEST(ReridaVorEngineTest, TheStoreLoadsOnceAndAFailedLoadLeavesItEmpty) {
  testing_support::TemporaryDirectory dir;
  const fs::path root = dir / "english";
  // The test moves a file out of the pack, so it works on a copy and leaves the pack of the other
  // tests intact.
  fs::copy(tinyEnglishPack(), root, fs::copy_options::recursive);
  // Without the tokenizer the constants cannot load, while the model files stay complete.
  fs::rename(root / "constants_bin" / "tokenizer.model", dir / "tokenizer.model");

  std::shared_ptr<FolderPackSource> source;
  ReridaVorManager manager = makeManager(root, &source);
  ReridaVorModelStore& store = manager.modelStore();
  const auto everything = refusals(store);
  // An empty store has to refuse all 11 reads in the table.
  ASSERT_EQ(everything.size(), 11U);
  for (const auto& [expected, got] : everything) EXPECT_EQ(got, expected);
  EXPECT_FALSE(store.hasCondPrefill());
  EXPECT_FALSE(store.condPrefillStepLayerKeys().has_value());

  // The models load, then the constants fail: nothing of the load is kept.
  EXPECT_THROW(manager.initialize(), ReridaVorConstantsLoader::LoadError);
  EXPECT_FALSE(store.isLoaded());
  EXPECT_FALSE(manager.isAvailable());
  // Still 11 refusals, so not even the models that did load before the failure can be reached.
  EXPECT_EQ(refusals(store).size(), 11U);

  fs::rename(dir / "tokenizer.model", root / "constants_bin" / "tokenizer.model");
  manager.initialize();
  manager.initialize();
  // The failed attempt asked for the models once and the successful one again; the repeated
  // initialize adds no third call.
  EXPECT_EQ(source->modelCalls, 2);
  // Only the stateful model's functions belong to the other placement.
  EXPECT_EQ(refusals(store),
            (std::vector<std::pair<std::string, std::string>>{
                {"ReridaVOR state models not loaded", "ReridaVOR state models not loaded"}}));
  // In this pack prefill and step are one and the same model, so their layer keys have to agree as
  // well.
  EXPECT_EQ(store.condStep(), store.condPrefill());
  EXPECT_TRUE(store.hasCondPrefill());
  EXPECT_EQ(store.condPrefillStepLayerKeys()->cacheKeys, store.condStepLayerKeys().cacheKeys);
  EXPECT_EQ(store.condStepLayerKeys().cacheKeys.size(), 6U);
  EXPECT_EQ(store.flowLMStepLayerKeys().eosLogit, "eos");
  EXPECT_EQ(store.mimiDecoderKeys().stateMapping.size(), 1U);
  EXPECT_EQ(store.repoDir(), root);

  // The stateful placement has the functions, the Mimi decoder and the constants only.
  ReridaVorModelStore state(ReridaVorLanguage::english, std::nullopt, ReridaVorPrecision::fp16,
                            ReridaVorModelPlacement::aneState, std::make_shared<FolderPackSource>(root));
  // This store has a source of its own, so its load does not change the counter that is checked at
  // the end.
  state.loadIfNeeded();
  EXPECT_NE(state.stateModels().generate, nullptr);
  std::vector<std::string> refused;
  for (const auto& [expected, got] : refusals(state)) {
    EXPECT_EQ(got, expected);
    refused.push_back(got);
  }
  // Six of the 11 reads are refused, which leaves the state models, the Mimi decoder with its
  // keys, the constants and the folder readable.
  EXPECT_EQ(refused, (std::vector<std::string>{
                         "ReridaVOR cond_step model not loaded", "ReridaVOR cond_prefill model not loaded",
                         "ReridaVOR flowlm_step model not loaded", "ReridaVOR flow_decoder model not loaded",
                         "ReridaVOR cond_step layer keys not discovered",
                         "ReridaVOR flowlm_step layer keys not discovered"}));
  EXPECT_FALSE(state.hasCondPrefill());

  // After cleanup the manager refuses to speak until it is initialized again.
  manager.cleanup();
  EXPECT_THROW(manager.synthesize("Hello."), ReridaVORError);
  manager.initialize();
  // Still 2: initializing after a cleanup does not ask the source for the models again.
  EXPECT_EQ(source->modelCalls, 2);
}

}  // namespace
}  // namespace rivulet
