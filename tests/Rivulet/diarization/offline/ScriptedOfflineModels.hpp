// Scripted stand-ins for the offline diarizer's four models, and a synthetic recording of
// voices they tell apart.
//
// Voice k is a square wave of amplitude kLevels[k]. The segmentation model takes each of the
// 589 frames of a 10 s window, finds the voice whose level is nearest the frame's mean absolute
// value (silence below 0.05), and gives the voices local slots in order of first appearance in
// the window, as a real model's slots vary from window to window. The filter bank passes the
// frame levels on; the embedding model encodes the mask-weighted mean level as a bank of
// Gaussian tuning curves (voices lie far apart by cosine, a voice lies at 1 from itself); the
// PLDA model folds the 256 values into 128 scaled ones.
#pragma once

#include <memory>
#include <vector>

#include "Rivulet/diarization/offline/OfflineDiarizerModels.hpp"
#include "Rivulet/diarization/scoring/DERSpeakerSegment.hpp"
#include "tests/support/ml/FakeModel.hpp"

namespace rivulet::offline_testing {

inline constexpr int kFrames = 589;
inline constexpr float kLevels[] = {0.12F, 0.3F, 0.55F};

struct Turn {
  int voice;  // 0, 1, 2 or -1 for silence
  double seconds;
};

struct Recording {
  std::vector<float> samples;
  std::vector<DERSpeakerSegment> reference;  // speakers "A", "B", "C"
};

Recording makeRecording(const std::vector<Turn>& turns);

struct ScriptedModels {
  std::shared_ptr<testing_support::FakeModel> segmentation, fbank, embedding, pldaRho;
  OfflineDiarizerModels models() const;
};

ScriptedModels scriptedModels();

}  // namespace rivulet::offline_testing
