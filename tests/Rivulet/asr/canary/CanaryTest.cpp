// The Canary recognizer: its model folder (presence, compute units, packages compiled on
// load), windowing, greedy decoding over the fixed token buffer, merging on the longest
// shared run and detokenizing, over scripted models; and one WAV file end to end on a
// tiny TorchScript set.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/asr/canary/CanaryConfig.hpp"
#include "Rivulet/asr/canary/CanaryManager.hpp"
#include "Rivulet/asr/canary/CanaryPrompt.hpp"
#include "Rivulet/audio/AudioWAV.hpp"
#include "tests/Rivulet/asr/streaming/StreamingFakeModels.hpp"
#include "tests/support/ml/TinyModelWriting.hpp"

namespace rivulet {
namespace {

using namespace streaming_test;
using namespace testing_support::tiny_models;

// Pieces 5 and 9 are control tokens in angle brackets, which leave no text, so a prompt made of
// them cannot show up in a transcript.
std::shared_ptr<const Tokenizer> words() {
  return std::make_shared<const Tokenizer>(std::unordered_map<std::int64_t, std::string>{
      {5, "<|en|>"}, {6, "\u2581Hel"}, {7, "lo"}, {8, "\u2581world"}, {9, "<|nopnc|>"}});
}

// Scripted set: the preprocessor records each window's real length; the encoder reports
// `encoderLength`; the decoder puts the number of filled buffer positions and the count of
// valid encoder frames into every hidden state; the projection answers token 6, 7, 8 in
// turn after the prompt and then the end token.
struct Scripted {
  std::vector<std::int64_t> windowLengths;
  std::vector<float> masks;  // valid encoder frames seen by each decoder call
  // Without a value the encoder leaves out its `encoder_length` output altogether.
  std::optional<int> encoderLength = 20;
  // Published as the shape of `input_ids`, from which the manager takes its buffer length.
  std::vector<std::int64_t> bufferShape{1, 128};
  int decoderCalls = 0;

  // The closures capture `this`, so the Scripted object has to outlive the returned set and stay
  // where it is; the tests declare it before the manager.
  CanaryModels models() {
    CanaryModels set;
    // One call is made per audio window, so the recorded lengths give the number of windows as
    // well as their order.
    set.preprocessor = scripted([this](const platform::FeatureProvider& input) {
      windowLengths.push_back(static_cast<std::int64_t>(scalar(input, "audio_length")));
      return platform::FeatureDictionary{{"processed", floats({1, 128, 4}, 0)},
                                         {"processed_length", int32s({1}, 4)}};
    });
    set.encoder = scripted([this](const platform::FeatureProvider&) {
      platform::FeatureDictionary out{{"encoder", floats({1, 188, 1024}, 0)}};
      if (encoderLength) out.emplace("encoder_length", int32s({1}, *encoderLength));
      return out;
    });
    platform::ModelDescription decoderDescription;
    decoderDescription.inputs = {{"input_ids", i32, bufferShape}};
    // The decoder needs a fake with a description, because its input shape is read and not just
    // its outputs.
    set.decoder = std::make_shared<testing_support::FakeModel>(
        decoderDescription, [this](const platform::FeatureProvider& input, testing_support::FakeModelState*) {
          ++decoderCalls;
          const auto mask = *input.featureValue("decoder_mask");
          const auto frames = *input.featureValue("encoder_mask");
          // Both masks hold ones for valid positions, so their sums are counts.
          double filled = 0, valid = 0;
          for (std::int64_t i = 0; i < mask.count(); ++i) filled += mask.value(i);
          for (std::int64_t i = 0; i < frames.count(); ++i) valid += frames.value(i);
          masks.push_back(static_cast<float>(valid));
          platform::MultiArray states({1, mask.count(), 1024}, f32);
          states.fill(0);
          // The count goes into each position's first element, so the projection sees it whichever
          // position's state it is given.
          for (std::int64_t q = 0; q < mask.count(); ++q) states.setValue({0, q, 0}, filled);
          return platform::FeatureDictionary{{"decoder", states}};
        });
    set.projection = scripted([](const platform::FeatureProvider& input) {
      const auto filled = static_cast<std::int64_t>(scalar(input, "hidden"));
      // With a prompt of two, the filled counts 2, 3 and 4 give tokens 6, 7 and 8, and 5 gives the
      // end token. A prompt of another length would shift this sequence, which is why the decoding
      // tests pass two ids.
      const std::int64_t emitted = filled - 2;  // a prompt of two
      return platform::FeatureDictionary{
          {"logits", oneHot(16, emitted < 3 ? 6 + emitted : CanaryConfig::eosId)}};
    });
    set.tokenizer = words();
    return set;
  }
};

// Windows are 240000 samples long and start 192000 apart, as they overlap by 48000. For 432001
// samples they start at 0, 192000 and 384000, and the last holds 48001. At 432000 a third window
// would hold only the 48000 already covered, so there is none. Empty input still makes one window
// of length 0.
TEST(CanaryTest, WindowsOverlapThreeSecondsAndTheLastHoldsMoreThanTheOverlap) {
  const struct {
    std::size_t samples;
    std::vector<std::int64_t> windows;
  } cases[] = {
      {0, {0}},
      {240000, {240000}},
      {240001, {240000, 48001}},
      {432000, {240000, 240000}},
      {432001, {240000, 240000, 48001}},
  };
  for (const auto& row : cases) {
    Scripted s;
    CanaryManager manager(s.models(), {5, 9});
    const std::string text = manager.transcribe(std::vector<float>(row.samples, 0.0f));
    EXPECT_EQ(s.windowLengths, row.windows) << row.samples;
    // Every window says the same three tokens: too few shared ones to merge on, so the
    // windows' texts follow one another.
    std::string expected = "Hello world";
    // Starts at 1 because the first window's text is already in `expected`.
    for (std::size_t window = 1; window < row.windows.size(); ++window) expected += " Hello world";
    EXPECT_EQ(text, expected) << row.samples;
  }
}

TEST(CanaryTest, GreedyDecodingFillsTheBufferAfterThePrompt) {
  Scripted s;
  CanaryManager manager(s.models(), {5, 9});
  EXPECT_EQ(manager.transcribe(std::vector<float>(1000, 0.0f)), "Hello world");
  EXPECT_EQ(s.decoderCalls, 4);  // three tokens and the end token
  // The reported length of 20 reaches the decoder mask unchanged in each of the four steps.
  EXPECT_EQ(s.masks, std::vector<float>(4, 20.0f));

  // An encoder length of 0 still leaves the first frame valid; above 188 means all.
  for (const auto& [length, valid] : {std::pair{0, 1.0f}, std::pair{500, 188.0f}}) {
    Scripted bounded;
    bounded.encoderLength = length;
    CanaryManager(bounded.models(), {5, 9}).transcribe(std::vector<float>(10, 0.0f));
    EXPECT_EQ(bounded.masks.front(), valid) << length;
  }
  Scripted absent;
  // With no reported length, the 188 frames of the encoder output all count as valid.
  absent.encoderLength.reset();
  CanaryManager(absent.models(), {5, 9}).transcribe(std::vector<float>(10, 0.0f));
  EXPECT_EQ(absent.masks.front(), 188.0f);

  // The buffer length comes from the decoder; a prompt that fills it decodes nothing.
  Scripted short64;
  short64.bufferShape = {1, 64};
  // 64 prompt ids in a buffer of 64 leave no position to write a token to, so decoding has to stop
  // before its first decoder call.
  CanaryManager full(short64.models(), std::vector<std::int32_t>(64, 5));
  EXPECT_EQ(full.transcribe(std::vector<float>(10, 0.0f)), "");
  EXPECT_EQ(short64.decoderCalls, 0);
}

// Each row swaps one model for one that returns nothing. The others still answer, so the run gets
// as far as the named stage and the error has to come from there.
TEST(CanaryTest, MissingOutputsAreNamed) {
  const struct {
    const char* model;
    const char* message;
  } cases[] = {
      {"preprocessor", "ASR processing failed: Canary preprocessor produced no `processed`"},
      {"encoder", "ASR processing failed: Canary encoder produced no `encoder`"},
      {"decoder", "ASR processing failed: Canary decoder produced no `decoder`"},
      {"projection", "ASR processing failed: Canary projection produced no `logits`"},
  };
  for (const auto& row : cases) {
    Scripted s;
    CanaryModels set = s.models();
    const auto nothing =
        scripted([](const platform::FeatureProvider&) { return platform::FeatureDictionary{}; });
    // Copied into a string because `==` on two C strings would compare their addresses.
    std::string model = row.model;
    (model == "preprocessor" ? set.preprocessor
     : model == "encoder"    ? set.encoder
     : model == "decoder"    ? set.decoder
                             : set.projection) = nothing;
    try {
      CanaryManager(set, {5}).transcribe(std::vector<float>(10, 0.0f));
      // ADD_FAILURE lets the loop go on to the remaining rows, where FAIL would leave the test.
      ADD_FAILURE() << row.model;
    } catch (const ASRError& error) {
      EXPECT_STREQ(error.what(), row.message);
    }
  }
}

// Both ends are included: `iota(37, 42)` has six ids.
std::vector<std::int32_t> iota(int from, int to) {
  std::vector<std::int32_t> values;
  for (int v = from; v <= to; ++v) values.push_back(v);
  return values;
}

TEST(CanaryTest, StreamsMergeOnTheirLongestSharedRun) {
  // 37 to 40 are shared, just the minimum of four, so only 41 and 42 are appended.
  EXPECT_EQ(CanaryManager::mergeTokenStreams(iota(1, 40), iota(37, 42), 32, 4), iota(1, 42));
  // 38 to 40 are only three shared ids, below the minimum, so the suffix is appended whole and the
  // repeats stay.
  std::vector<std::int32_t> concatenated = iota(1, 40);
  for (int v : {38, 39, 40, 41}) concatenated.push_back(v);
  EXPECT_EQ(CanaryManager::mergeTokenStreams(iota(1, 40), {38, 39, 40, 41}, 32, 4), concatenated);
  // With one side empty there is nothing to match, and the other side comes back unchanged.
  EXPECT_EQ(CanaryManager::mergeTokenStreams({}, {1, 2}, 32, 4), (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(CanaryManager::mergeTokenStreams({1, 2}, {}, 32, 4), (std::vector<std::int32_t>{1, 2}));
  // The suffix's part before the match goes too; the prefix stays whole.
  EXPECT_EQ(CanaryManager::mergeTokenStreams({9, 1, 2, 3, 4, 8}, {7, 1, 2, 3, 4, 5}, 32, 4),
            (std::vector<std::int32_t>{9, 1, 2, 3, 4, 8, 5}));

  Scripted s;
  // The empty prompt does no harm here, as nothing is decoded.
  const CanaryManager manager(s.models(), {});
  // The control token 5 and the unknown id 99 both add nothing to the text; an unknown id is not
  // an error.
  EXPECT_EQ(manager.detokenize({5, 6, 7, 8, 99}), "Hello world");
}

TEST(CanaryTest, ModelFolderPresenceAndComputeUnits) {
  const TemporaryDirectory folder;
  // Empty directories are enough: presence is judged by name, and the loader passed in below never
  // opens them.
  for (const char* name :
       {"Preprocessor.mlmodelc", "Projection.mlmodelc", "EncoderInt8.mlmodelc", "DecoderInt8.mlmodelc"})
    std::filesystem::create_directories(folder / name);
  EXPECT_FALSE(CanaryModels::modelsExist(folder.path(), CanaryPrecision::int8));  // no vocab.json
  writeFile(folder / "vocab.json", R"({"6": "\u2581Hel"})");
  EXPECT_TRUE(CanaryModels::modelsExist(folder.path(), CanaryPrecision::int8));
  // Each precision has its own encoder and decoder names, so an int8 folder does not count as an
  // int4 one.
  EXPECT_FALSE(CanaryModels::modelsExist(folder.path(), CanaryPrecision::int4));

  std::map<std::string, platform::ComputeUnits> units;
  // Stands in for the real loading and notes the compute units asked for, keyed by file name
  // without extension.
  const auto loader = [&](const std::filesystem::path& path,
                          const platform::ModelConfiguration& configuration) {
    units[path.stem().string()] = configuration.computeUnits;
    return std::shared_ptr<platform::Model>(
        scripted([](const platform::FeatureProvider&) { return platform::FeatureDictionary{}; }));
  };
  const CanaryModels set = CanaryModels::load(folder.path(), CanaryPrecision::int8, loader);
  EXPECT_EQ(set.tokenizer->piece(6), "\u2581Hel");
  using platform::ComputeUnits;
  // At int8 the encoder and decoder stay on the CPU while the projection may use the Neural
  // Engine; at int4 the encoder and decoder may use it as well.
  EXPECT_EQ(units, (std::map<std::string, ComputeUnits>{{"Preprocessor", ComputeUnits::cpuOnly},
                                                        {"EncoderInt8", ComputeUnits::cpuOnly},
                                                        {"DecoderInt8", ComputeUnits::cpuOnly},
                                                        {"Projection", ComputeUnits::cpuAndNeuralEngine}}));
  EXPECT_EQ(CanaryModels::encoderDecoderComputeUnits(CanaryPrecision::int4),
            ComputeUnits::cpuAndNeuralEngine);

  // With neither a compiled model nor a package left for the projection, loading throws and names
  // the model without an extension.
  std::filesystem::remove_all(folder / "Projection.mlmodelc");
  try {
    CanaryModels::load(folder.path(), CanaryPrecision::int8, loader);
    ADD_FAILURE();
  } catch (const ASRError& error) {
    EXPECT_STREQ(error.what(), "ASR processing failed: Canary model not found: Projection");
  }
}

// The tiny set: the preprocessor counts the sounds (80 ms blocks that turn loud), the
// encoder passes the count on in its first element, the decoder's hidden states carry the
// filled buffer positions and the count, and the projection says word 100 + k for the
// k-th sound, then ends.
void writeCanarySet(const std::filesystem::path& folder,
                    const std::map<std::string, std::string>& decoderMetadata = {}) {
  // The 187 blocks of 1280 samples cover 239360 of the 240000; the last half block is ignored. A
  // sound counts where a loud block follows a quiet one, so a long sound counts once. The zero put
  // in front lets a sound in the very first block count too.
  writeTorchScriptModel(
      folder / "Preprocessor.mlmodelc",
      {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    blocks = inputs["audio_signal"][0, 0:239360].reshape([187, 1280])
    sound = (torch.amax(torch.abs(blocks), dim=1) > 0.1).float()
    before = torch.cat([torch.zeros([1]), sound[0:186]])
    count = torch.sum(sound * (1.0 - before))
    return {"processed": count.reshape([1, 1, 1]), "processed_length": inputs["audio_length"] // 160 + 1}
)",
       .description = {.inputs = {{"audio_signal", f32, {1, 240000}}, {"audio_length", i32, {1}}},
                       .outputs = {{"processed", f32, {1, 1, 1}}, {"processed_length", i32, {1}}}}});
  // Multiplying the given length by 0 and adding 188 keeps that tensor's shape and type while
  // marking all frames valid.
  writeTorchScriptModel(
      folder / "EncoderInt8.mlmodelc",
      {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    encoder = torch.zeros([1, 188, 1024])
    encoder[0, 0, 0] = inputs["features"].reshape([1])[0]
    return {"encoder": encoder, "encoder_length": inputs["features_length"] * 0 + 188}
)",
       .description = {.inputs = {{"features", f32, {1, 1, 1}}, {"features_length", i32, {1}}},
                       .outputs = {{"encoder", f32, {1, 188, 1024}}, {"encoder_length", i32, {1}}}}});
  // The buffer is 16 long, so prompt and text together have to fit in 16 positions. Element 0 of
  // each state carries the filled count and element 1 the sounds. The metadata is a parameter so
  // that tests can attach prompt notes.
  writeTorchScriptModel(folder / "DecoderInt8.mlmodelc",
                        {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    filled = torch.sum(inputs["decoder_mask"])
    sounds = inputs["encoder_embeddings"][0, 0, 0]
    states = torch.zeros([1, 16, 1024])
    states[0, :, 0] = filled
    states[0, :, 1] = sounds
    return {"decoder": states}
)",
                         .description = {.inputs = {{"input_ids", i32, {1, 16}},
                                                    {"decoder_mask", f32, {1, 16}},
                                                    {"encoder_embeddings", f32, {1, 188, 1024}},
                                                    {"encoder_mask", f32, {1, 188}}},
                                         .outputs = {{"decoder", f32, {1, 16, 1024}}},
                                         .metadata = decoderMetadata}});
  // The subtracted 2 is the prompt length. With two sounds, the filled counts 2, 3 and 4 give
  // tokens 100, 101 and then the end token 3. This model alone is written as a package, which
  // exercises compiling on load.
  writeTorchScriptModel(
      folder / "Projection.mlpackage",
      {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    hidden = inputs["hidden"].reshape([1024])
    emitted = hidden[0] - 2.0
    token = torch.where(emitted < hidden[1], 100.0 + emitted, 3.0).long()
    return {"logits": (torch.arange(128) == token).float().reshape([1, 128])}
)",
       .description = {.inputs = {{"hidden", f32, {1, 1024}}}, .outputs = {{"logits", f32, {1, 128}}}}});
  // There are words for three sounds only; a fourth would give token 103, which has no entry.
  writeFile(folder / "vocab.json",
            R"({"3": "<|endoftext|>", "100": "\u2581one", "101": "\u2581two", "102": "\u2581three"})");
}

TEST(CanaryTest, TinySetTranscribesAWavFile) {
  const TemporaryDirectory directory;
  const auto folder = directory / "canary-1b-v2";
  writeCanarySet(folder);
  // Two loud stretches with quiet between them make two sounds, hence "one two" below.
  const std::vector<float> samples = segments("....HHHH.....HHHH......");
  const auto bytes = AudioWAV::data(samples, 16000, false);
  writeFile(directory / "clip.wav", std::string(bytes.begin(), bytes.end()));

  // The projection is only a package: it is compiled on load.
  CanaryManager manager(CanaryModels::load(folder, CanaryPrecision::int8), {7, 8});
  EXPECT_EQ(manager.transcribe(directory / "clip.wav"), "one two");
  // The compiled form is not left beside the package, so loading does not add to the model folder.
  EXPECT_FALSE(std::filesystem::exists(folder / "Projection.mlmodelc"));
}

// A decoder can carry its own prompt ids and end token as metadata text; these rows fix which
// texts are accepted and which are refused.
TEST(CanaryTest, TheDecoderMetadataNotesThePromptAndEndToken) {
  const CanaryPrompt standard = CanaryPrompt::standard();
  EXPECT_EQ(standard.ids, (std::vector<std::int32_t>{16053, 7, 4, 16, 64, 64, 5, 9, 11, 13}));
  EXPECT_EQ(standard.endId, 3);
  using Notes = std::map<std::string, std::string>;
  const struct {
    const char* name;
    // With neither `prompt_ids` nor `end_id` present the standard prompt applies, and unrelated
    // keys are ignored.
    Notes metadata;
    std::vector<std::int32_t> ids;
    std::int32_t endId;
  } noted[] = {
      {"a set converted before the ids were noted", {{"prompt_first_piece", "\u2581"}}, standard.ids, 3},
      // NeMo's own order puts English at 62.
      {"NeMo's order",
       {{"prompt_ids", "16053 7 4 16 62 62 5 9 11 13"}, {"end_id", "3"}},
       {16053, 7, 4, 16, 62, 62, 5, 9, 11, 13},
       3},
      {"one id each", {{"prompt_ids", "0"}, {"end_id", "2147483647"}}, {0}, 2147483647},
  };
  for (const auto& row : noted) {
    const CanaryPrompt prompt = CanaryPrompt::fromMetadata(row.metadata);
    EXPECT_EQ(prompt.ids, row.ids) << row.name;
    EXPECT_EQ(prompt.endId, row.endId) << row.name;
  }
  // The two notes are valid only together, since a prompt from one numbering with an end token
  // from another could decode wrongly without any error. The list format is strict: ids without a
  // sign, parted by exactly one space, each at most 2147483647. Bad text throws and does not fall
  // back to the standard prompt.
  const struct {
    const char* name;
    Notes metadata;
    const char* message;
  } refused[] = {
      {"the prompt alone", {{"prompt_ids", "4 5"}}, "holds only one of prompt_ids and end_id"},
      {"the end alone", {{"end_id", "3"}}, "holds only one of prompt_ids and end_id"},
      {"an empty prompt", {{"prompt_ids", ""}, {"end_id", "3"}}, "prompt_ids is not a list of token ids"},
      {"a negative id", {{"prompt_ids", "4 -5"}, {"end_id", "3"}}, "prompt_ids is not a list of token ids"},
      {"two spaces", {{"prompt_ids", "4  5"}, {"end_id", "3"}}, "prompt_ids is not a list of token ids"},
      {"a trailing space",
       {{"prompt_ids", "4 5 "}, {"end_id", "3"}},
       "prompt_ids is not a list of token ids"},
      {"a comma", {{"prompt_ids", "4,5"}, {"end_id", "3"}}, "prompt_ids is not a list of token ids"},
      {"past int32",
       {{"prompt_ids", "2147483648"}, {"end_id", "3"}},
       "prompt_ids is not a list of token ids"},
      {"a word", {{"prompt_ids", "4"}, {"end_id", "eos"}}, "end_id is not a list of token ids"},
      {"two end ids", {{"prompt_ids", "4"}, {"end_id", "3 2"}}, "end_id is not one token id"},
  };
  for (const auto& row : refused) {
    try {
      CanaryPrompt::fromMetadata(row.metadata);
      ADD_FAILURE() << row.name;
    } catch (const ASRError& error) {
      // Searches for part of the text, because the full message has more around the reason.
      EXPECT_NE(std::string(error.what()).find(row.message), std::string::npos)
          << row.name << ": " << error.what();
    }
  }
}

TEST(CanaryTest, ASetIsDecodedWithThePromptAndEndTokenItsDecoderNotes) {
  const TemporaryDirectory directory;
  const std::vector<float> samples = segments("....HHHH.....HHHH......");
  // Without notes the set gets canary-1b-v2's numbering.
  writeCanarySet(directory / "plain");
  // This set is only loaded, not run: the ten standard prompt ids would make the projection see 8
  // emitted tokens for two sounds and end at once.
  const CanaryModels plain = CanaryModels::load(directory / "plain", CanaryPrecision::int8);
  EXPECT_EQ(plain.prompt.ids, CanaryPrompt::standard().ids);
  EXPECT_EQ(plain.prompt.endId, CanaryConfig::eosId);

  // A prompt of two and an end token of 101: the second word ends the text.
  writeCanarySet(directory / "noted", {{"prompt_ids", "7 8"}, {"end_id", "101"}});
  CanaryModels noted = CanaryModels::load(directory / "noted", CanaryPrecision::int8);
  EXPECT_EQ(noted.prompt.ids, (std::vector<std::int32_t>{7, 8}));
  // Built without a prompt argument, so the manager takes the set's own prompt and end token. The
  // set is moved in, which is why its prompt is checked beforehand.
  CanaryManager manager(std::move(noted));
  // Two filled positions give token 100, "one". Three give 101, which this set notes as its end,
  // so "two" is never written although the audio has a second sound.
  EXPECT_EQ(manager.transcribe(samples), "one");

  // Half a pair of notes already fails while loading, before audio is given to the set.
  writeCanarySet(directory / "broken", {{"prompt_ids", "7 8"}});
  EXPECT_THROW(CanaryModels::load(directory / "broken", CanaryPrecision::int8), ASRError);
}

}  // namespace
}  // namespace rivulet
