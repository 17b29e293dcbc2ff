/*
 * Builds test audio from a list of turns and answers the offline diarizer's model calls with
 * arithmetic on that audio instead of trained networks. Loudness is the only thing that identifies
 * a voice, and it survives the whole chain: samples become frame levels, the levels go through a
 * mask-weighted mean into an embedding, and the embedding is folded into rho. Segmentation and the
 * filter bank share one frame grid, so a mask made from the segment scores lines up with the
 * features it weights. The lambdas capture nothing, so equal input gives equal output.
 */
#include "tests/Rivulet/diarization/offline/ScriptedOfflineModels.hpp"

#include <array>
#include <cmath>

namespace rivulet::offline_testing {
namespace {

using platform::MultiArray;
using platform::MultiArrayDataType;
constexpr std::int64_t kWindow = 160000;

// The conversion to float32 is what lets the callers read the result through data<float>(),
// whatever element type the input had.
MultiArray floats(const platform::FeatureProvider& input, const char* name) {
  return input.featureValue(name)->copy(MultiArrayDataType::float32);
}

std::array<float, kFrames> frameLevels(const float* samples) {
  std::array<float, kFrames> levels{};
  for (int f = 0; f < kFrames; ++f) {
    // Multiplying before dividing spreads the remainder: 160000 / 589 is about 271.6, so frames
    // hold 271 or 272 samples. Each frame begins where the previous one ends, and the last ends at
    // exactly 160000.
    const std::int64_t begin = f * kWindow / kFrames, end = (f + 1) * kWindow / kFrames;
    float sum = 0;
    for (std::int64_t i = begin; i < end; ++i) sum += std::abs(samples[i]);
    levels[f] = sum / static_cast<float>(end - begin);
  }
  return levels;
}

int voiceOf(float level) {
  if (level < 0.05F) return -1;
  int best = 0;
  // Nearest level wins, and the strict comparison leaves a tie with the lower voice. A frame that
  // straddles an edge can therefore name a voice that is not there: half silence and half 0.3
  // averages 0.15, which is nearer 0.12 than 0.3.
  for (int k = 1; k < 3; ++k)
    if (std::abs(level - kLevels[k]) < std::abs(level - kLevels[best])) best = k;
  return best;
}

}  // namespace

Recording makeRecording(const std::vector<Turn>& turns) {
  static const char* names[] = {"A", "B", "C"};
  Recording recording;
  double at = 0;
  for (const auto& turn : turns) {
    const auto count = static_cast<std::size_t>(std::lround(turn.seconds * 16000));
    // Any negative voice means silence; other values index both kLevels and names, so they must
    // stay within 0 to 2.
    const float amplitude = turn.voice < 0 ? 0.0F : kLevels[turn.voice];
    for (std::size_t i = 0; i < count; ++i)
      recording.samples.push_back((i / 20) % 2 ? amplitude : -amplitude);
    // Silence adds samples and moves the clock but leaves no reference segment. Times come from
    // the turn lengths rather than the rounded sample counts, so lengths that are whole multiples
    // of 1/16000 s keep both in step.
    if (turn.voice >= 0) recording.reference.push_back({names[turn.voice], at, at + turn.seconds});
    at += turn.seconds;
  }
  return recording;
}

ScriptedModels scriptedModels() {
  ScriptedModels scripted;
  scripted.segmentation = std::make_shared<testing_support::FakeModel>(
      platform::ModelDescription{.inputs = {{"audio", MultiArrayDataType::float32, {-1, 1, kWindow}}},
                                 .outputs = {{"segments", MultiArrayDataType::float32, {-1, kFrames, 7}}}},
      [](const platform::FeatureProvider& input, testing_support::FakeModelState*) {
        const MultiArray audio = floats(input, "audio");
        const std::int64_t batch = audio.shape()[0];
        MultiArray scores({batch, kFrames, 7}, MultiArrayDataType::float32);
        scores.fill(-10);
        for (std::int64_t b = 0; b < batch; ++b) {
          const auto levels = frameLevels(audio.data<float>() + b * kWindow);
          // Slots start afresh for each window of the batch. If voice 2 speaks first and voice 0
          // second, voice 2 gets class 1 and voice 0 class 2 in this window, whatever they got in
          // another.
          std::array<int, 3> slot = {-1, -1, -1};
          int slots = 0;
          for (int f = 0; f < kFrames; ++f) {
            const int voice = voiceOf(levels[f]);
            int cls = 0;
            if (voice >= 0) {
              if (slot[voice] < 0) slot[voice] = slots++;
              cls = slot[voice] + 1;
            }
            // Class 0 is silence and classes 1 to 3 are single local speakers. The chosen class
            // gets 0 against -10 elsewhere; classes 4 to 6 never win, so this model never reports
            // overlapping speech.
            scores.data<float>()[(b * kFrames + f) * 7 + cls] = 0;
          }
        }
        return platform::FeatureDictionary{{"segments", scores}};
      });
  scripted.fbank = std::make_shared<testing_support::FakeModel>(
      platform::ModelDescription{
          .inputs = {{"audio", MultiArrayDataType::float32, {1, 1, kWindow}}},
          .outputs = {{"fbank_features", MultiArrayDataType::float32, {1, kFrames, 1}}}},
      [](const platform::FeatureProvider& input, testing_support::FakeModelState*) {
        const MultiArray audio = floats(input, "audio");
        MultiArray features({1, kFrames, 1}, MultiArrayDataType::float32);
        const auto levels = frameLevels(audio.data<float>());
        std::copy(levels.begin(), levels.end(), features.data<float>());
        return platform::FeatureDictionary{{"fbank_features", features}};
      });
  scripted.embedding = std::make_shared<testing_support::FakeModel>(
      platform::ModelDescription{.inputs = {{"fbank_features", MultiArrayDataType::float32, {1, kFrames, 1}},
                                            {"weights", MultiArrayDataType::float32, {1, kFrames}}},
                                 .outputs = {{"embedding", MultiArrayDataType::float32, {1, 256}}}},
      [](const platform::FeatureProvider& input, testing_support::FakeModelState*) {
        const MultiArray features = floats(input, "fbank_features");
        const MultiArray weights = floats(input, "weights");
        double sum = 0, total = 0;
        for (int f = 0; f < kFrames; ++f) {
          sum += weights.data<float>()[f] * features.data<float>()[f];
          total += weights.data<float>()[f];
        }
        // An all-zero mask would divide by zero; it yields level 0 instead, which puts the peak of
        // the embedding at index 0.
        const double level = total > 0 ? sum / total : 0;
        MultiArray embedding({1, 256}, MultiArrayDataType::float32);
        for (int j = 0; j < 256; ++j) {
          const double centre = j / 255.0;
          // The peak lies near index 255 * level, about 30.6, 76.5 and 140 for the three voices.
          // The width 0.06 is small against their spacing: levels 0.12 and 0.3 overlap with a
          // cosine of only about 0.01.
          embedding.data<float>()[j] = static_cast<float>(std::exp(-std::pow((level - centre) / 0.06, 2)));
        }
        return platform::FeatureDictionary{{"embedding", embedding}};
      });
  scripted.pldaRho = std::make_shared<testing_support::FakeModel>(
      platform::ModelDescription{.inputs = {{"embeddings", MultiArrayDataType::float32, {-1, 256}}},
                                 .outputs = {{"rho", MultiArrayDataType::float32, {-1, 128}}}},
      [](const platform::FeatureProvider& input, testing_support::FakeModelState*) {
        const MultiArray embeddings = floats(input, "embeddings");
        const std::int64_t n = embeddings.shape()[0];
        MultiArray rho({n, 128}, MultiArrayDataType::float32);
        // Output column j sums inputs 2j and 2j + 1, so column 127 reads 254 and 255 and no input
        // value is dropped.
        for (std::int64_t i = 0; i < n; ++i)
          for (int j = 0; j < 128; ++j)
            rho.data<float>()[i * 128 + j] = 4.0F * (embeddings.data<float>()[i * 256 + 2 * j] +
                                                     embeddings.data<float>()[i * 256 + 2 * j + 1]);
        return platform::FeatureDictionary{{"rho", rho}};
      });
  return scripted;
}

OfflineDiarizerModels ScriptedModels::models() const {
  // The vector of 2.0 has 128 entries to match the 128 columns of rho.
  return {segmentation, fbank, embedding, pldaRho, std::vector<double>(128, 2.0), 0.25};
}

}  // namespace rivulet::offline_testing
