// Scripted stand-ins for the online diarizer's two models, and a synthetic two-speaker
// recording they understand.
//
// Speaker "loud" is a square wave of amplitude 0.5, speaker "quiet" one of amplitude 0.15.
// The segmentation model classes each 991-sample frame (every 270 samples) by its mean
// absolute value: silent below 0.05, loud from 0.3, quiet between. The local slot a voice gets
// depends on which voice a chunk starts with, as a real model's does. The embedding model
// points its embedding by the masked mean level: loud and quiet lie about 136 degrees apart.
#pragma once

#include <memory>
#include <vector>

#include "Rivulet/diarization/scoring/DERSpeakerSegment.hpp"
#include "tests/support/ml/FakeModel.hpp"

namespace rivulet::diarization_testing {

inline constexpr int kFrames = 589;

struct Turn {
  const char* speaker;  // "loud", "quiet" or nullptr for silence
  double seconds;
};

struct Recording {
  std::vector<float> samples;
  std::vector<DERSpeakerSegment> reference;
};

Recording makeRecording(const std::vector<Turn>& turns);

// Answers every prediction with the given classes per frame (kFrames of them), whatever the audio.
std::shared_ptr<testing_support::FakeModel> fixedSegmentation(std::vector<int> classes);
std::shared_ptr<testing_support::FakeModel> levelSegmentation();
std::shared_ptr<testing_support::FakeModel> levelEmbedding();

// The mean absolute value of each segmentation frame of a [.., 160000] row.
std::vector<float> frameLevels(const float* samples);

}  // namespace rivulet::diarization_testing
