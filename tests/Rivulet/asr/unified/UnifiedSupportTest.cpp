// The parts both Parakeet Unified recognizers share: window geometry, window planning,
// the normalised mel front end, the greedy decoder with its carried hypothesis, the
// offline batch layout and timings.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/asr/streaming/Tokenizer.hpp"
#include "Rivulet/asr/unified/StreamingUnifiedAsrManager.hpp"
#include "Rivulet/asr/unified/UnifiedAsrManager.hpp"
#include "Rivulet/asr/unified/UnifiedBatchLayout.hpp"
#include "Rivulet/asr/unified/UnifiedMelExtractor.hpp"
#include "Rivulet/asr/unified/UnifiedRnntDecoder.hpp"
#include "Rivulet/asr/unified/UnifiedStreamingWindower.hpp"
#include "tests/Rivulet/asr/streaming/StreamingFakeModels.hpp"

namespace rivulet {
namespace {

using namespace streaming_test;
using Plan = UnifiedStreamingWindower::WindowPlan;

// Only chunk and look-ahead vary; the left context of 70 frames in every suffix is the default.
UnifiedConfig preset(std::int64_t chunk, std::int64_t right) {
  UnifiedConfig config;
  config.chunkFrames = chunk;
  config.rightFrames = right;
  return config;
}

TEST(UnifiedSupportTest, PresetGeometry) {
  const struct {
    std::int64_t chunk, right;
    const char* suffix;
    std::int64_t window, chunkSamples, rightSamples, latency, melFrames;
  } cases[] = {
      {13, 13, "70_13_13", 122880, 16640, 16640, 2080, 769},
      {7, 7, "70_7_7", 107520, 8960, 8960, 1120, 673},
      {7, 1, "70_7_1", 99840, 8960, 1280, 640, 625},
      {2, 2, "70_2_2", 94720, 2560, 2560, 320, 593},
  };
  // An encoder frame is 1280 samples or 80 ms. For chunk 7 and look-ahead 1 the window is (70 + 7
  // + 1) * 1280 = 99840 samples, the latency 8 * 80 = 640 ms and the mel width 99840 / 160 + 1 =
  // 625.
  for (const auto& row : cases) {
    const UnifiedConfig config = preset(row.chunk, row.right);
    EXPECT_EQ(config.contextSuffix(), row.suffix);
    EXPECT_EQ(config.windowSamples(), row.window) << row.suffix;
    EXPECT_EQ(config.chunkSamples(), row.chunkSamples) << row.suffix;
    EXPECT_EQ(config.rightSamples(), row.rightSamples) << row.suffix;
    EXPECT_EQ(config.latencyMs(), row.latency) << row.suffix;
    EXPECT_EQ(UnifiedMelExtractor(128, config.windowSamples()).totalFrames(), row.melFrames) << row.suffix;
  }
  // The same rule for 15 s of audio: 240000 / 160 = 1500, plus one.
  EXPECT_EQ(UnifiedMelExtractor(128, 240000).totalFrames(), 1501);
}

TEST(UnifiedSupportTest, WindowerPlansChunksLookAheadAndOneFinalFlush) {
  // Steps on one windower of the 2080 ms preset: total samples, final, the plan expected.
  const struct {
    // All samples received since the stream began, not an increment. Repeating a total asks for
    // the next window over the same audio.
    std::int64_t total;
    bool final;
    // A plan holds the start and end sample, the start as an encoder frame (17920 / 1280 = 14) and
    // the number of frames held back at the end.
    std::optional<Plan> plan;
  } steps[] = {
      {20000, false, std::nullopt},
      {33279, false, std::nullopt},
      {33280, false, Plan{0, 33280, 0, 13}},
      {49919, false, std::nullopt},
      {130000, false, Plan{0, 49920, 0, 13}},
      {130000, false, Plan{0, 66560, 0, 13}},
      {130000, false, Plan{0, 83200, 0, 13}},
      {130000, false, Plan{0, 99840, 0, 13}},
      {130000, false, Plan{0, 116480, 0, 13}},
      // 133120 - 122880 = 10240: the window reaches back one encoder window.
      {140000, false, Plan{10240, 133120, 8, 13}},
      // The rest with the look-ahead held back, no look-ahead of its own; 17120 rounds up.
      {140000, true, Plan{17920, 140000, 14, 0}},
      {140000, true, std::nullopt},
      {200000, true, std::nullopt},
  };
  UnifiedStreamingWindower windower(preset(13, 13));
  int index = 0;
  // The steps build on each other, since every plan moves the windower on. After 33280 each window
  // ends one chunk later: five fit into 130000, and the sixth, ending at 133120, has to wait.
  for (const auto& step : steps) {
    EXPECT_EQ(windower.nextWindow(step.total, step.final), step.plan) << "step " << index++;
  }

  // A window ending at 130000 starts at 7120 rounded up to a frame.
  UnifiedStreamingWindower late(preset(13, 13));
  // consumedSamples is the end of the last planned window, so the next one ends a chunk later, at
  // 130000. Rounding its start down to 6400 would make it longer than the encoder's 122880
  // samples.
  late.consumedSamples = 130000 - 16640;
  EXPECT_EQ(late.nextWindow(130000, false), (Plan{7680, 130000, 6, 13}));

  UnifiedStreamingWindower shortFinal(preset(13, 13));
  // A final call lifts the 33280 minimum, so short audio still gets its one window, with nothing
  // held back.
  EXPECT_EQ(shortFinal.nextWindow(20000, true), (Plan{0, 20000, 0, 0}));
  EXPECT_EQ(shortFinal.nextWindow(20000, true), std::nullopt);
  // Once the final window is planned the windower stays closed, even if more samples arrive.
  EXPECT_EQ(shortFinal.nextWindow(90000, true), std::nullopt);

  // Final with everything planned already: once more, ending where the last one ended.
  UnifiedStreamingWindower flush(preset(13, 13));
  ASSERT_TRUE(flush.nextWindow(33280, false));
  // No samples are new, but the first window held back its last 13 frames. Planning it again with
  // 0 held back lets them be decoded.
  EXPECT_EQ(flush.nextWindow(33280, true), (Plan{0, 33280, 0, 0}));
  EXPECT_EQ(flush.nextWindow(33280, true), std::nullopt);

  UnifiedStreamingWindower empty(preset(13, 13));
  EXPECT_EQ(empty.nextWindow(0, true), std::nullopt);
}

std::vector<float> noise(std::size_t count, unsigned seed) {
  std::vector<float> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Unsigned arithmetic wraps without undefined behaviour, so a seed gives the same noise on
    // every run.
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat quickly, hence the shift. The remainder 0 to 2000
    // maps to -0.5 to 0.5, both ends included.
    samples[i] = static_cast<float>((seed >> 8) % 2001) / 2000.0f - 0.5f;
  }
  return samples;
}

TEST(UnifiedSupportTest, MelIsNormalisedOverValidFramesOnlyAndZeroAfter) {
  UnifiedMelExtractor extractor(128, 16000);
  const std::vector<float> audio = noise(16000, 7);  // sound everywhere, also past the valid part
  // 159 samples are one short of the 160 that make a mel frame, so both counts give no valid frame
  // and an all-zero mel.
  for (const std::int64_t validCount : {0, 159}) {
    const auto features = extractor.features(audio, validCount);
    EXPECT_EQ(features.length.value(0), 0);
    for (std::int64_t i = 0; i < features.mel.count(); ++i) ASSERT_EQ(features.mel.value(i), 0) << validCount;
  }
  // One valid frame: its deviation from its own mean is 0.
  const auto one = extractor.features(audio, 160);
  EXPECT_EQ(one.length.value(0), 1);
  // A deviation over a single frame could end in 0 / 0; a NaN would fail this comparison too.
  for (std::int64_t i = 0; i < one.mel.count(); ++i) ASSERT_EQ(one.mel.value(i), 0);

  // 8000 / 160 = 50 valid frames, out of 16000 / 160 + 1 = 101 in the fixed width.
  const auto features = extractor.features(audio, 8000);
  ASSERT_EQ(features.mel.shape(), (std::vector<std::int64_t>{1, 128, 101}));
  EXPECT_EQ(features.length.value(0), 50);
  for (const std::int64_t bin : {0, 64, 127}) {
    double sum = 0, squares = 0;
    for (std::int64_t f = 0; f < 50; ++f) sum += features.mel.value({0, bin, f});
    for (std::int64_t f = 0; f < 50; ++f) squares += std::pow(features.mel.value({0, bin, f}) - sum / 50, 2);
    EXPECT_NEAR(sum / 50, 0, 1e-4) << bin;
    // Dividing by 49, one less than the frame count, is part of the contract: with 50 the result
    // would be about 0.99, outside the tolerance.
    EXPECT_NEAR(std::sqrt(squares / 49), 1, 1e-3) << bin;
    // The audio here is noise as well, so zeros can only come from masking the frames past the
    // valid part.
    for (std::int64_t f = 50; f < 101; ++f) ASSERT_EQ(features.mel.value({0, bin, f}), 0) << bin << " " << f;
  }
}

// Decoder: "decoder" is the fed token; states count the tokens fed. Joint: the frame's
// value as token while it differs from the last token, else blank; the probability is the
// frame value / 100.
struct Models {
  std::shared_ptr<testing_support::FakeModel> decoder;
  std::shared_ptr<testing_support::FakeModel> joint;
  // Compared with the model's prediction count; -1 matches no call.
  int failDecoderAt = -1;  // the decoder call that throws
  bool withProb = true;
  bool neverBlank = false;
};

// The scripts keep a raw pointer to this object, so it lives on the heap at a fixed address and
// must outlive every call to its models. A shared pointer in them would form a cycle.
std::unique_ptr<Models> models() {
  auto result = std::make_unique<Models>();
  Models* m = result.get();
  m->decoder = scripted([m](const platform::FeatureProvider& input) {
    // The switches are read on each call, so a test can change them between decodes.
    if (m->decoder->predictionCount() == m->failDecoderAt) throw std::runtime_error("decoder broke");
    platform::MultiArray h = input.featureValue("h_in")->copy();
    // Adding 1 per call makes the state show how many tokens led up to it.
    h.setValue(0, h.value(0) + 1);
    return platform::FeatureDictionary{
        {"decoder", floats({1, 1, 1}, static_cast<float>(scalar(input, "targets")))},
        {"h_out", h},
        {"c_out", input.featureValue("c_in")->copy()}};
  });
  m->joint = scripted([m](const platform::FeatureProvider& input) {
    const double frame = scalar(input, "encoder_step");
    const double last = scalar(input, "decoder_step");
    // Without neverBlank, a frame that has given its token matches the last token and yields
    // blank, which ends that frame.
    const int token = m->neverBlank ? 7 : (frame != last ? static_cast<int>(frame) : 1024);
    platform::FeatureDictionary out{{"token_id", int32s({1}, token)}};
    if (m->withProb) out.emplace("token_prob", floats({1}, static_cast<float>(frame / 100)));
    return out;
  });
  return result;
}

// [1, 2, frames]: row 0 holds the values, row 1 is noise the decoder must not read.
platform::MultiArray encoded(const std::vector<float>& values) {
  platform::MultiArray array({1, 2, static_cast<std::int64_t>(values.size())},
                             platform::MultiArrayDataType::float32);
  for (std::size_t t = 0; t < values.size(); ++t) {
    array.setValue({0, 0, static_cast<std::int64_t>(t)}, values[t]);
    // Mixing up rows or strides would surface as a token of -99.
    array.setValue({0, 1, static_cast<std::int64_t>(t)}, -99);
  }
  return array;
}

using Emission = UnifiedRnntDecoder::Emission;

TEST(UnifiedSupportTest, DecoderEmitsGreedilyAndCarriesTheHypothesisAcrossCalls) {
  auto m = models();
  UnifiedConfig config;
  // With one layer of size one, the whole hidden state is a single number that can be checked as a
  // count.
  config.decoderLayers = 1;
  config.decoderHidden = 1;
  UnifiedRnntDecoder decoder(m->decoder, m->joint, config);
  EXPECT_EQ(decoder.lastToken(), 1024);

  // Frames 1 and 2 repeat the token before them: nothing new there.
  EXPECT_EQ(decoder.decode(encoded({5, 5, 6, 9}), 0, 3, 100),
            (std::vector<Emission>{{5, 100, 0.05f}, {6, 102, 0.06f}}));
  // The 9 in frame 3 lies outside the half-open range 0 to 3, so 6 stays the last token.
  EXPECT_EQ(decoder.lastToken(), 6);
  // The kept state covers the starting blank and token 5. Token 6 is not in it yet: the next
  // decode feeds it first.
  EXPECT_EQ(decoder.hState().value(0), 2);
  // The next call continues from token 6: a frame of 6 adds nothing.
  EXPECT_EQ(decoder.decode(encoded({6, 8}), 0, 2, 200), (std::vector<Emission>{{8, 201, 0.08f}}));

  // An empty range runs the decoder once and changes nothing.
  const int calls = m->decoder->predictionCount();
  EXPECT_TRUE(decoder.decode(encoded({3}), 1, 1, 0).empty());
  // The one call feeds token 8 again to get the decoder output; its new state is not kept.
  EXPECT_EQ(m->decoder->predictionCount(), calls + 1);
  EXPECT_EQ(decoder.lastToken(), 8);

  m->withProb = false;
  // The token differs from 8, so it is emitted. A missing token_prob is no error and counts as 0.
  EXPECT_EQ(decoder.decode(encoded({4}), 0, 1, 0), (std::vector<Emission>{{4, 0, 0.0f}}));

  decoder.reset();
  EXPECT_EQ(decoder.lastToken(), 1024);
  EXPECT_EQ(decoder.hState().value(0), 0);
}

TEST(UnifiedSupportTest, DecoderCapsSymbolsPerFrameAndKeepsItsStateOnFailure) {
  auto m = models();
  UnifiedConfig config;
  config.decoderLayers = 1;
  config.decoderHidden = 1;
  config.maxSymbolsPerFrame = 3;
  UnifiedRnntDecoder decoder(m->decoder, m->joint, config);
  // Without a blank only the cap ends a frame: 2 frames * 3 symbols = 6 tokens of 7.
  m->neverBlank = true;
  EXPECT_EQ(decoder.decode(encoded({1, 1}), 0, 2, 0).size(), 6u);
  EXPECT_EQ(decoder.hState().value(0), 6);

  // The decoder fails on the third token of the next call: state as before it.
  m->neverBlank = false;
  // By the time the decoder throws, token 1 has already been chosen, so the checks below show that
  // a call keeps its results only when it completes.
  m->failDecoderAt = m->decoder->predictionCount() + 2;
  EXPECT_THROW(decoder.decode(encoded({1, 2, 3}), 0, 3, 0), std::runtime_error);
  EXPECT_EQ(decoder.lastToken(), 7);
  EXPECT_EQ(decoder.hState().value(0), 6);

  m->failDecoderAt = -1;
  config.maxSymbolsPerFrame = 0;
  UnifiedRnntDecoder silent(m->decoder, m->joint, config);
  // With a cap of 0 the joint must not be asked at all, rather than asked and ignored.
  const int jointCalls = m->joint->predictionCount();
  EXPECT_TRUE(silent.decode(encoded({1, 2}), 0, 2, 0).empty());
  EXPECT_EQ(m->joint->predictionCount(), jointCalls);
}

TEST(UnifiedSupportTest, DecoderNamesMissingOutputs) {
  UnifiedConfig config;
  const struct {
    platform::FeatureDictionary decoderOut;
    platform::FeatureDictionary jointOut;
    const char* message;
  } cases[] = {
      {{{"decoder", floats({1, 1, 1}, 0)}, {"h_out", floats({2, 1, 640}, 0)}},
       {{"token_id", int32s({1}, 1024)}},
       "ASR processing failed: Unified decoder failed"},
      {{{"decoder", floats({1, 1, 1}, 0)},
        {"h_out", floats({2, 1, 640}, 0)},
        {"c_out", floats({2, 1, 640}, 0)}},
       {{"token_prob", floats({1}, 1)}},
       "ASR processing failed: Unified joint decision missing token_id"},
  };
  // The first row lacks c_out, so it fails before the joint matters. The second has a complete
  // decoder output and lacks only token_id.
  for (const auto& row : cases) {
    // The scripts refer to the row, which outlives the decoder built inside the loop body.
    UnifiedRnntDecoder decoder(scripted([&](const platform::FeatureProvider&) { return row.decoderOut; }),
                               scripted([&](const platform::FeatureProvider&) { return row.jointOut; }),
                               config);
    try {
      decoder.decode(encoded({1}), 0, 1, 0);
      ADD_FAILURE() << row.message;
    } catch (const ASRError& error) {
      EXPECT_STREQ(error.what(), row.message);
    }
  }
}

TEST(UnifiedSupportTest, OfflineWindowsOverlapTwoSecondsAndSkipCoveredTails) {
  const UnifiedBatchLayout layout{UnifiedConfig{}};
  // 187 whole frames of 1280 samples, the most that fit into 15 s. The stride is 187 - 25 = 162
  // frames, so window starts stay on frame boundaries.
  EXPECT_EQ(layout.windowSamples(), 239360);
  EXPECT_EQ(layout.overlapSamples(), 32000);
  EXPECT_EQ(layout.strideSamples(), 207360);
  const struct {
    std::int64_t total;
    std::vector<std::int64_t> starts;
  } cases[] = {
      {0, {}},
      {1, {0}},
      {239360, {0}},
      {239361, {0, 207360}},
      {446720, {0, 207360}},
      {446721, {0, 207360, 414720}},
  };
  // A new window starts only if the one before stops short of the end. At 446720 the second window
  // just reaches it, and a third at 414720 would hold nothing but overlap; one more sample makes
  // it necessary.
  for (const auto& row : cases) EXPECT_EQ(layout.chunkStarts(row.total), row.starts) << row.total;
}

TEST(UnifiedSupportTest, OfflineTimingsSkipUnknownIdsAndStayInsideTheClip) {
  const Tokenizer tokenizer(
      std::unordered_map<std::int64_t, std::string>{{1, "\u2581Hel"}, {2, "lo"}, {3, "\u2581you"}});
  // Id 9 is not in the vocabulary, so it gets no timing. The second number is the encoder frame,
  // 0.08 s each.
  const std::vector<FrameToken> tokens{{1, 0, 0.5f, 0}, {9, 0, 0.1f, 0}, {2, 0, 0.6f, 0}, {3, 10, 0.7f, 0}};
  const auto timings = UnifiedAsrManager::tokenTimings(tokens, 0.08, tokenizer, 0.83);
  ASSERT_EQ(timings.size(), 3u);
  EXPECT_EQ(timings[0], (TokenTiming{" Hel", 1, 0.0, 0.0, 0.5f}));  // same frame as the next: zero length
  EXPECT_EQ(timings[1].token, "lo");
  // The next word starts only at 0.8, so the length of one frame sets the end.
  EXPECT_DOUBLE_EQ(timings[1].endTime, 0.08);
  EXPECT_DOUBLE_EQ(timings[2].startTime, 0.8);
  // 0.8 + 0.08 = 0.88 is cut to the clip's 0.83.
  EXPECT_DOUBLE_EQ(timings[2].endTime, 0.83);
  // Never before its own start.
  EXPECT_DOUBLE_EQ(UnifiedAsrManager::tokenTimings(tokens, 0.08, tokenizer, 0.5).back().endTime, 0.8);
}

// Lasts one frame. The id stays 0, as cutting goes by the token text and its leading space.
TokenTiming at(const char* token, double start) { return {token, 0, start, start + 0.08, 1}; }

TEST(UnifiedSupportTest, VocabularySegmentsCutBeforeTheLastWordStart) {
  const struct {
    std::vector<TokenTiming> timings;
    bool force;
    // The number of timings to commit, or nothing when there is no complete word to commit.
    std::optional<std::size_t> cut;
  } cases[] = {
      {{}, true, std::nullopt},
      {{at(" a", 0), at(" b", 1), at("c", 2)}, false, 1},
      {{at(" a", 0), at(" b", 1), at("c", 2)}, true, 3},
      {{at(" a", 0)}, false, std::nullopt},
      {{at("a", 0), at("b", 1)}, false, std::nullopt},
  };
  // For " a", " b", "c" the last word starts at index 1, so only " a" is committed: later tokens
  // might still extend "bc". Force takes all 3. A lone first word, or tokens without a word start,
  // must wait.
  for (const auto& row : cases) EXPECT_EQ(unifiedVocabSegmentCut(row.timings, row.force), row.cut);

  // Times become relative to the segment start at 1.0. " a" ends at 0.58, before the segment, and
  // is dropped; " b" moves from 2 to 1 and "c" from 3 to 2.
  const auto local = unifiedSegmentLocalTimings({at(" a", 0.5), at(" b", 2), {"c", 0, 3, 3.04, 1}}, 1.0);
  ASSERT_EQ(local.size(), 2u);
  EXPECT_DOUBLE_EQ(local[0].startTime, 1.0);
  EXPECT_DOUBLE_EQ(local[1].startTime, 2.0);
  EXPECT_DOUBLE_EQ(local[1].endTime, 2.04);
}

}  // namespace
}  // namespace rivulet
