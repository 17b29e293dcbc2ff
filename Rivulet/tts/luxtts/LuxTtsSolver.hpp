// The arithmetic of LuxTTS's flow matching: the duration estimate from the prompt's frames
// per token, the shifted time grid, the frame-to-token map and the anchored Euler step, and
// the seeded standard-normal start state.
#pragma once

#include <cstdint>
#include <vector>

namespace rivulet::LuxTtsSolver {

// The frames generated after the prompt, estimated as the model's publisher does: the prompt's
// frames a token times every token (prompt and text) at speed x speedScale, rounded up, less
// the prompt's frames; 0 when the prompt alone takes that long, -1 when the estimate is no
// representable count (an absurdly small speed, no prompt tokens).
std::int64_t generatedFrames(std::int64_t promptFrames, std::int64_t promptTokenCount,
                             std::int64_t textTokenCount, float speed);
// promptFrames + generatedFrames(...).
std::int64_t featuresLength(std::int64_t promptFrames, std::int64_t promptTokenCount,
                            std::int64_t textTokenCount, float speed);
// numSteps + 1 times tShift u / ((tShift - 1) u + 1), u = j / numSteps.
std::vector<double> timeSteps(int numSteps, double tShift);
// featuresLength entries: token i owns framesPerToken frames in order, the rest the pad
// slot (tokensCount). Throws LuxTtsError(degenerateDuration) below one frame a token.
std::vector<std::int64_t> tokensIndex(std::int64_t tokensCount, std::int64_t featuresLength);
// x1 = x + (1 - tCur) v, x0 = x - tCur v: x1 on the last step, else (1 - tNext) x0 + tNext x1.
std::vector<double> anchorEulerUpdate(const std::vector<double>& x, const std::vector<double>& v, double tCur,
                                      double tNext, bool isLast);
// `count` standard normal values from SplitMix64 seeded with `seed` (0 means
// 0xDEADBEEFCAFEBABE), by Box-Muller.
std::vector<float> normalNoise(std::uint64_t seed, std::size_t count);

}  // namespace rivulet::LuxTtsSolver
