// The host-side glue between the StyleTTS2 stages: whole-frame durations from the duration
// logits, the hard alignment of tokens to frames, products with that alignment, the
// one-frame shift in front of the vocoder and the blend of predicted and reference styles.
// Tensors are flat row-major arrays; a channel-major [C, T] array holds (c, t) at c*T + t.
// Sizes that do not fit throw StyleTTS2Error(invalidTensorShape) naming the operation;
// nothing reads or writes outside the arrays. Stateless.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ml/MultiArray.hpp"

namespace rivulet::StyleTTS2GlueOps {

struct Alignment {
  std::vector<float> matrix;  // [tokens, totalFrames], one 1 per column
  int totalFrames = 0;
};

struct BlendedStyle {
  std::vector<float> ref128;  // conditions the decoder stages
  std::vector<float> s128;    // conditions duration, pitch and noise
};

// Logits [1, T, K]: per token, the sum of the logistic of its K values, rounded to the
// nearest whole frame (an exact half to the even one, as the publisher's network does), at
// least 1. Throws invalidTensorShape("duration_logits", "[1, T, C]", shape)
// unless the array has three dimensions.
std::vector<int> roundDurations(const platform::MultiArray& logits);

// Token i covers the columns from the sum of the earlier durations on. Negative durations
// are refused.
Alignment buildAlignmentMatrix(const std::vector<int>& durations);

// features [channels, realN] times alignment [realN, totalFrames].
std::vector<float> matmulAligned(const std::vector<float>& features, int channels, int realN,
                                 const std::vector<float>& alignment, int totalFrames);

std::vector<float> transposeLast2D(const std::vector<float>& values, int rows, int cols);

// Every channel one frame later, its first frame doubled and its last dropped.
std::vector<float> hifiganShift(const std::vector<float>& values, int channels, int frames);

// ref128[i] = a*s[i] + (1-a)*r[i]; s128[i] = b*s[128+i] + (1-b)*r[128+i]. Both styles must
// hold 256 values.
BlendedStyle blendStyle(const std::vector<float>& sPred256, const std::vector<float>& refS256, float alpha,
                        float beta);

}  // namespace rivulet::StyleTTS2GlueOps
