#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "bench/diarization/RandomWeights.hpp"

namespace quedra::bench {

// 80 band-pass filters of 251 taps, as the converter computes them from a checkpoint's
// cut-offs: 40 cosine ones, exactly symmetric, then 40 sine ones, exactly antisymmetric (the
// filter bank's kernel takes half the products for such taps). Cut-offs spaced evenly on the
// mel scale, each filter scaled to unit energy as the random ones had.
inline platform::MultiArray bandPassFilters() {
  constexpr int kBands = 40, kTaps = 251, kHalf = (kTaps - 1) / 2;
  constexpr double kRate = 16000, kMinLow = 50, kMinBand = 50;
  const auto mel = [](double hz) { return 2595 * std::log10(1 + hz / 700); };
  const auto hz = [](double m) { return 700 * (std::pow(10, m / 2595) - 1); };
  const double lowest = mel(30), highest = mel(kRate / 2 - (kMinLow + kMinBand));
  platform::MultiArray filters({2 * kBands, 1, kTaps}, platform::MultiArrayDataType::float32);
  for (int band = 0; band < kBands; ++band) {
    const double low = kMinLow + hz(lowest + (highest - lowest) * band / kBands);
    const double high = std::min(low + kMinBand + hz(lowest + (highest - lowest) * (band + 1) / kBands) -
                                     hz(lowest + (highest - lowest) * band / kBands),
                                 kRate / 2);
    float* cosine = filters.data<float>() + band * kTaps;
    float* sine = filters.data<float>() + (kBands + band) * kTaps;
    for (int k = 0; k < kHalf; ++k) {
      const double n = 2 * M_PI * (k - kHalf) / kRate;
      const double window = 0.54 - 0.46 * std::cos(2 * M_PI * k / (kTaps - 1));
      cosine[k] = static_cast<float>((std::sin(high * n) - std::sin(low * n)) / (n / 2) * window);
      sine[k] = static_cast<float>((std::cos(low * n) - std::cos(high * n)) / (n / 2) * window);
      cosine[kTaps - 1 - k] = cosine[k];
      sine[kTaps - 1 - k] = -sine[k];
    }
    cosine[kHalf] = static_cast<float>(2 * (high - low));
    sine[kHalf] = 0;
    for (float* filter : {cosine, sine}) {
      double energy = 0;
      for (int k = 0; k < kTaps; ++k) energy += static_cast<double>(filter[k]) * filter[k];
      const auto scale = static_cast<float>(1 / std::sqrt(energy));
      for (int k = 0; k < kTaps; ++k) filter[k] *= scale;
    }
  }
  return filters;
}

// The segmentation network's layers at their real sizes (band-pass filters, two convolutions, four
// bidirectional LSTM layers, two linear layers, the 7-class output weights; the output bias "cb"
// is left to the caller). Returns the script's lines from the filters over `x` (windows × 1 ×
// samples) to the returned "segments".
inline std::string addSegmentationNetwork(RandomWeights& weights) {
  weights.add("sinc", {80, 1, 251}, 251);  // drawn, so that the later weights stay as they were
  weights.set("sinc", bandPassFilters());
  weights.add("c1w", {60, 80, 5}, 400);
  weights.zeros("c1b", {60});
  weights.add("c2w", {60, 60, 5}, 300);
  weights.zeros("c2b", {60});
  std::string lstmParams;
  for (int layer = 0; layer < 4; ++layer) {
    for (int direction = 0; direction < 2; ++direction) {
      const std::string p = "l" + std::to_string(layer) + "d" + std::to_string(direction);
      const std::int64_t input = layer == 0 ? 60 : 256;
      weights.add(p + "ih", {512, input}, input);
      weights.add(p + "hh", {512, 128}, 128);
      weights.zeros(p + "bih", {512});
      weights.zeros(p + "bhh", {512});
      for (const char* part : {"ih", "hh", "bih", "bhh"})
        lstmParams += std::string(lstmParams.empty() ? "" : ", ") + "self." + p + part;
    }
  }
  weights.add("f1w", {128, 256}, 256);
  weights.zeros("f1b", {128});
  weights.add("f2w", {128, 128}, 128);
  weights.zeros("f2b", {128});
  weights.add("cw", {7, 128}, 128);
  return R"(
    x = torch.max_pool1d(torch.abs(torch.conv1d(x, self.sinc, None, [10])), [3], [3])
    x = torch.leaky_relu(x, 0.01)
    x = torch.leaky_relu(torch.max_pool1d(torch.conv1d(x, self.c1w, self.c1b), [3], [3]), 0.01)
    x = torch.leaky_relu(torch.max_pool1d(torch.conv1d(x, self.c2w, self.c2b), [3], [3]), 0.01)
    x = x.transpose(1, 2)
    state = torch.zeros([8, x.size(0), 128])
    out, hn, cn = torch.lstm(x, [state, state], [)" +
         lstmParams + R"(], True, 4, 0.0, False, True, True)
    x = torch.leaky_relu(torch.linear(out, self.f1w, self.f1b), 0.01)
    x = torch.leaky_relu(torch.linear(x, self.f2w, self.f2b), 0.01)
    return {"segments": torch.log_softmax(torch.linear(x, self.cw, self.cb), -1)}
)";
}

}  // namespace quedra::bench
