/*
 * Pure functions without shared state, covering one synthesis from length estimate to Euler step.
 * Frame counts use -1 for an impossible estimate, which callers must test before sizing anything.
 * The synthesizer carries the formula of anchorEulerUpdate in its own float loop, so a change to
 * the step has to be made in both places.
 */
#include "Rivulet/tts/luxtts/LuxTtsSolver.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Rivulet/tts/luxtts/LuxTtsConstants.hpp"
#include "Rivulet/tts/luxtts/LuxTtsError.hpp"

namespace rivulet::LuxTtsSolver {

std::int64_t generatedFrames(std::int64_t promptFrames, std::int64_t promptTokenCount,
                             std::int64_t textTokenCount, float speed) {
  if (promptTokenCount <= 0) return -1;
  // With speed x speedScale at 1, 100 prompt frames over 20 tokens give 5 frames a token; 30 text
  // tokens then make 250 in total, 150 of them generated.
  const double total =
      std::ceil(static_cast<double>(promptFrames) / static_cast<double>(promptTokenCount) *
                static_cast<double>(promptTokenCount + textTokenCount) /
                (static_cast<double>(speed) * static_cast<double>(LuxTtsConstants::speedScale)));
  // Zero speed ends here as infinity. The upper bound keeps the cast to a 64-bit integer in range.
  if (!std::isfinite(total) || total < 0 || total > 1e15) return -1;
  return std::max<std::int64_t>(static_cast<std::int64_t>(total) - promptFrames, 0);
}

std::int64_t featuresLength(std::int64_t promptFrames, std::int64_t promptTokenCount,
                            std::int64_t textTokenCount, float speed) {
  const std::int64_t generated = generatedFrames(promptFrames, promptTokenCount, textTokenCount, speed);
  return generated < 0 ? -1 : promptFrames + generated;
}

std::vector<double> timeSteps(int numSteps, double tShift) {
  std::vector<double> grid;
  if (numSteps <= 0) return grid;
  // Includes both ends, so the grid runs from 0 to 1. With tShift 0.5 and 4 steps it is 0, 0.143,
  // 0.333, 0.6, 1: shorter steps near the noise.
  for (int j = 0; j <= numSteps; ++j) {
    const double u = static_cast<double>(j) / numSteps;
    grid.push_back(tShift * u / ((tShift - 1.0) * u + 1.0));
  }
  return grid;
}

std::vector<std::int64_t> tokensIndex(std::int64_t tokensCount, std::int64_t featuresLength) {
  // Integer division leaves a remainder for the pad slot: 10 frames over 3 tokens give
  // 0,0,0,1,1,1,2,2,2,3.
  const std::int64_t perToken = tokensCount > 0 ? featuresLength / tokensCount : 0;
  if (perToken < 1) throw LuxTtsError::degenerateDuration(featuresLength, tokensCount);
  std::vector<std::int64_t> index(static_cast<std::size_t>(featuresLength), tokensCount);
  for (std::int64_t i = 0; i < tokensCount; ++i) std::fill_n(index.begin() + i * perToken, perToken, i);
  return index;
}

std::vector<double> anchorEulerUpdate(const std::vector<double>& x, const std::vector<double>& v, double tCur,
                                      double tNext, bool isLast) {
  std::vector<double> out(std::min(x.size(), v.size()));
  for (std::size_t i = 0; i < out.size(); ++i) {
    // x1 and x0 are the ends of the straight line through x. With x 2, v 4, tCur 0.25 and tNext
    // 0.5 they are 5 and 1, and the result is 3.
    const double x1 = x[i] + (1.0 - tCur) * v[i];
    const double x0 = x[i] - tCur * v[i];
    out[i] = isLast ? x1 : (1.0 - tNext) * x0 + tNext * x1;
  }
  return out;
}

std::vector<float> normalNoise(std::uint64_t seed, std::size_t count) {
  std::uint64_t state = seed == 0 ? 0xDEADBEEFCAFEBABEULL : seed;
  const auto next = [&state] {
    state += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  };
  const auto uniform = [&] {
    const double u = static_cast<double>(next() >> 11) * 0x1.0p-53;
    // Zero is replaced by the smallest normal double, since its logarithm would be minus infinity.
    return u == 0.0 ? std::numeric_limits<double>::min() : u;
  };
  std::vector<float> values(count);
  for (float& value : values) {
    // Each value consumes two draws in a fixed order, so a longer request with the same seed
    // begins with the same values.
    const double u1 = uniform();
    const double u2 = uniform();
    value = static_cast<float>(std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * M_PI * u2));
  }
  return values;
}

}  // namespace rivulet::LuxTtsSolver
