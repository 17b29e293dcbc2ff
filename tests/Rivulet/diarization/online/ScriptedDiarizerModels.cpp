/*
 * Builds square-wave recordings and the fake models that read speakers back out of their loudness.
 * makeRecording lays the turns end to end and notes the spoken ones as the reference. The
 * segmentation and embedding fakes both measure loudness through frameLevels, so a frame's class
 * and its weight in an embedding refer to the same stretch of audio. Nothing is learned or random,
 * so the same audio gives the same answer each time.
 */
#include "tests/Rivulet/diarization/online/ScriptedDiarizerModels.hpp"

#include <cmath>

namespace rivulet::diarization_testing {
namespace {

using platform::MultiArray;
using platform::MultiArrayDataType;

platform::ModelDescription segmentationDescription() {
  return {.inputs = {{"audio", MultiArrayDataType::float32, {1, 1, 160000}}},
          .outputs = {{"segments", MultiArrayDataType::float32, {1, kFrames, 7}}}};
}

// Gives the chosen class a score of 1 and the others 0. The vector needs kFrames entries between 0
// and 6, as the index is not checked.
MultiArray classesToScores(const std::vector<int>& classes) {
  MultiArray scores({1, kFrames, 7}, MultiArrayDataType::float32);
  scores.fill(0);
  // Scores lie frame by frame, seven to a frame: frame 2 with class 4 is element 18.
  for (int f = 0; f < kFrames; ++f) scores.data<float>()[f * 7 + classes[f]] = 1.0f;
  return scores;
}

// Converts to float32 first, so the callers can read the data as float whatever type was passed
// in. The named input has to exist, because the optional is dereferenced directly.
MultiArray floats(const platform::FeatureProvider& input, const char* name) {
  return input.featureValue(name)->copy(MultiArrayDataType::float32);
}

}  // namespace

Recording makeRecording(const std::vector<Turn>& turns) {
  Recording recording;
  double at = 0;
  for (const auto& turn : turns) {
    const auto count = static_cast<std::size_t>(std::lround(turn.seconds * 16000));
    // Wrapping the name in std::string compares the text rather than the pointers. Any name other
    // than "loud" gets the quiet amplitude.
    const float amplitude = !turn.speaker ? 0.0f : std::string(turn.speaker) == "loud" ? 0.5f : 0.15f;
    // The sign flips every 20 samples, a 400 Hz wave at 16 kHz. The absolute value is constant, so
    // a frame inside one turn has a mean level equal to the amplitude.
    for (std::size_t i = 0; i < count; ++i)
      recording.samples.push_back((i / 20) % 2 ? amplitude : -amplitude);
    // Silence moves the clock forward but leaves no entry in the reference.
    if (turn.speaker) recording.reference.push_back({turn.speaker, at, at + turn.seconds});
    at += turn.seconds;
  }
  return recording;
}

// Needs a full 160000-sample window: the last frame starts at 588 * 270 = 158760 and reads up to
// sample 159751.
std::vector<float> frameLevels(const float* samples) {
  std::vector<float> levels(kFrames);
  for (int f = 0; f < kFrames; ++f) {
    float sum = 0;
    for (int i = 0; i < 991; ++i) sum += std::abs(samples[f * 270 + i]);
    levels[f] = sum / 991.0f;
  }
  return levels;
}

std::shared_ptr<testing_support::FakeModel> fixedSegmentation(std::vector<int> classes) {
  return std::make_shared<testing_support::FakeModel>(
      segmentationDescription(),
      [classes](const platform::FeatureProvider&, testing_support::FakeModelState*) {
        return platform::FeatureDictionary{{"segments", classesToScores(classes)}};
      });
}

std::shared_ptr<testing_support::FakeModel> levelSegmentation() {
  return std::make_shared<testing_support::FakeModel>(
      segmentationDescription(),
      [](const platform::FeatureProvider& input, testing_support::FakeModelState*) {
        const MultiArray audio = floats(input, "audio");
        const std::vector<float> levels = frameLevels(audio.data<float>());
        // The voice a chunk starts with takes slot 0.
        bool quietFirst = false;
        // The first frame that is not silent decides. In a chunk of pure silence the flag stays
        // false, which has no effect because every frame is class 0.
        for (float level : levels) {
          if (level >= 0.05f) {
            quietFirst = level < 0.3f;
            break;
          }
        }
        std::vector<int> classes(kFrames);
        for (int f = 0; f < kFrames; ++f) {
          const bool loud = levels[f] >= 0.3f;
          // The voice that came first gets class 1 and the other class 2. If quiet came first, a
          // quiet frame compares false with true and gives 1, while a loud one gives 2. A frame
          // half loud and half silent has a level of 0.25 and is classed as quiet.
          classes[f] = levels[f] < 0.05f ? 0 : (loud != quietFirst ? 1 : 2);
        }
        return platform::FeatureDictionary{{"segments", classesToScores(classes)}};
      });
}

std::shared_ptr<testing_support::FakeModel> levelEmbedding() {
  platform::ModelDescription description{.inputs = {{"waveform", MultiArrayDataType::float32, {3, 160000}},
                                                    {"mask", MultiArrayDataType::float32, {3, kFrames}}},
                                         .outputs = {{"embedding", MultiArrayDataType::float32, {3, 256}}}};
  return std::make_shared<testing_support::FakeModel>(
      description, [](const platform::FeatureProvider& input, testing_support::FakeModelState*) {
        const MultiArray waveform = floats(input, "waveform");
        const MultiArray mask = floats(input, "mask");
        // Reads only the first row of the waveform; the mask loop below likewise stays in row 0.
        const std::vector<float> levels = frameLevels(waveform.data<float>());
        float weighted = 0, weight = 0;
        for (int f = 0; f < kFrames; ++f) {
          weighted += levels[f] * mask.data<float>()[f];
          weight += mask.data<float>()[f];
        }
        // An empty mask would divide by zero, so its level is set to 0.
        const float level = weight > 0 ? weighted / weight : 0;
        MultiArray embedding({3, 256}, MultiArrayDataType::float32);
        embedding.fill(0);
        // Loud gives (0.25, 0.1) and quiet (-0.1, 0.1). Subtracting 0.25 puts the two on opposite
        // sides of zero; without it both would point in nearly the same direction.
        embedding.data<float>()[0] = level - 0.25f;
        embedding.data<float>()[1] = 0.1f;
        return platform::FeatureDictionary{{"embedding", embedding}};
      });
}

}  // namespace rivulet::diarization_testing
