/*
 * Runs the multilingual streaming recognizer on scripted fake models and checks which model
 * decodes, how often it is called, and what text, timings and counters come out. A script names
 * the tokens for a chunk and frame; the recognizer encodes each chunk of kChunk samples, then
 * searches its frames for tokens until blank. Call counts add up in the MultilingualModels object
 * across the recognizers built from it, so some tests take a baseline or zero a count first.
 * Switches are set through ScopedEnvironment before the recognizer meant to see them is built. The
 * last test calls the switch parsers directly.
 */
#include <gtest/gtest.h>

#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/asr/streaming/multilingual/detail/MultilingualSwitches.hpp"
#include "tests/Rivulet/asr/streaming/multilingual/MultilingualFakeModels.hpp"
#include "tests/support/ScopedEnvironment.hpp"

namespace rivulet {
namespace {

using namespace multilingual_test;
using testing_support::ScopedEnvironment;

// Turns the running frame number, at two frames a chunk, into a token from 1 to 15: chunk 1, frame
// 0 gives 1 + 2 % 15 = 3, or "w3". A lost, repeated or swapped chunk therefore shows in the text.
// Chunk 7, frame 1 wraps round to token 1 again.
std::vector<int> oneWordPerFrame(int chunk, int frame) { return {1 + (chunk * 2 + frame) % 15}; }

TEST(StreamingNemotronMultilingualDecodeTest, TheStepModelFollowsThePathPrecedence) {
  struct Case {
    std::set<std::string> files;
    bool projection;
    std::string expected;  // the model that decides every token; empty: no decode path
  };
  // The rows drop the preferred file one at a time. The third differs from the second only in the
  // missing projection: decoder_joint_noencproj cannot run without it, and the choice then falls
  // to the bare decoder and joint, not to decoder_joint. The last row has the same gap but no bare
  // pair to fall back on, so nothing can decode.
  const std::vector<Case> cases{
      {{"encoder", "decoder_joint_argmax", "decoder_joint_noencproj", "decoder_joint", "decoder", "joint"},
       true,
       "decoder_joint_argmax"},
      {{"encoder", "decoder_joint_noencproj", "decoder_joint", "decoder", "joint"},
       true,
       "decoder_joint_noencproj"},
      {{"encoder", "decoder_joint_noencproj", "decoder_joint", "decoder", "joint"}, false, "joint"},
      {{"encoder", "decoder_joint", "decoder", "joint"}, false, "decoder_joint"},
      {{"encoder", "decoder", "joint"}, true, "joint"},
      {{"encoder", "decoder_joint_noencproj"}, false, ""},
  };
  for (const Case& c : cases) {
    MultilingualModels models(c.files);
    models.script = oneWordPerFrame;
    models.withProjection = c.projection;
    auto recognizer = models.recognizer();
    if (c.expected.empty()) {
      try {
        // The recognizer was built outside the try block, so loading such a folder must succeed;
        // the missing path is reported when the first full chunk is processed.
        recognizer->process(std::vector<float>(kChunk));
        ADD_FAILURE() << "no decode path";
      } catch (const ASRError& error) {
        EXPECT_STREQ(error.what(),
                     "ASR processing failed: No decode path: need a fused decoder_joint (B1/B3/B2) or bare "
                     "decoder+joint");
      }
      continue;
    }
    // Calls made while the recognizer was being built are taken off below, so that just those for
    // the audio are counted.
    const int warmup = models.calls(c.expected);
    recognizer->process(std::vector<float>(2 * kChunk));
    EXPECT_EQ(recognizer->finish(), "w1 w2 w3 w4") << c.expected;
    EXPECT_EQ(models.calls(c.expected) - warmup, 8) << c.expected;  // one token and one blank per frame
    for (const char* other : {"decoder_joint_argmax", "decoder_joint_noencproj", "decoder_joint"})
      if (other != c.expected) {
        // No baseline is subtracted here: a fused model that was passed over must not run even
        // while loading.
        EXPECT_EQ(models.calls(other), 0) << c.expected << " " << other;
      }
  }
  // A decoder without joint or fused step is no decode path at all.
  MultilingualModels halfBare({"encoder", "decoder"});
  EXPECT_THROW(halfBare.recognizer()->process(std::vector<float>(kChunk)), ASRError);
}

// Loads two folders into one recognizer in turn. Both have a fused step model, but of different
// kinds, so a call counted in the first set would reveal a model left over from it.
TEST(StreamingNemotronMultilingualDecodeTest, ASecondLoadKeepsNoModelOfTheFirstFolder) {
  MultilingualModels first({"encoder", "decoder", "joint", "decoder_joint_noencproj"});
  MultilingualModels second({"encoder", "decoder_joint_argmax"});
  first.script = second.script = oneWordPerFrame;
  first.withProjection = second.withProjection = true;
  // One loader serving both folders' models.
  StreamingNemotronMultilingualAsrManager recognizer(
      std::nullopt,
      [&](const std::filesystem::path& file, const platform::ModelConfiguration& configuration) {
        // The two sets use the same file names, so the folder is what tells them apart; anything
        // outside the first folder is served from the second set.
        return (file.parent_path() == first.folder() ? first.files : second.files)
            .loader()(file, configuration);
      });
  recognizer.loadModels(first.folder());
  recognizer.loadModels(second.folder());
  recognizer.process(std::vector<float>(kChunk));
  EXPECT_EQ(recognizer.finish(), "w1 w2");
  EXPECT_EQ(first.calls("decoder_joint_noencproj"), 0);
  EXPECT_GT(second.calls("decoder_joint_argmax"), 1);
}

TEST(StreamingNemotronMultilingualDecodeTest, ATenthTokenEndsAFrame) {
  MultilingualModels models({"encoder", "decoder_joint_argmax"});
  models.script = [](int chunk, int frame) -> std::vector<int> {
    // Eleven tokens are scripted for one frame, one more than the search accepts. w11 must be
    // dropped, not carried over into frame 1.
    if (chunk == 0 && frame == 0) return {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    return {};
  };
  auto recognizer = models.recognizer();
  recognizer->process(std::vector<float>(kChunk));
  EXPECT_EQ(recognizer->getPartialTranscript(), "w1 w2 w3 w4 w5 w6 w7 w8 w9 w10");
}

// One script with the window counts and text expected from it. Each window is either all blank or
// a hit, so windows equals allBlank plus hits in every row.
struct SpeculativeCase {
  std::string name;
  std::function<std::vector<int>(int, int)> script;
  std::int64_t windows, allBlank, hits;
  std::string text;
};

// Checks the search that looks at up to eight frames at once. A window without a token is passed
// over whole; at the first frame with one, that frame is decoded to its end and the next window
// starts at the frame after it.
TEST(StreamingNemotronMultilingualDecodeTest, SpeculativeWindowsPassOverBlanksAndDrainAtHits) {
  // With 14 frames, an all-blank chunk takes windows 0..7 and 8..13. A token at frame 13 is found
  // in the second of these and leaves no frames for a third. A token in every frame restarts the
  // window each time, giving 14 windows and 14 hits.
  const std::vector<SpeculativeCase> cases{
      {"all blank", [](int, int) { return std::vector<int>{}; }, 2, 2, 0, ""},
      // Windows 0..7 (hit at 3), 4..11, 12..13.
      {"hit at 3", [](int, int f) { return f == 3 ? std::vector<int>{1} : std::vector<int>{}; }, 3, 2, 1,
       "w1"},
      {"ten at 3",
       [](int, int f) {
         return f == 3 ? std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11} : std::vector<int>{};
       },
       3, 2, 1, "w1 w2 w3 w4 w5 w6 w7 w8 w9 w10"},
      {"last frame",
       [](int, int f) {
         return f == 13 ? std::vector<int>{5, 6} : std::vector<int>{};
       },
       2, 1, 1, "w5 w6"},
      {"every frame", [](int, int f) { return std::vector<int>{1 + f}; }, 14, 0, 14,
       "w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11 w12 w13 w14"},
  };
  for (const SpeculativeCase& c : cases) {
    MultilingualModels models(
        {"encoder", "decoder", "joint", "decoder_joint_argmax", "joint_noencproj_batched"});
    models.withProjection = true;
    models.frames = 14;
    models.script = c.script;
    auto recognizer = models.recognizer();
    recognizer->process(std::vector<float>(kChunk));
    const auto counters = recognizer->counters();
    EXPECT_EQ(counters.specWindowsTotal, c.windows) << c.name;
    EXPECT_EQ(counters.specWindowsAllBlank, c.allBlank) << c.name;
    EXPECT_EQ(counters.specWindowsHitNonBlank, c.hits) << c.name;
    EXPECT_EQ(recognizer->getPartialTranscript(), c.text) << c.name;
    // Tokens at a hit come from the fused step model, so the single-frame joint stays unused
    // although it is in the set.
    EXPECT_EQ(models.calls("joint"), 0) << c.name;

    // The per-frame search finds the same tokens at the same times.
    ScopedEnvironment environment;
    // Set inside the loop body, so that it ends with this pass; the next row's first recognizer
    // needs the windows switched on again.
    environment.set("RIVULET_ENABLE_SMART_SPECULATIVE", "No");
    auto plain = models.recognizer();
    plain->process(std::vector<float>(kChunk));
    EXPECT_EQ(plain->getPartialTranscript(), c.text) << c.name;
    EXPECT_EQ(plain->getTokenTimings(), recognizer->getTokenTimings()) << c.name;
    EXPECT_EQ(plain->counters().specWindowsTotal, 0) << c.name;
  }
}

// The window length is read from the second dimension of the batched joint's encoder_proj input:
// {1, 4, 640} gives 4. A shape without that dimension, such as {640}, gives the default of 8.
TEST(StreamingNemotronMultilingualDecodeTest, TheWindowLengthComesFromTheBatchedJoint) {
  MultilingualModels models({"encoder", "decoder", "joint", "decoder_joint_argmax"});
  models.replace("joint_noencproj_batched",
                 {.inputs = {{"encoder_proj", platform::MultiArrayDataType::float32, {1, 4, 640}},
                             {"decoder", platform::MultiArrayDataType::float32, {1, -1, 1}}}});
  models.withProjection = true;
  models.frames = 14;
  auto recognizer = models.recognizer();
  EXPECT_EQ(recognizer->jointNoEncProjBatchedK(), 4);
  recognizer->process(std::vector<float>(kChunk));
  EXPECT_EQ(recognizer->counters().specWindowsAllBlank, 4);  // 4 + 4 + 4 + 2 frames

  MultilingualModels flat({"encoder", "decoder", "joint", "decoder_joint_argmax"});
  flat.replace("joint_noencproj_batched",
               {.inputs = {{"encoder_proj", platform::MultiArrayDataType::float32, {640}}}});
  EXPECT_EQ(flat.recognizer()->jointNoEncProjBatchedK(), 8);
}

// While one chunk is decoded the next may already be encoded. Three chunks must still cost three
// encoder calls, so an encoding made ahead is used and not made again.
TEST(StreamingNemotronMultilingualDecodeTest, TheNextChunkIsEncodedAheadWithTheSameResult) {
  MultilingualModels models({"encoder", "decoder_joint_argmax"});
  models.script = oneWordPerFrame;
  auto ahead = models.recognizer();
  ahead->process(std::vector<float>(3 * kChunk));
  EXPECT_EQ(ahead->getPartialTranscript(), "w1 w2 w3 w4 w5 w6");
  EXPECT_EQ(models.encoderCalls, 3);
  const std::uint64_t encoding = ahead->counters().encNanos;
  ahead->process(std::vector<float>{});  // nothing new
  EXPECT_EQ(ahead->counters().encNanos, encoding);

  ScopedEnvironment environment;
  environment.set("RIVULET_DISABLE_TRIPLE_STAGE", "");
  auto own = models.recognizer();
  own->process(std::vector<float>(3 * kChunk));
  EXPECT_EQ(own->getPartialTranscript(), "w1 w2 w3 w4 w5 w6");
  // Equal text would not reveal tokens placed in the wrong chunk, so the times are compared as
  // well.
  EXPECT_EQ(own->getTokenTimings(), ahead->getTokenTimings());
}

// A stateful encoder changes its own caches on every call, so an extra or early call would alter
// what later chunks see. Three chunks must therefore mean exactly three stateful calls.
TEST(StreamingNemotronMultilingualDecodeTest, AStatefulEncoderKeepsItsCachesAndEncodesEveryChunkItself) {
  MultilingualModels models({"decoder_joint_argmax"});
  models.replace("encoder", {.states = {{"cache", platform::MultiArrayDataType::float32, {1}}}});
  models.script = oneWordPerFrame;
  auto recognizer = models.recognizer();
  recognizer->process(std::vector<float>(3 * kChunk));
  EXPECT_EQ(models.statefulCalls, 3);
  EXPECT_EQ(recognizer->getPartialTranscript(), "w1 w2 w3 w4 w5 w6");

  // Adopting a set with a stateful encoder gives each recognizer a state of its own.
  const auto set = StreamingNemotronMultilingualAsrManager::preloadShared(models.folder(), std::nullopt,
                                                                          models.files.loader());
  EXPECT_TRUE(set.encoderIsStateful);
  StreamingNemotronMultilingualAsrManager adopted;
  adopted.loadFromShared(set);
  // The first recognizer's three calls are in the same counter, so it is zeroed before the
  // adopting one runs.
  models.statefulCalls = 0;
  adopted.process(std::vector<float>(kChunk));
  EXPECT_EQ(models.statefulCalls, 1);
}

// With the default hang-over of 2, skipping begins at the second quiet chunk in a row: of loud,
// quiet, quiet, quiet, loud, the third and fourth are skipped and three are processed.
TEST(StreamingNemotronMultilingualDecodeTest, QuietChunksAreSkippedAfterTheHangOver) {
  ScopedEnvironment environment;
  environment.set("RIVULET_VAD_RMS_THRESHOLD", "0.01");
  MultilingualModels models({"encoder", "decoder_joint_argmax"});
  models.byCall = true;
  models.script = [](int call, int frame) {
    return frame == 0 ? std::vector<int>{1 + call} : std::vector<int>{};
  };
  auto recognizer = models.recognizer();
  for (const auto& chunk : {loud(kChunk), quiet(kChunk), quiet(kChunk), quiet(kChunk), loud(kChunk)})
    recognizer->process(chunk);
  const auto counters = recognizer->counters();
  EXPECT_EQ(counters.chunkCount, 5);
  EXPECT_EQ(counters.vadSkipCount, 2);
  EXPECT_EQ(recognizer->processedChunks(), 3);
  // The skipped chunks still move the clock on: the last chunk starts at frame 8.
  const auto timings = recognizer->getTokenTimings();
  ASSERT_EQ(timings.size(), 3u);
  // Four chunks of two frames come before the last one, and a frame lasts 0.08 s, so its token
  // starts at 0.64 s. Counting processed chunks alone would give frame 4.
  EXPECT_DOUBLE_EQ(timings.back().startTime, 8 * 0.08);

  // A hang-over of 1 skips the very first quiet chunk. The leading plus sign is accepted as part
  // of the number.
  environment.set("RIVULET_VAD_HANGOVER_CHUNKS", "+1");
  auto eager = models.recognizer();
  eager->process(quiet(kChunk));
  EXPECT_EQ(eager->counters().vadSkipCount, 1);
}

TEST(StreamingNemotronMultilingualDecodeTest, EnvironmentSwitchesParseAsDocumented) {
  struct Case {
    std::optional<std::string> value;
    float vad;
    std::int64_t hangover;
    float rescue;
    bool rescueOn;
  };
  // Each string goes to all four parsers. The voice threshold takes values above 0 and below 1,
  // else 0, which is why "1" and "1.5" give 0. The hang-over takes whole numbers from 1 up, else
  // 2. The rescue threshold takes any number, even a negative one, else 0.0025. Rescue stays on
  // when unset or for "0", "FALSE" and "No"; "1", "yes" and "abc" turn it off, so that variable
  // works as a disabling switch.
  const std::vector<Case> cases{
      {std::nullopt, 0, 2, 0.0025f, true}, {"0", 0, 2, 0, true},         {"1", 0, 1, 1, false},
      {"1.5", 0, 2, 1.5f, false},          {"-0.1", 0, 2, -0.1f, false}, {"abc", 0, 2, 0.0025f, false},
      {"0.01", 0.01f, 2, 0.01f, false},    {"-3", 0, 2, -3, false},      {"FALSE", 0, 2, 0.0025f, true},
      {"No", 0, 2, 0.0025f, true},         {"", 0, 2, 0.0025f, false},   {"yes", 0, 2, 0.0025f, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(detail::parseVadRmsThreshold(c.value), c.vad) << c.value.value_or("unset");
    EXPECT_EQ(detail::parseVadHangoverChunks(c.value), c.hangover) << c.value.value_or("unset");
    EXPECT_EQ(detail::parseRescueRmsThreshold(c.value), c.rescue) << c.value.value_or("unset");
    EXPECT_EQ(detail::parseBlankRescueEnabled(c.value), c.rescueOn) << c.value.value_or("unset");
  }
}

}  // namespace
}  // namespace rivulet
