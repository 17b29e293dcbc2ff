/*
 * Checks the path from speaker masks and audio to embeddings and their PLDA projections, along
 * with the mask resampling and the cosine score. Fake models answer with simple arithmetic on
 * their inputs, so an embedding reveals which mask and which audio window produced it. They also
 * record the batches they were given, which lets the tests check grouping, reuse and warm-ups as
 * well as values. Small helpers build masks and segmentation output for windows of 1 s with ten
 * frames, and a matching configuration.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>
#include <numeric>
#include <vector>

#include "Rivulet/audio/ArrayAudioSampleSource.hpp"
#include "Rivulet/core/AsyncStream.hpp"
#include "Rivulet/diarization/offline/OfflineDiarizationError.hpp"
#include "Rivulet/diarization/offline/OfflineEmbeddingExtractor.hpp"
#include "Rivulet/diarization/offline/PLDATransform.hpp"
#include "Rivulet/diarization/offline/SegmentationChunk.hpp"
#include "Rivulet/diarization/offline/WeightInterpolation.hpp"
#include "tests/support/ml/FakeModel.hpp"

namespace rivulet {
namespace {

using platform::MultiArray;
using platform::MultiArrayDataType;
using Kind = OfflineDiarizationError::Kind;
// Ten frames over a window of 1 s make a frame 0.1 s long, the value that `chunks` writes as
// frameDuration. The two have to change together.
constexpr std::int64_t kFrames = 10;
constexpr std::int64_t kWindow = 100;  // 1 s at 100 Hz

// The filter bank answers the window's samples; the embedding model records its weights and
// answers 256 values holding the weights' sum; PLDA halves value 0 of each embedding.
struct Models {
  // One entry for each row answered, the warm-up's included, so real masks start at index 1.
  std::vector<std::vector<float>> weights;
  std::vector<std::int64_t> pldaBatches;
  // Rows left out of an answer. They are dropped from batches of more than one row, so the one-row
  // warm-up still succeeds and the error comes from a real batch.
  std::int64_t pldaShortBy = 0;
  // The embedding and PLDA fakes capture `this`, so a Models object has to stay where it is and
  // outlive the extractors made from it. The mutex member already rules out copying and moving.
  std::shared_ptr<testing_support::FakeModel> fbank, embedding, plda;

  std::vector<std::int64_t> embeddingBatches;
  std::int64_t embeddingShortBy = 0;
  // Guards `weights` and `embeddingBatches`, which the embedding model fills from calls that may
  // overlap.
  std::mutex recording;

  // How the embedding model takes rows: one mask per call; stacked rows of features and
  // weights (a leading dimension declared flexible), answering a row per features row; or
  // like the real networks, which also take one window's features with a weights row per
  // speaker and answer a row per weights row.
  enum class Rows { one, stacked, shared };

  // Value 0 of an embedding is the weights' sum, value 1 the weights' dot product with the
  // filter banks (which tells the chunks apart).
  explicit Models(std::int64_t weightFrames = kFrames, Rows rowsTaken = Rows::one) {
    // -1 declares the leading dimension flexible, which tells the extractor that it may send
    // several rows in one prediction.
    const std::int64_t rows = rowsTaken == Rows::one ? 1 : -1;
    fbank = std::make_shared<testing_support::FakeModel>(
        platform::ModelDescription{
            .inputs = {{"audio", MultiArrayDataType::float32, {1, 1, kWindow}}},
            .outputs = {{"fbank_features", MultiArrayDataType::float32, {1, kWindow}}}},
        [](const platform::FeatureProvider& input, auto*) {
          // The features are the samples themselves, so a test that chooses the audio also chooses
          // what the embedding model sees.
          return platform::FeatureDictionary{{"fbank_features", input.featureValue("audio")->copy()}};
        });
    embedding = std::make_shared<testing_support::FakeModel>(
        platform::ModelDescription{
            .inputs = {{"fbank_features", MultiArrayDataType::float32, {rows, kWindow}},
                       {"weights", MultiArrayDataType::float32, {rows, weightFrames}}},
            .outputs = {{"embedding", MultiArrayDataType::float32, {rows, 256}}}},
        [this, weightFrames, rowsTaken](const platform::FeatureProvider& input, auto*) {
          // Copying to float32 gives the raw pointers below a known element type, whatever type
          // the caller's array has.
          const MultiArray w = input.featureValue("weights")->copy(MultiArrayDataType::float32);
          const MultiArray f = input.featureValue("fbank_features")->copy(MultiArrayDataType::float32);
          const std::int64_t featureRows = f.shape()[0];
          // When features are shared there is one features row for several speakers, so the
          // weights decide how many rows to answer. Otherwise both inputs have the same number of
          // rows.
          const std::int64_t n = rowsTaken == Rows::shared ? w.shape()[0] : featureRows;
          const std::lock_guard lock(recording);  // windows may run side by side
          embeddingBatches.push_back(n);
          MultiArray out({n - (n > 1 ? embeddingShortBy : 0), 256}, MultiArrayDataType::float32);
          for (std::int64_t r = 0; r < out.shape()[0]; ++r) {
            const float* row = w.data<float>() + r * weightFrames;
            // A single features row serves all weights rows; with several, row r of the weights
            // goes with row r of the features.
            const float* features = f.data<float>() + (featureRows == 1 ? 0 : r) * kWindow;
            weights.emplace_back(row, row + weightFrames);
            float dot = 0;
            // weightFrames is 10 or 20 in these tests, so the sum runs over the first samples of
            // the 100 in a window and stays within the row.
            for (std::int64_t i = 0; i < weightFrames; ++i) dot += row[i] * features[i];
            // The fill sets all 256 values of the row, value 1 included, so the dot product has to
            // be written after it.
            std::fill_n(out.data<float>() + r * 256, 256, std::accumulate(row, row + weightFrames, 0.0F));
            out.data<float>()[r * 256 + 1] = dot;
          }
          return platform::FeatureDictionary{{"embedding", out}};
        });
    plda = std::make_shared<testing_support::FakeModel>(
        platform::ModelDescription{.inputs = {{"embeddings", MultiArrayDataType::float32, {-1, 256}}},
                                   .outputs = {{"rho", MultiArrayDataType::float32, {-1, 128}}}},
        [this](const platform::FeatureProvider& input, auto*) {
          const MultiArray e = input.featureValue("embeddings")->copy(MultiArrayDataType::float32);
          const std::int64_t n = e.shape()[0];
          pldaBatches.push_back(n);
          const std::int64_t rows = n > 1 ? n - pldaShortBy : n;
          MultiArray rho({rows, 128}, MultiArrayDataType::float32);
          // i / 128 is the output row, and times 256 it points at value 0 of that embedding. For i
          // = 130 this is row 1 and so e[256], which means that all 128 values of a row are half
          // of its embedding's value 0.
          for (std::int64_t i = 0; i < rows * 128; ++i)
            rho.data<float>()[i] = e.data<float>()[(i / 128) * 256] / 2;
          return platform::FeatureDictionary{{"rho", rho}};
        });
  }

  // `callsAtOnce` above 1 runs that many predictions side by side.
  OfflineEmbeddingExtractor extractor(OfflineDiarizerConfig config, int callsAtOnce = 1) const {
    // Stays empty for one call at a time, so the extractor is also exercised without a function
    // that tells it how many calls may run at once.
    std::function<int()> atOnce;
    if (callsAtOnce > 1) atOnce = [callsAtOnce] { return callsAtOnce; };
    return {fbank, embedding, PLDATransform(plda, std::vector<double>(128, 1.0)), config, atOnce};
  }
};

// 1 s at 100 Hz is 100 samples, the kWindow that the fake models declare as their input size.
// Changing one without the other would break that match.
OfflineDiarizerConfig smallConfig() {
  OfflineDiarizerConfig config;
  config.segmentation.windowDurationSeconds = 1.0;
  config.segmentation.sampleRate = 100;
  config.embedding.minSegmentDurationSeconds = 0.3;  // 3 frames of 0.1 s
  return config;
}

// Chunks of kFrames frames of 0.1 s, one per second; `rows[f]` is the frame's speaker weights.
SegmentationOutput chunks(std::vector<std::vector<std::vector<float>>> weights) {
  SegmentationOutput out;
  // The count is read here because `weights` is moved from further down.
  out.numChunks = static_cast<std::int64_t>(weights.size());
  out.numFrames = kFrames;
  // Fixed at three, so each frame row has to hold three weights. A chunk without any frames is
  // allowed, and one test uses that.
  out.numSpeakers = 3;
  out.frameDuration = 0.1;
  for (std::int64_t c = 0; c < out.numChunks; ++c) out.chunkOffsets.push_back(static_cast<double>(c));
  out.speakerWeights = std::move(weights);
  return out;
}

std::vector<std::vector<float>> frames(std::initializer_list<std::vector<float>> pattern) {
  // Each pattern row gives one speaker's weights over the kFrames frames; returns frame rows.
  std::vector<std::vector<float>> rows(kFrames);
  // Turns rows per speaker into rows per frame: {kAll, kSilent, kSilent} becomes ten rows of {1,
  // 0, 0}. The position in the list becomes the local speaker index, and each pattern must hold
  // kFrames values because f indexes it unchecked.
  for (const auto& speaker : pattern)
    for (std::int64_t f = 0; f < kFrames; ++f) rows[f].push_back(speaker[f]);
  return rows;
}

const std::vector<float> kSilent(kFrames, 0.0F);
const std::vector<float> kAll(kFrames, 1.0F);

TEST(WeightInterpolation, HoldsEdgesAndInterpolatesBetweenSampleCentres) {
  // Output i sits at (i + 0.5) * 4 / 8 - 0.5 in the input. Output 1 lies at 0.25, between 0 and 4,
  // and gives 1; output 2 at 0.75 gives 3. Outputs 0 and 7 fall at -0.25 and 3.25, outside the
  // input, and take the edge values 0 and 12.
  const WeightInterpolation::InterpolationCoefficients up(4, 8);
  const auto out = up.interpolate({0, 4, 8, 12});
  const std::vector<float> expected = {0, 1, 3, 5, 7, 9, 11, 12};
  ASSERT_EQ(out.size(), expected.size());
  for (std::size_t i = 0; i < out.size(); ++i) EXPECT_FLOAT_EQ(out[i], expected[i]) << i;
  EXPECT_EQ(WeightInterpolation::InterpolationCoefficients(5, 5).interpolate({1, 2, 3, 4, 5}),
            (std::vector<float>{1, 2, 3, 4, 5}));
  // An empty input gives an empty output, while any other length than the one the coefficients
  // were built for is refused. So is a source length of 0.
  EXPECT_TRUE(up.interpolate({}).empty());
  EXPECT_THROW(up.interpolate({1, 2}), std::invalid_argument);
  EXPECT_THROW(WeightInterpolation::InterpolationCoefficients(0, 4), std::invalid_argument);
}

TEST(OfflineEmbeddingExtractor, MasksDecideWhichSpeakersAreEmbedded) {
  const std::vector<float> overlapHalf = {1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
  const std::vector<float> lateHalf = {0, 0, 0, 1, 1, 1, 1, 1, 0, 0};
  const std::vector<float> oneFrame = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const std::vector<float> threeFrames = {0, 0, 0, 0, 0, 0, 0, 1, 1, 1};
  struct Case {
    const char* name;
    bool excludeOverlap;
    std::vector<std::vector<float>> chunk;  // frame rows
    std::vector<std::int64_t> speakers;     // embedded local speakers
    std::vector<float> firstMaskSum;        // weight sum seen by the model per embedding
  };
  // One frame of ten is 10 % and is dropped, while three frames are 30 % and pass. In the last
  // case the speakers hold frames 0-3 and 2-5; without the shared frames 2 and 3 each keeps two,
  // too few for the 0.3 s minimum, so the full masks with a sum of 4 are sent.
  const std::vector<Case> cases = {
      {"silent speakers yield nothing", true, frames({kAll, kSilent, kSilent}), {0}, {10}},
      {"fewer than 20 % of frames yield nothing", true, frames({oneFrame, threeFrames, kSilent}), {1}, {3}},
      // Speakers 0 and 1 overlap on frames 3-4: clean masks hold 3 frames each.
      {"overlap removed from both masks", true, frames({overlapHalf, lateHalf, kSilent}), {0, 1}, {3, 3}},
      {"overlap kept when not excluded", false, frames({overlapHalf, lateHalf, kSilent}), {0, 1}, {5, 5}},
      // Clean sum 2 is 20 % of the frames but below the 3-frame minimum: the full mask is used.
      {"too little clean speech falls back to the full mask",
       true,
       frames({{1, 1, 1, 1, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 1, 1, 1, 0, 0, 0, 0}, kSilent}),
       {0, 1},
       {4, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Models models;
    auto config = smallConfig();
    config.embedding.excludeOverlap = c.excludeOverlap;
    const auto result =
        models.extractor(config).extractEmbeddings(std::vector<float>(300, 0.5F), chunks({c.chunk}));
    ASSERT_EQ(result.size(), c.speakers.size());
    for (std::size_t i = 0; i < result.size(); ++i) {
      EXPECT_EQ(result[i].speakerIndex, c.speakers[i]);
      // Value 0 is the sum of the weights the model received, so it shows whether the clean or the
      // full mask was sent.
      EXPECT_FLOAT_EQ(result[i].embedding256[0], c.firstMaskSum[i]);
      EXPECT_DOUBLE_EQ(result[i].rho128[0], c.firstMaskSum[i] / 2.0);
      EXPECT_DOUBLE_EQ(result[i].startTime, 0.1 * static_cast<double>(result[i].startFrame));
      // endFrame is the last active frame and belongs to the span, hence the + 1: a mask over
      // frames 0 to 4 ends at 0.5 s. The chunk starts at 0 s, so no offset has to be added.
      EXPECT_DOUBLE_EQ(result[i].endTime, 0.1 * static_cast<double>(result[i].endFrame + 1));
    }
  }
}

// The model wants 20 weights while a mask has 10 frames. A constant mask stays constant under
// interpolation, so the expected row is 20 ones.
TEST(OfflineEmbeddingExtractor, ResamplesMasksToTheModelsFrameCount) {
  Models models(20);
  const auto result =
      models.extractor(smallConfig())
          .extractEmbeddings(std::vector<float>(100, 0.5F), chunks({frames({kAll, kSilent, kSilent})}));
  ASSERT_EQ(result.size(), 1u);
  ASSERT_EQ(models.weights.size(), 2u);  // the zero warm-up, then the mask
  EXPECT_EQ(models.weights[1], std::vector<float>(20, 1.0F));
}

TEST(OfflineEmbeddingExtractor, BatchesPldaAndKeepsProcessingOrder) {
  // 11 chunks of three speakers each, every mask usable: 33 embeddings.
  const std::vector<float> a = {1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
  const std::vector<float> b = {0, 0, 0, 1, 1, 1, 0, 0, 0, 0};
  const std::vector<float> c = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1};
  struct Case {
    std::int64_t batchSize;
    std::vector<std::int64_t> pldaBatches;  // after the one-row warm-up of each call
  };
  // 33 embeddings are projected as 32 and then 1, and a one-row warm-up precedes each, which gives
  // {1, 32, 1, 1}. A batch size of 40 yields the same list, so 32 is the upper limit for PLDA.
  for (const Case& test : {Case{32, {1, 32, 1, 1}}, Case{40, {1, 32, 1, 1}}}) {
    SCOPED_TRACE(test.batchSize);
    Models models;
    auto config = smallConfig();
    config.embedding.batchSize = test.batchSize;
    const auto result = models.extractor(config).extractEmbeddings(
        std::vector<float>(1100, 0.5F), chunks(std::vector(11, frames({a, b, c}))));
    ASSERT_EQ(result.size(), 33u);
    for (std::size_t i = 0; i < result.size(); ++i) {
      // Results come ordered by chunk and then by speaker: number 7 is speaker 1 of chunk 2 and
      // starts at 2.3 s.
      EXPECT_EQ(result[i].chunkIndex, static_cast<std::int64_t>(i / 3));
      EXPECT_EQ(result[i].speakerIndex, static_cast<std::int64_t>(i % 3));
      EXPECT_DOUBLE_EQ(result[i].startTime, static_cast<double>(i / 3) + (i % 3 == 2 ? 0.6 : 0.3 * (i % 3)));
    }
    EXPECT_EQ(models.pldaBatches, test.pldaBatches);
  }
  Models single;
  auto config = smallConfig();
  config.embedding.batchSize = 1;
  EXPECT_EQ(single.extractor(config)
                .extractEmbeddings(std::vector<float>(300, 0.5F), chunks(std::vector(3, frames({a, b, c}))))
                .size(),
            9u);
  // Nine embeddings, each with its own warm-up and its own projection, make 18 predictions.
  EXPECT_EQ(single.pldaBatches.size(), 18u);  // each embedding its own call, after a warm-up
}

TEST(OfflineEmbeddingExtractor, BatchedEmbeddingEqualsOneMaskAtATime) {
  // Seven chunks of a ramp, so that each chunk has its own filter banks, with one to three
  // usable speakers each: 15 masks.
  const std::vector<float> a = {1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
  const std::vector<float> b = {0, 0, 0, 1, 1, 1, 0, 0, 0, 0};
  const std::vector<float> c = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1};
  std::vector<std::vector<std::vector<float>>> weights;
  // Chunks 0, 3 and 6 have three speakers, 1 and 4 have one, 2 and 5 have two: 9 + 2 + 4 = 15. In
  // result order chunk 0 holds entries 0 to 2 and chunk 3 entries 6 to 8.
  for (int k = 0; k < 7; ++k)
    weights.push_back(k % 3 == 0   ? frames({a, b, c})
                      : k % 3 == 1 ? frames({kAll, kSilent, kSilent})
                                   : frames({a, kSilent, c}));
  std::vector<float> audio(700);
  for (std::size_t i = 0; i < audio.size(); ++i) audio[i] = static_cast<float>(i) / 700.0F;
  using Rows = Models::Rows;
  struct Case {
    const char* name;
    Rows rows;
    std::int64_t batchSize;
    bool skip;
    std::vector<std::int64_t> batches;  // embedding predictions after the warm-up
    int callsAtOnce = 1;
  };
  // Chunks 0 to 3 bring 3 + 1 + 2 + 3 = 9 masks, sent as 4, 4 and 1; chunks 4 to 6 bring 6, sent
  // as 4 and 2. With reuse, speaker 0 alternates between two masks and sends five of its seven,
  // while speakers 1 and 2 send one each. That makes 7 predictions' worth of masks, and chunks 3
  // and 6 need no call at all.
  const std::vector<Case> cases = {
      // Stacked rows each hold their own window: a prediction takes four at most, however
      // many the filter-bank batch holds.
      {"stacked four at a time", Rows::stacked, 32, false, {4, 4, 4, 3}},
      // Filter-bank batches of four chunks too: 9 masks, then 6.
      {"batches of four", Rows::stacked, 4, false, {4, 4, 1, 4, 2}},
      {"batches of one", Rows::stacked, 1, false, std::vector<std::int64_t>(15, 1)},
      // Within one filter-bank batch, a speaker whose mask repeats the one it last sent to the
      // model reuses that embedding: 8 of the 15 masks.
      {"reused masks are not sent", Rows::stacked, 32, true, {4, 3}},
      // One call per window, its features once, whatever the filter-bank batches.
      {"windows share their features", Rows::shared, 32, false, {3, 1, 2, 3, 1, 2, 3}},
      {"shared in batches of four", Rows::shared, 4, false, {3, 1, 2, 3, 1, 2, 3}},
      {"shared in batches of one", Rows::shared, 1, false, std::vector<std::int64_t>(15, 1)},
      {"reused masks are not shared", Rows::shared, 32, true, {3, 1, 1, 1, 1}},
      // Predictions side by side leave the results and their order as they were.
      {"windows side by side", Rows::shared, 32, false, {3, 1, 2, 3, 1, 2, 3}, 3},
      {"batches side by side", Rows::stacked, 4, false, {4, 4, 1, 4, 2}, 3},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    auto config = smallConfig();
    config.embedding.batchSize = test.batchSize;
    if (test.skip) config.embedding.skipStrategy = OfflineDiarizerConfig::MaskSimilaritySkip{0.99F};
    Models single, batched(kFrames, test.rows);
    // The reference run uses the same configuration, reuse included, and differs in taking one
    // mask per call. The comparison below therefore isolates the effect of batching, and it is
    // exact: grouping may not change a single bit.
    const auto expected = single.extractor(config).extractEmbeddings(audio, chunks(weights));
    const auto result = batched.extractor(config, test.callsAtOnce).extractEmbeddings(audio, chunks(weights));
    ASSERT_EQ(expected.size(), 15u);
    ASSERT_EQ(result.size(), expected.size());
    for (std::size_t i = 0; i < result.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(result[i].chunkIndex, expected[i].chunkIndex);
      EXPECT_EQ(result[i].speakerIndex, expected[i].speakerIndex);
      EXPECT_EQ(result[i].frameWeights, expected[i].frameWeights);
      EXPECT_EQ(result[i].startTime, expected[i].startTime);
      EXPECT_EQ(result[i].endTime, expected[i].endTime);
      EXPECT_EQ(result[i].embedding256, expected[i].embedding256);
      EXPECT_EQ(result[i].rho128, expected[i].rho128);
    }
    if (!test.skip) {
      // Entries 0 and 6 are speaker 0 of chunks 0 and 3. Both have mask a, so just the audio can
      // make value 1 differ. With reuse on, an embedding may stem from another chunk, so the check
      // is left out there.
      EXPECT_NE(result[0].embedding256[1], result[6].embedding256[1]);  // each chunk its own features
    }
    // Leaves out the first entry, which is the warm-up.
    std::vector<std::int64_t> batches(batched.embeddingBatches.begin() + 1, batched.embeddingBatches.end());
    std::vector<std::int64_t> expectedBatches = test.batches;
    if (test.callsAtOnce > 1) {  // side by side, they end in any order
      std::sort(batches.begin(), batches.end());
      std::sort(expectedBatches.begin(), expectedBatches.end());
    }
    EXPECT_EQ(batches, expectedBatches);
    // How the masks were grouped for the embedding model must not show in the PLDA batches, which
    // depend on the number of embeddings and the batch size.
    EXPECT_EQ(batched.pldaBatches, single.pldaBatches);
  }
}

TEST(OfflineEmbeddingExtractor, AModelAnsweringTheWrongNumberOfRowsFails) {
  struct Case {
    const char* name;
    Models::Rows rows;
    std::int64_t embeddingShortBy, pldaShortBy;
    const char* message;  // null: the kind alone is checked
  };
  // Masks a and b put two rows in the batch, and one missing row leaves 1 for 2. A short answer
  // has to be an error, since the remaining rows could no longer be matched to their speakers with
  // certainty.
  for (const Case& c : {Case{"embedding batch", Models::Rows::stacked, 1, 0,
                             "Processing failed: Embedding batch produced 1 outputs for 2 inputs"},
                        Case{"PLDA", Models::Rows::one, 0, 1, nullptr}}) {
    SCOPED_TRACE(c.name);
    Models models(kFrames, c.rows);
    models.embeddingShortBy = c.embeddingShortBy;
    models.pldaShortBy = c.pldaShortBy;
    const std::vector<float> a = {1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<float> b = {0, 0, 0, 1, 1, 1, 0, 0, 0, 0};
    try {
      models.extractor(smallConfig())
          .extractEmbeddings(std::vector<float>(100, 0.5F), chunks({frames({a, b, kSilent})}));
      ADD_FAILURE() << "no error";
    } catch (const OfflineDiarizationError& error) {
      EXPECT_EQ(error.kind(), Kind::processingFailed);
      if (c.message) {
        EXPECT_EQ(std::string(error.what()), c.message);
      }
    }
  }
}

TEST(OfflineEmbeddingExtractor, SimilarMasksReuseTheEmbeddingWithinOneFilterBankBatch) {
  struct Case {
    const char* name;
    std::int64_t batchSize;
    std::size_t modelRuns;  // besides the warm-up
  };
  // A batch size of 1 puts the two equal masks in separate filter-bank batches, so the second goes
  // to the model again. The embeddings are equal even then, because the audio is constant and both
  // windows give the same dot product.
  for (const Case& c : {Case{"same batch", 32, 1}, Case{"different batches", 1, 2}}) {
    SCOPED_TRACE(c.name);
    Models models;
    auto config = smallConfig();
    config.embedding.batchSize = c.batchSize;
    config.embedding.skipStrategy = OfflineDiarizerConfig::MaskSimilaritySkip{0.9F};
    const auto result = models.extractor(config).extractEmbeddings(
        std::vector<float>(200, 0.5F),
        chunks({frames({kAll, kSilent, kSilent}), frames({kAll, kSilent, kSilent})}));
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[0].embedding256, result[1].embedding256);
    EXPECT_EQ(models.weights.size(), c.modelRuns + 1);
  }
}

TEST(OfflineEmbeddingExtractor, SkipsChunksWithoutFramesOrPastTheAudio) {
  Models models;
  // Offsets are 0, 1 and 2 s. Skipped chunks raise no error, and the result that is left keeps its
  // original chunk index.
  auto segmentation = chunks({frames({kAll, kSilent, kSilent}), {}, frames({kAll, kSilent, kSilent})});
  const auto result =
      models.extractor(smallConfig()).extractEmbeddings(std::vector<float>(150, 0.5F), segmentation);
  ASSERT_EQ(result.size(), 1u);  // chunk 1 is empty, chunk 2 starts at 2 s, past the 1.5 s of audio
  EXPECT_EQ(result[0].chunkIndex, 0);
}

TEST(OfflineEmbeddingExtractor, EmbedsASpanFromTheFrontOfOneWindow) {
  Models models(20);
  const auto extractor = models.extractor(smallConfig());
  const ArrayAudioSampleSource source(std::vector<float>(500, 0.5F));
  struct Case {
    double start, end;
    float ones;
  };
  // With 20 weights per 1 s window, a weight covers 0.05 s. A span of 0.25 s sets 5 ones; 3 s is
  // cut to one window and sets all 20; the span from 4.9 s meets the end of the 5 s of audio after
  // 0.1 s and sets 2.
  for (const Case& c : {Case{1.0, 1.25, 5}, Case{0.0, 3.0, 20}, Case{4.9, 9.0, 2}}) {
    SCOPED_TRACE(c.start);
    const auto embedding = extractor.embedSpan(source, c.start, c.end);
    EXPECT_FLOAT_EQ(embedding[0], c.ones);
  }
  try {
    // An empty span would give a mask without a single one, so equal start and end times are
    // refused.
    extractor.embedSpan(source, 3, 3);
    ADD_FAILURE() << "no error";
  } catch (const OfflineDiarizationError& error) {
    EXPECT_EQ(std::string(error.what()), "Processing failed: embedSpan: empty span [3.0s, 3.0s)");
  }
}

// A model whose description lists no inputs or outputs is refused by the constructor, for the
// filter bank and the embedding alike, and so before any audio is processed.
TEST(OfflineEmbeddingExtractor, RefusesModelsWithoutTheExpectedFeatures) {
  Models models;
  const auto bare = std::make_shared<testing_support::FakeModel>(
      platform::ModelDescription{}, [](const auto&, auto*) { return platform::FeatureDictionary{}; });
  const PLDATransform plda(models.plda, {});
  EXPECT_THROW(OfflineEmbeddingExtractor(bare, models.embedding, plda, smallConfig()),
               OfflineDiarizationError);
  EXPECT_THROW(OfflineEmbeddingExtractor(models.fbank, bare, plda, smallConfig()), OfflineDiarizationError);
}

TEST(PLDATransform, ProjectsInBatchesOfThirtyTwo) {
  Models models;
  const PLDATransform plda(models.plda, {1, 2, 3});
  // An empty list returns at once, without even the warm-up prediction.
  EXPECT_TRUE(plda.transform(std::vector<std::vector<float>>{}).empty());
  EXPECT_TRUE(models.pldaBatches.empty());
  std::vector<std::vector<float>> embeddings;
  for (int i = 0; i < 33; ++i) embeddings.emplace_back(256, static_cast<float>(i));
  const auto rho = plda.transform(embeddings);
  ASSERT_EQ(rho.size(), 33u);
  for (int i = 0; i < 33; ++i) EXPECT_DOUBLE_EQ(rho[i][127], i / 2.0);
  // One warm-up serves the whole call, followed by 32 rows and the last one. The extractor's lists
  // show more warm-ups because it calls the transform once per batch.
  EXPECT_EQ(models.pldaBatches, (std::vector<std::int64_t>{1, 32, 1}));
  EXPECT_EQ(plda.phiParameters(), (std::vector<double>{1, 2, 3}));

  // One embedding of the wrong width among 33 refuses the whole call. The widths are checked
  // before the warm-up, so the model records no prediction.
  embeddings[2].resize(255);
  models.pldaBatches.clear();
  try {
    plda.transform(embeddings);
    ADD_FAILURE() << "no error";
  } catch (const OfflineDiarizationError& error) {
    EXPECT_EQ(std::string(error.what()), "Invalid configuration: Expected 256-dim embeddings, got 255");
  }
  EXPECT_TRUE(models.pldaBatches.empty());
}

TEST(PLDATransform, ScoresAreCosinesOfRhoVectors) {
  std::vector<double> a(128, 1.0), b(128, 0.0), c(127, 1.0);
  b[0] = 2;
  EXPECT_NEAR(PLDATransform::score(a, a), 1.0, 1e-12);
  // The dot product is 2 and the lengths are sqrt(128) and 2, which leaves 1 / sqrt(128), about
  // 0.088.
  EXPECT_NEAR(PLDATransform::score(a, b), 1.0 / std::sqrt(128.0), 1e-12);
  // Vectors that are not 128 wide score 0 even against themselves, and so does an all-zero vector,
  // whose length would otherwise be a division by zero.
  EXPECT_EQ(PLDATransform::score(c, c), 0.0);
  EXPECT_EQ(PLDATransform::score(a, c), 0.0);
  EXPECT_EQ(PLDATransform::score(a, std::vector<double>(128, 0.0)), 0.0);
}

// A stage feeding the extraction may take the cores until the first batch is about to be
// queued, after the warm-up: the extraction says so once.
TEST(OfflineEmbeddingExtractor, SaysOnceWhenItsFirstBatchBegins) {
  struct Case {
    const char* name;
    std::int64_t chunks;
    std::size_t said;
  };
  for (const auto& test :
       std::vector<Case>{{"three batches", 9, 1}, {"one short batch", 2, 1}, {"no window", 0, 0}}) {
    SCOPED_TRACE(test.name);
    Models models;
    auto config = smallConfig();
    config.embedding.batchSize = 4;
    auto [stream, continuation] = AsyncStream<SegmentationChunk>::make();
    // All chunks are queued and the stream is finished before the extraction starts, so no second
    // thread is needed and the reading loop is sure to end.
    for (std::int64_t k = 0; k < test.chunks; ++k) {
      SegmentationChunk chunk;
      chunk.chunkIndex = k;
      chunk.chunkOffsetSeconds = static_cast<double>(k);
      chunk.frameDuration = 0.1;
      chunk.speakerWeights = frames({kAll, kSilent, kSilent});
      continuation.yield(std::move(chunk));
    }
    continuation.finish();
    // The case without windows still gets 1 s of audio, so it tests an empty stream and not an
    // empty source.
    const ArrayAudioSampleSource audio(
        std::vector<float>(kWindow * std::max<std::int64_t>(test.chunks, 1), 0.5F));
    // Notes how many embedding predictions had run at the moment of the callback. A 1 places it
    // after the warm-up and before the first real batch.
    std::vector<std::size_t> predictionsWhenSaid;
    const auto result = models.extractor(config).extractEmbeddings(
        audio, stream, {}, [&] { predictionsWhenSaid.push_back(models.embeddingBatches.size()); });
    EXPECT_EQ(result.size(), static_cast<std::size_t>(test.chunks));
    EXPECT_EQ(predictionsWhenSaid.size(), test.said);
    if (!predictionsWhenSaid.empty()) {
      EXPECT_EQ(predictionsWhenSaid[0], 1u);  // the warm-up's alone
    }
  }
}

}  // namespace
}  // namespace rivulet
