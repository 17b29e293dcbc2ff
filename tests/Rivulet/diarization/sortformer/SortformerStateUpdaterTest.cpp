/*
 * Feeds the streaming state updater frames whose contents give away their frame number, so the
 * FIFO and speaker cache can be checked by the numbers they hold. Arrays are flat, frame after
 * frame, and a chunk is left context, core, then right context. An update reads predictions for
 * cache, FIFO and chunk in that order, returns the core's as confirmed and the right context's as
 * tentative, and moves older FIFO frames into the cache, which is compressed when it overflows.
 * State carries over between calls, so their order matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Rivulet/diarization/sortformer/SortformerError.hpp"
#include "Rivulet/diarization/sortformer/SortformerStateUpdater.hpp"
#include "Rivulet/diarization/sortformer/detail/SpeakerCacheScores.hpp"

namespace rivulet {
namespace {

constexpr int N = SortformerConfig::numSpeakers;
constexpr int D = SortformerConfig::preEncoderDims;
constexpr float kInf = std::numeric_limits<float>::infinity();

// Frame t's embedding holds t in every dimension.
std::vector<float> embeddings(int first, int count) {
  std::vector<float> out;
  for (int t = first; t < first + count; ++t) out.insert(out.end(), D, static_cast<float>(t));
  return out;
}

// A designed conversation: speaker 0 on even frames, speaker 1 on multiples of 3, speaker 3
// in the first four frames, speaker 2 never.
std::vector<float> truth(int first, int count) {
  std::vector<float> out;
  for (int t = first; t < first + count; ++t) {
    out.push_back(t % 2 == 0 ? 0.9f : 0.0f);
    out.push_back(t % 3 == 0 ? 0.8f : 0.0f);
    out.push_back(0.0f);
    out.push_back(t < 4 ? 0.6f : 0.0f);
  }
  return out;
}

TEST(SortformerStateUpdaterTest, ShortArraysAreRefusedWithTheirCounts) {
  const SortformerStateUpdater updater(SortformerConfig::defaultPreset());
  struct Case {
    int fifoFrames, chunkFrames, left, right;
    std::size_t preds;
    SortformerError::Kind kind;
    const char* message;
  };
  // The messages count floats, not frames, with N = 4 and D = 512. 14 frames less 1 left and 7
  // right give a core of 6: confirmed predictions need (1 + 6) * 4 = 28 floats, tentative ones 14
  // * 4 = 56. The empty chunk lacks even its left frame, 512 floats. In the last case 4 floats are
  // too few for any part, and the FIFO's 2 * 4 = 8 is reported first.
  const Case cases[] = {
      {0, 14, 1, 7, 55, SortformerError::Kind::insufficientPredsLength,
       "Insufficient preds length: Not enough predictions for tentative predictions in streaming update: 56 "
       "> 55"},
      {0, 14, 1, 7, 27, SortformerError::Kind::insufficientPredsLength,
       "Insufficient preds length: Not enough predictions for chunk in streaming update: 28 > 27"},
      {0, 0, 1, 0, 40, SortformerError::Kind::insufficientChunkLength,
       "Insufficient chunk length: Not enough chunk embeddings for streaming update: 512 > 0"},
      {2, 13, 0, 7, 4, SortformerError::Kind::insufficientPredsLength,
       "Insufficient preds length: Not enough predictions for FIFO in streaming update: 8 > 4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    SortformerStreamingState state(SortformerConfig::defaultPreset());
    state.fifo = embeddings(0, c.fifoFrames);
    state.fifoLength = c.fifoFrames;
    try {
      updater.streamingUpdate(state, embeddings(0, c.chunkFrames), std::vector<float>(c.preds, 0.5f), c.left,
                              c.right);
      FAIL() << "no error";
    } catch (const SortformerError& error) {
      EXPECT_EQ(error.kind(), c.kind);
      EXPECT_STREQ(error.what(), c.message);
    }
    EXPECT_EQ(state.fifoLength, c.fifoFrames);
    EXPECT_EQ(state.fifo.size(), static_cast<std::size_t>(c.fifoFrames) * D);
    EXPECT_EQ(state.spkcacheLength, 0);
  }
}

TEST(SortformerStateUpdaterTest, TheCoreJoinsTheFifoAndTheSplitFollowsTheLayout) {
  const SortformerStateUpdater updater(SortformerConfig::defaultPreset());
  SortformerStreamingState state(SortformerConfig::defaultPreset());
  EXPECT_EQ(state.meanSilenceEmbedding, std::vector<float>(D, 0.0f));
  EXPECT_FALSE(state.fifoPreds);

  // First chunk: no left context, 6 core and 7 right-context frames.
  auto result = updater.streamingUpdate(state, embeddings(0, 13), truth(0, 13), 0, 7);
  EXPECT_EQ(result.confirmed, truth(0, 6));
  EXPECT_EQ(result.tentative, truth(6, 7));
  EXPECT_EQ(result.confirmedFrameCount(), 6);
  EXPECT_EQ(result.tentativeFrameCount(), 7);
  EXPECT_EQ(state.fifoLength, 6);
  EXPECT_EQ(state.fifo, embeddings(0, 6));
  EXPECT_EQ(*state.fifoPreds, truth(0, 6));

  // Next chunk: predictions cover the 6 FIFO frames first, then left context, core, right.
  std::vector<float> preds = truth(100, 6);  // the model's new view of the FIFO frames
  // Frame 5 comes again as left context, 6 to 11 are the core and 12 to 18 the right context. The
  // left frame must be skipped on appending, or the FIFO would hold frame 5 twice.
  const auto chunk = truth(5, 14);
  preds.insert(preds.end(), chunk.begin(), chunk.end());
  result = updater.streamingUpdate(state, embeddings(5, 14), preds, 1, 7);
  EXPECT_EQ(result.confirmed, truth(6, 6));
  EXPECT_EQ(state.fifo, embeddings(0, 12));
  // The predictions stored for the FIFO are replaced by the new view, not kept from the first
  // call; frames from 100 on give a pattern that differs from truth(0, 6).
  auto expectedFifoPreds = truth(100, 6);
  const auto core = truth(6, 6);
  expectedFifoPreds.insert(expectedFifoPreds.end(), core.begin(), core.end());
  EXPECT_EQ(*state.fifoPreds, expectedFifoPreds);

  // A chunk of contexts only adds nothing.
  result = updater.streamingUpdate(state, embeddings(0, 8), std::vector<float>((12 + 8) * N, 0.1f), 1, 7);
  EXPECT_TRUE(result.confirmed.empty());
  EXPECT_EQ(state.fifoLength, 12);
}

TEST(SortformerStateUpdaterTest, AnOverflowingCacheKeepsEachSpeakersClearestFramesAndASilenceReserve) {
  // Cores of 4 frames, FIFO of 4, cache of 16 (4 speakers × 3 reserve frames + 4), moves of 4.
  const SortformerConfig config(std::nullopt, SortformerConfig::ModelPrecision::fp16, 4, 0, 0, 4, 16, 4);
  const SortformerStateUpdater updater(config);
  SortformerStreamingState state(config);
  for (int call = 0; call < 6; ++call) {
    // Equals 4 * call: the cache holds the oldest frames and the FIFO the last 4, so row t of
    // truth(0, first + 4) is frame t.
    const int first = state.spkcacheLength + state.fifoLength;  // no compression yet: frames are contiguous
    updater.streamingUpdate(state, embeddings(first, 4), truth(0, first + 4), 0, 0);
    // From the second call on, 4 frames move to the cache per call, so call 4 fills it to exactly
    // 16 without compression. The next move would make 20 and forces it.
    if (call < 5) {
      EXPECT_EQ(state.spkcacheLength, 4 * call) << call;
      EXPECT_FALSE(state.spkcachePreds);
    }
  }
  // Frames 5, 7, 11, 13, 17 and 19 were silent when they left the FIFO.
  EXPECT_EQ(state.silenceFrameCount, 6);
  // (5 + 7 + 11 + 13 + 17 + 19) / 6 = 72 / 6 = 12.
  EXPECT_EQ(state.meanSilenceEmbedding, std::vector<float>(D, 12.0f));

  ASSERT_EQ(state.spkcacheLength, 16);
  ASSERT_EQ(state.spkcache.size(), 16u * D);
  ASSERT_TRUE(state.spkcachePreds);
  ASSERT_EQ(state.spkcachePreds->size(), 16u * N);
  // Speaker 0 keeps its boosted newest frame 16 and its best earlier frame 4, speaker 1 its
  // earliest best frame 9, speaker 3 frame 1; speaker 2 never spoke and has only its reserve.
  const float s = 12;
  // Rows run speaker by speaker, kept frames in time order and then 3 reserve rows: 5 + 4 + 3 + 4
  // = 16. In the kept frames the speaker talks alone: 4 and 16 are no multiples of 3, 9 is odd,
  // and 1 is the one frame with speaker 3 by itself.
  const std::vector<float> kept = {4, 16, s, s, s, 9, s, s, s, s, s, s, 1, s, s, s};
  for (int row = 0; row < 16; ++row) {
    EXPECT_EQ(state.spkcache[static_cast<std::size_t>(row) * D], kept[static_cast<std::size_t>(row)]) << row;
    EXPECT_EQ(state.spkcache[static_cast<std::size_t>(row) * D + D - 1], kept[static_cast<std::size_t>(row)]);
  }
  const std::vector<float> row4(state.spkcachePreds->begin(), state.spkcachePreds->begin() + N);
  EXPECT_EQ(row4, truth(4, 1));
  const std::vector<float> silenceRow(state.spkcachePreds->begin() + 2 * N,
                                      state.spkcachePreds->begin() + 3 * N);
  EXPECT_EQ(silenceRow, std::vector<float>(N, 0.0f));
  EXPECT_EQ(state.fifoLength, 4);
}

TEST(SpeakerCacheScoresTest, ScoresDisablingBoostsAndSelection) {
  const std::vector<float> preds = {0.9f, 0.1f};
  // Both 1 - 0.9 and the second 0.1 are raised to the floor of 0.25 before the logarithm. For
  // speaker 0 the two log 0.25 terms cancel, which leaves about 0.48.
  const auto scores = detail::logPredScores(preds, 1, 2, 0.25f);
  EXPECT_NEAR(scores[0], 2 * std::log(0.9f) + std::log(2.0f), 1e-5);
  EXPECT_NEAR(scores[1], 2 * std::log(0.25f) + std::log(2.0f), 1e-5);

  // Probabilities at or below 0.5 never count; non-positive scores go once a speaker has
  // enough positive frames.
  const std::vector<float> p = {0.9f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f};
  struct Case {
    int minPositive;
    std::vector<float> expected;
  };
  // Speaker 1's score 5 sits on probability 0.5 and goes before positives are counted, which
  // leaves just the 2. So its 0 is disabled with a minimum of 1 but stays with a minimum of 2.
  // Speaker 0 has positives 1 and 3, enough in both cases to lose its -1.
  const Case cases[] = {
      {1, {1.0f, -kInf, -kInf, 2.0f, 3.0f, -kInf}},
      {2, {1.0f, -kInf, -kInf, 2.0f, 3.0f, 0.0f}},  // speaker 1 has one positive frame only
  };
  for (const auto& c : cases) {
    std::vector<float> s = {1.0f, 5.0f, -1.0f, 2.0f, 3.0f, 0.0f};
    detail::disableLowScores(p, s, 3, 2, c.minPositive);
    EXPECT_EQ(s, c.expected) << c.minPositive;
  }

  std::vector<float> boosted = {1.0f, -kInf, 2.0f, 0.5f, 1.0f, 0.5f, 2.0f, 0.0f};  // 4 frames, 2 speakers
  // The top 2 are picked per speaker, not over the whole table: both 2s for speaker 0, both 0.5s
  // for speaker 1.
  detail::boostTopKScores(boosted, 4, 2, 2, 10.0f);
  EXPECT_EQ(boosted, (std::vector<float>{1.0f, -kInf, 12.0f, 10.5f, 1.0f, 10.5f, 12.0f, 0.0f}));

  // 3 frames (the last a silence reserve) × 2 speakers into 5 slots.
  const std::vector<float> ranked = {0.3f, -kInf, 0.1f, 0.2f, kInf, kInf};
  // Ranking runs over speaker * 3 + frame. The five best are entries 0, 1, 2, 4 and 5, put back in
  // that order; modulo 3 they are frames 0, 1, 2, 1, 2. Frame 2 is the reserve, so its slots are
  // marked disabled and point at 0.
  const auto slots = detail::topKIndices(ranked, 3, 2, 5, 1, SortformerConfig::maxIndex);
  EXPECT_EQ(slots.indices, (std::vector<int>{0, 1, 0, 1, 0}));
  EXPECT_EQ(slots.disabled, (std::vector<bool>{false, false, true, false, true}));
  EXPECT_TRUE(detail::topKIndices(ranked, 3, 2, 0, 1, SortformerConfig::maxIndex).indices.empty());
}

TEST(SortformerStateUpdaterTest, SigmoidAndStateCleanup) {
  EXPECT_TRUE(SortformerStateUpdater::applySigmoid({}).empty());
  const auto values = SortformerStateUpdater::applySigmoid({0.0f, 100.0f});
  EXPECT_EQ(values[0], 0.5f);
  EXPECT_NEAR(values[1], 1.0f, 1e-6);
  SortformerStreamingState state(SortformerConfig::defaultPreset());
  state.spkcachePreds = std::vector<float>(4, 1);
  state.cleanup();
  // Cleanup drops the mean altogether, while a new state starts with D zeros.
  EXPECT_TRUE(state.meanSilenceEmbedding.empty());
  EXPECT_FALSE(state.spkcachePreds);
}

}  // namespace
}  // namespace rivulet
