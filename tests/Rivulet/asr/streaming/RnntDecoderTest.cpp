/*
 * Runs the transducer's decoding loop against scripted models, so that the expected tokens follow
 * from a table of frame numbers. An encoder frame carries its own index, the prediction network
 * hands the last token to the joint, and the joint looks both up in the script to pick the next
 * token or a blank. The tests then read the token ids, their frames, the decoder's kept state and
 * the models' call counts. That state outlives a call, which is why reset and failed calls have
 * tests of their own.
 */
#include <gtest/gtest.h>

#include <map>

#include "Rivulet/asr/streaming/RnntDecoder.hpp"
#include "Rivulet/asr/streaming/RnntDecoderError.hpp"
#include "tests/Rivulet/asr/streaming/StreamingFakeModels.hpp"

namespace rivulet {
namespace {

using namespace streaming_test;

// An encoder output whose frame t holds t; a prediction network that passes the token on
// and counts its states in h; a joint that emits, on frame t, the tokens scripted for t
// one after another (it knows its place by the last token), then a blank.
class ScriptedRnnt {
 public:
  // Both model lambdas keep `this`, so the object has to stay where it is and outlive the
  // decoders' calls; a copy's models would still read the original's script and flags.
  explicit ScriptedRnnt(std::map<int, std::vector<int>> script) : script_(std::move(script)) {
    decoder = scripted([this](const platform::FeatureProvider& input) {
      decoderTargets.push_back(static_cast<int>(scalar(input, "targets")));
      const auto h = *input.featureValue("h_in");
      platform::FeatureDictionary out{{"decoder", floats({1, 1, decoderPositions}, 0)},
                                      {"h_out", floats({1, 1, 640}, static_cast<float>(h.value(0) + 1))},
                                      {"c_out", floats({1, 1, 640}, 0)}};
      // Only the last time position carries the token.
      out["decoder"].setValue({0, 0, decoderPositions - 1}, scalar(input, "targets"));
      return out;
    });
    joint = scripted([this](const platform::FeatureProvider& input) {
      if (failJoint) throw std::runtime_error("joint failed");
      const int frame = static_cast<int>(scalar(input, "encoder_step"));
      const int last = static_cast<int>(input.featureValue("decoder_step")->value(0));
      platform::FeatureDictionary out;
      if (!omitTokenId) out["token_id"] = int32s({1}, next(frame, last));
      return out;
    });
  }

  // The place is the position after the last token found in the frame's list: with {5, 6, 7} and 5
  // last, 6 comes next, and after 7 a blank. A last token that is not in the list starts it from
  // the beginning. A frame whose list begins with the token emitted just before would skip it, so
  // neighbouring frames need different tokens.
  int next(int frame, int last) const {
    const auto found = script_.find(frame);
    if (found == script_.end()) return RnntDecoder::kBlankId;
    const auto& tokens = found->second;
    std::size_t at = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i)
      if (tokens[i] == last) at = i + 1;
    return at < tokens.size() ? tokens[at] : RnntDecoder::kBlankId;
  }

  static platform::MultiArray frames(int count) {
    platform::MultiArray encoded = floats({1, 1, count}, 0);
    for (int t = 0; t < count; ++t) encoded.setValue(t, t);
    return encoded;
  }

  std::shared_ptr<testing_support::FakeModel> decoder, joint;
  std::vector<int> decoderTargets;
  std::int64_t decoderPositions = 1;
  bool failJoint = false;
  bool omitTokenId = false;

 private:
  std::map<int, std::vector<int>> script_;
};

TEST(RnntDecoderTest, DecodesTheValidFramesWithAtMostTwoSymbolsEach) {
  // In the last row frame 1 gives 5 and 6 and reaches the limit of two; frame 2 is then asked with
  // 6 as the last token, not in its list, and gives 9. A skip of 4 leaves none of the 4 frames, so
  // the joint is not run.
  const struct {
    std::map<int, std::vector<int>> script;
    std::int64_t skip;
    std::optional<std::int64_t> valid;
    std::vector<std::int64_t> ids, frames;
  } cases[] = {
      {{{0, {5}}, {1, {6}}, {2, {7}}, {3, {8}}}, 0, 2, {5, 6}, {0, 1}},
      {{{0, {5}}, {1, {6}}, {2, {7}}, {3, {8}}}, 0, std::nullopt, {5, 6, 7, 8}, {0, 1, 2, 3}},
      {{{0, {5}}, {3, {8}}}, 4, std::nullopt, {}, {}},
      {{{1, {5, 6, 7}}, {2, {9}}}, 0, std::nullopt, {5, 6, 9}, {1, 1, 2}},  // the third is never asked for
  };
  for (const auto& row : cases) {
    ScriptedRnnt models(row.script);
    RnntDecoder decoder(models.decoder, models.joint);
    const DecodeResult result = decoder.decodeWithEOU(ScriptedRnnt::frames(4), 0, row.skip, row.valid);
    EXPECT_EQ(result.tokenIds, row.ids);
    EXPECT_EQ(result.tokenFrames, row.frames);
    EXPECT_FALSE(result.eouDetected);
    if (row.skip >= 4) {
      EXPECT_EQ(models.joint->predictionCount(), 0);
    }
  }
}

TEST(RnntDecoderTest, EndOfUtteranceIsReportedAndTheFramesAfterItAreStillDecoded) {
  // The end token on frame 3 sets the flag but joins neither the ids nor the frames, and frame 5
  // still gives its 9.
  ScriptedRnnt models({{0, {5}}, {1, {6}}, {3, {RnntDecoder::kEouId}}, {5, {9}}});
  RnntDecoder decoder(models.decoder, models.joint);
  const DecodeResult result = decoder.decodeWithEOU(ScriptedRnnt::frames(6));
  EXPECT_TRUE(result.eouDetected);
  EXPECT_EQ(result.tokenIds, (std::vector<std::int64_t>{5, 6, 9}));
  EXPECT_EQ(result.tokenFrames, (std::vector<std::int64_t>{0, 1, 5}));
  EXPECT_EQ(decoder.lastToken(), 9);
}

TEST(RnntDecoderTest, BlankKeepsTheStateAndResetFeedsTheBlankAndZeros) {
  ScriptedRnnt models(std::map<int, std::vector<int>>{{0, {5}}});
  RnntDecoder decoder(models.decoder, models.joint);
  decoder.decodeWithEOU(ScriptedRnnt::frames(3));
  EXPECT_EQ(decoder.lastToken(), 5);
  EXPECT_EQ(decoder.hState().value(0), 1);  // one emission, the blanks' states dropped
  // Frame 0 takes two steps, fed 1026 and then 5, and frames 1 and 2 take one blank step each.
  EXPECT_EQ(models.decoderTargets, (std::vector<int>{1026, 5, 5, 5}));
  // Without it the next call would start from 5, find that token already said on frame 0 and get a
  // blank.
  decoder.resetState();
  models.decoderTargets.clear();
  decoder.decodeWithEOU(ScriptedRnnt::frames(1), 0, 0, 1);
  EXPECT_EQ(models.decoderTargets, (std::vector<int>{1026, 5}));
  EXPECT_EQ(decoder.hState().value(0), 1);
}

TEST(RnntDecoderTest, TheFusedModelTakesEveryStep) {
  ScriptedRnnt reference({{0, {5}}, {1, {6}}});
  auto fused = scripted([&](const platform::FeatureProvider& input) {
    const int token = reference.next(static_cast<int>(scalar(input, "encoder_step")),
                                     static_cast<int>(scalar(input, "targets")));
    return platform::FeatureDictionary{{"token_id", int32s({1}, token)},
                                       {"h_out", floats({1, 1, 640}, 0)},
                                       {"c_out", floats({1, 1, 640}, 0)}};
  });
  RnntDecoder decoder(reference.decoder, reference.joint, fused);
  EXPECT_EQ(decoder.decodeWithEOU(ScriptedRnnt::frames(2)).tokenIds, (std::vector<std::int64_t>{5, 6}));
  EXPECT_EQ(reference.decoder->predictionCount(), 0);
  // Two frames with a token and a blank each.
  EXPECT_EQ(fused->predictionCount(), 4);
}

TEST(RnntDecoderTest, TheLastDecoderPositionReachesTheJoint) {
  ScriptedRnnt models({{0, {5}}, {1, {6}}});
  // Positions 0 and 1 hold zero. Taken from there, the joint would find no 0 in the list and give
  // 5 again on frame 0 instead of a blank.
  models.decoderPositions = 3;
  RnntDecoder decoder(models.decoder, models.joint);
  EXPECT_EQ(decoder.decodeWithEOU(ScriptedRnnt::frames(2)).tokenIds, (std::vector<std::int64_t>{5, 6}));
}

TEST(RnntDecoderTest, AFailedCallLeavesTheStateAsItWas) {
  ScriptedRnnt models({{0, {5}}, {1, {6}}});
  RnntDecoder decoder(models.decoder, models.joint);
  models.omitTokenId = true;
  try {
    decoder.decodeWithEOU(ScriptedRnnt::frames(2));
    ADD_FAILURE() << "no token_id";
  } catch (const RnntDecoderError& error) {
    EXPECT_STREQ(error.what(), "RNNT decoder missing expected output: token_id");
  }
  models.omitTokenId = false;
  int calls = 0;
  auto failing = scripted([&](const platform::FeatureProvider& input) {
    // The first call gives 5, the second a blank on frame 0, and the third fails on frame 1, when
    // a token has already been emitted. The count then moves past 3, so the retry runs through.
    if (++calls == 3) throw std::runtime_error("joint failed");
    return platform::FeatureDictionary{
        {"token_id",
         int32s({1}, models.next(static_cast<int>(scalar(input, "encoder_step")),
                                 static_cast<int>(input.featureValue("decoder_step")->value(0))))}};
  });
  RnntDecoder failingDecoder(models.decoder, failing);
  EXPECT_THROW(failingDecoder.decodeWithEOU(ScriptedRnnt::frames(2)), std::runtime_error);
  EXPECT_EQ(failingDecoder.lastToken(), RnntDecoder::kBlankId);
  EXPECT_EQ(failingDecoder.hState().value(0), 0);
  // The retry decodes the same tokens once.
  EXPECT_EQ(failingDecoder.decodeWithEOU(ScriptedRnnt::frames(2)).tokenIds,
            (std::vector<std::int64_t>{5, 6}));
}

}  // namespace
}  // namespace rivulet
