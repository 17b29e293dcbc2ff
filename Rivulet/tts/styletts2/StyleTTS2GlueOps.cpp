/*
 * Turns per-token network outputs into per-frame arrays and mixes style vectors, with plain loops
 * over flat arrays. roundDurations yields frame counts, buildAlignmentMatrix spreads them into a
 * token-by-frame matrix, and matmulAligned uses such a matrix to stretch token features over time.
 * Sizes are checked before the first indexed access, and results are new arrays, so the inputs
 * stay untouched.
 */
#include "Rivulet/tts/styletts2/StyleTTS2GlueOps.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "Rivulet/tts/common/DurationRounding.hpp"
#include "Rivulet/tts/common/StyleTTS2Error.hpp"
#include "Rivulet/tts/styletts2/StyleTTS2Constants.hpp"
#include "Rivulet/tts/styletts2/StyleTTS2MultiArray.hpp"

namespace rivulet::StyleTTS2GlueOps {

namespace {

// The message strings are built by the caller even when the condition holds, so the expressions
// passed here must be valid for bad sizes too.
void require(bool condition, const char* operation, const std::string& expected, const std::string& got) {
  if (!condition) throw StyleTTS2Error::invalidTensorShape(operation, expected, got);
}

std::string count(std::size_t n) { return std::to_string(n) + " values"; }

}  // namespace

std::vector<int> roundDurations(const platform::MultiArray& logits) {
  const auto& shape = logits.shape();
  require(shape.size() == 3, "duration_logits", "[1, T, C]", StyleTTS2MultiArray::describeShape(shape));
  const auto tokens = shape[1];
  const auto bins = shape[2];
  // The clamp keeps a negative dimension from becoming a huge unsigned size.
  std::vector<int> durations(static_cast<std::size_t>(std::max<std::int64_t>(tokens, 0)));
  for (std::int64_t i = 0; i < tokens; ++i) {
    double sum = 0.0;
    for (std::int64_t k = 0; k < bins; ++k) sum += 1.0 / (1.0 + std::exp(-logits.value({0, i, k})));
    // Three logits of 0 sum to 1.5 and give 2 frames; five sum to 2.5 and also give 2; a single
    // one gives 0.5, which rounds to 0 and is raised to 1, so no token vanishes from the
    // alignment.
    durations[i] = std::max(1, static_cast<int>(DurationRounding::halfToEven(sum)));
  }
  return durations;
}

Alignment buildAlignmentMatrix(const std::vector<int>& durations) {
  long total = 0;
  for (const int d : durations) {
    require(d >= 0, "alignment", "durations >= 0", std::to_string(d));
    total += d;
  }
  Alignment alignment;
  alignment.totalFrames = static_cast<int>(total);
  alignment.matrix.assign(durations.size() * static_cast<std::size_t>(total), 0.0f);
  long start = 0;
  for (std::size_t i = 0; i < durations.size(); ++i) {
    // Durations {2, 1, 3} make 6 columns: token 0 fills columns 0 and 1, token 1 column 2, token 2
    // columns 3 to 5. A duration of 0 leaves its row all zeros, and an empty list gives an empty
    // matrix with 0 frames.
    for (long f = start; f < start + durations[i]; ++f) alignment.matrix[i * total + f] = 1.0f;
    start += durations[i];
  }
  return alignment;
}

std::vector<float> matmulAligned(const std::vector<float>& features, int channels, int realN,
                                 const std::vector<float>& alignment, int totalFrames) {
  // The signs are tested first because a negative int would wrap when cast to an unsigned size.
  require(channels >= 0 && realN >= 0 && totalFrames >= 0 &&
              features.size() == static_cast<std::size_t>(channels) * realN &&
              alignment.size() == static_cast<std::size_t>(realN) * totalFrames,
          "aligned_product",
          count(static_cast<std::size_t>(channels) * realN) + " and " +
              count(static_cast<std::size_t>(realN) * totalFrames),
          count(features.size()) + " and " + count(alignment.size()));
  std::vector<float> out(static_cast<std::size_t>(channels) * totalFrames, 0.0f);
  // The alignment is almost all zeros: walk its non-zero entries only.
  for (int n = 0; n < realN; ++n) {
    const float* row = alignment.data() + static_cast<std::size_t>(n) * totalFrames;
    for (int f = 0; f < totalFrames; ++f) {
      const float weight = row[f];
      // With a hard alignment this copies token n's feature column into each of its frames: one
      // channel {5, 7} with durations {2, 1} becomes {5, 5, 7}. The += keeps the result a true
      // matrix product for fractional or overlapping weights as well.
      if (weight == 0.0f) continue;
      for (int c = 0; c < channels; ++c)
        out[static_cast<std::size_t>(c) * totalFrames + f] +=
            features[static_cast<std::size_t>(c) * realN + n] * weight;
    }
  }
  return out;
}

// The element at r*cols + c moves to c*rows + r, so a 2 by 3 array {1, 2, 3, 4, 5, 6} becomes {1,
// 4, 2, 5, 3, 6}.
std::vector<float> transposeLast2D(const std::vector<float>& values, int rows, int cols) {
  require(rows >= 0 && cols >= 0 && values.size() == static_cast<std::size_t>(rows) * cols, "transpose",
          count(static_cast<std::size_t>(rows) * cols), count(values.size()));
  std::vector<float> out(values.size());
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      out[static_cast<std::size_t>(c) * rows + r] = values[static_cast<std::size_t>(r) * cols + c];
  return out;
}

std::vector<float> hifiganShift(const std::vector<float>& values, int channels, int frames) {
  // Channels with zero frames would pass the size test, yet the loop reads in[0] for each channel,
  // so that case is refused separately.
  require(channels >= 0 && frames >= 0 && values.size() == static_cast<std::size_t>(channels) * frames &&
              (channels == 0 || frames > 0),
          "hifigan_shift", count(static_cast<std::size_t>(channels) * frames), count(values.size()));
  std::vector<float> out(values.size());
  for (int c = 0; c < channels; ++c) {
    const float* in = values.data() + static_cast<std::size_t>(c) * frames;
    float* to = out.data() + static_cast<std::size_t>(c) * frames;
    // A channel {1, 2, 3} becomes {1, 1, 2}.
    to[0] = in[0];
    for (int t = 1; t < frames; ++t) to[t] = in[t - 1];
  }
  return out;
}

BlendedStyle blendStyle(const std::vector<float>& sPred256, const std::vector<float>& refS256, float alpha,
                        float beta) {
  constexpr auto kDim = static_cast<std::size_t>(StyleTTS2Constants::styleDim);
  constexpr auto kSplit = static_cast<std::size_t>(StyleTTS2Constants::refSplit);
  require(sPred256.size() == kDim && refS256.size() == kDim, "style", count(kDim) + " each",
          count(sPred256.size()) + " and " + count(refS256.size()));
  BlendedStyle blended;
  blended.ref128.resize(kSplit);
  blended.s128.resize(kDim - kSplit);
  // The weight belongs to the prediction: 0 keeps the reference, 1 replaces it. With alpha 0.3, a
  // predicted 1.0 and a reference 2.0 give 0.3 + 1.4 = 1.7. Neither weight is clamped, so values
  // outside 0 to 1 extrapolate.
  for (std::size_t i = 0; i < kSplit; ++i) blended.ref128[i] = alpha * sPred256[i] + (1 - alpha) * refS256[i];
  for (std::size_t i = 0; i < kDim - kSplit; ++i)
    blended.s128[i] = beta * sPred256[kSplit + i] + (1 - beta) * refS256[kSplit + i];
  return blended;
}

}  // namespace rivulet::StyleTTS2GlueOps
