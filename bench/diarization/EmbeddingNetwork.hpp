#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include "bench/diarization/RandomWeights.hpp"

namespace quedra::bench {

// A 400-sample Hamming window: the filter bank's 25 ms at 16 kHz.
inline platform::MultiArray hammingWindow() {
  platform::MultiArray window({400}, platform::MultiArrayDataType::float32);
  for (int i = 0; i < 400; ++i)
    window.data<float>()[i] = static_cast<float>(0.54 - 0.46 * std::cos(2 * M_PI * i / 399));
  return window;
}

// Triangular filters over the 257 bins of a 512-point transform at 16 kHz, on the mel scale.
inline platform::MultiArray melBank() {
  platform::MultiArray bank({80, 257}, platform::MultiArrayDataType::float32);
  bank.fill(0);
  const auto mel = [](double hz) { return 1127.0 * std::log(1.0 + hz / 700.0); };
  const double top = mel(8000.0);
  for (int m = 0; m < 80; ++m) {
    const double left = top * m / 81, centre = top * (m + 1) / 81, right = top * (m + 2) / 81;
    for (int bin = 0; bin < 257; ++bin) {
      const double at = mel(bin * 8000.0 / 256);
      const double weight = at < centre ? (at - left) / (centre - left) : (right - at) / (right - centre);
      if (weight > 0) bank.data<float>()[m * 257 + bin] = static_cast<float>(weight);
    }
  }
  return bank;
}

// The speaker-embedding network at its real sizes: a 34-layer residual trunk (32, 64, 128, 256
// channels; 3, 4, 6, 3 blocks) over 80 filter-bank bins, statistics pooling weighted by the mask
// input `mask`, and a 256-value projection. Returns the script's lines from `features` (windows ×
// 80 × frames) to the returned "embedding".
inline std::string addEmbeddingNetwork(RandomWeights& weights, const std::string& mask) {
  weights.add("stemw", {32, 1, 3, 3}, 9);
  weights.zeros("stemb", {32});
  std::string script =
      "    x = torch.relu(torch.conv2d(features.unsqueeze(1), self.stemw, self.stemb, [1, 1], [1, 1]))\n";
  const int blocks[] = {3, 4, 6, 3};
  const std::int64_t channels[] = {32, 64, 128, 256};
  std::int64_t in = 32;
  for (int stage = 0; stage < 4; ++stage) {
    for (int block = 0; block < blocks[stage]; ++block) {
      const std::int64_t out = channels[stage];
      const int stride = stage > 0 && block == 0 ? 2 : 1;
      const std::string b = "s" + std::to_string(stage) + "b" + std::to_string(block);
      const std::string s = std::to_string(stride);
      weights.add(b + "w1", {out, in, 3, 3}, in * 9);
      weights.zeros(b + "b1", {out});
      weights.add(b + "w2", {out, out, 3, 3}, out * 18);  // halved: the shortcut adds its own
      weights.zeros(b + "b2", {out});
      script += "    y = torch.relu(torch.conv2d(x, self." + b + "w1, self." + b + "b1, [" + s + ", " + s +
                "], [1, 1]))\n";
      script += "    y = torch.conv2d(y, self." + b + "w2, self." + b + "b2, [1, 1], [1, 1])\n";
      if (stride != 1 || in != out) {
        weights.add(b + "wd", {out, in, 1, 1}, in * 2);
        weights.zeros(b + "bd", {out});
        script += "    x = torch.relu(y + torch.conv2d(x, self." + b + "wd, self." + b + "bd, [" + s + ", " +
                  s + "]))\n";
      } else {
        script += "    x = torch.relu(y + x)\n";
      }
      in = out;
    }
  }
  weights.add("projw", {256, 5120}, 5120);
  weights.zeros("projb", {256});
  return script + R"(
    x = x.reshape(x.size(0), -1, x.size(3))
    mask = inputs[")" +
         mask + R"("]
    frames = x.size(2)
    index = torch.div(torch.arange(frames) * mask.size(1), frames, rounding_mode="floor")
    weight = mask.index_select(1, index).unsqueeze(1)
    total = torch.clamp(weight.sum(dim=2), min=1e-6)
    mean = (x * weight).sum(dim=2) / total
    variance = ((x - mean.unsqueeze(2)).pow(2) * weight).sum(dim=2) / total
    statistics = torch.cat([mean, torch.sqrt(variance + 1e-6)], dim=1)
    return {"embedding": torch.linear(statistics, self.projw, self.projb)}
)";
}

}  // namespace quedra::bench
