/*
 * Sums the products of global and window values for each pair of slots over the compared frames,
 * then tries every order for the largest total. alignment puts the global slot in the matrix row
 * and the window slot in the column; Search only refers to that matrix, which must outlive it. The
 * search finds a window slot for each global slot, and the last step inverts this into the mapping
 * callers receive.
 */
#include "Rivulet/diarization/sortformer/SortformerSpeakerStitcher.hpp"

#include <algorithm>
#include <limits>
#include <numeric>
#include <utility>

namespace rivulet::SortformerSpeakerStitcher {
namespace {

struct Search {
  const std::vector<float>& correlation;
  int speakers;
  std::vector<int> current;
  std::vector<int> best;
  // best already holds the identity, so that order stands when no score compares greater, as with
  // NaN sums.
  float bestScore = std::numeric_limits<float>::lowest();

  // Enumerates by swapping in place; the identity comes first, so it wins every tie.
  void permute(int depth) {
    if (depth == speakers) {
      float score = 0;
      for (int i = 0; i < speakers; ++i)
        score += correlation[static_cast<std::size_t>(i * speakers + current[i])];
      if (score > bestScore) {
        bestScore = score;
        best = current;
      }
      return;
    }
    for (int i = 0; i < speakers - depth; ++i) {
      if (i > 0) std::swap(current[depth], current[depth + i]);
      permute(depth + 1);
      // Undoes the swap, so that the next i starts from the same order.
      if (i > 0) std::swap(current[depth], current[depth + i]);
    }
  }
};

}  // namespace

std::vector<int> alignment(std::span<const float> global, std::span<const float> window, int frames,
                           int numSpeakers) {
  std::vector<int> identity(static_cast<std::size_t>(std::max(numSpeakers, 0)));
  std::iota(identity.begin(), identity.end(), 0);
  const auto needed = static_cast<std::size_t>(std::max(frames, 0)) * identity.size();
  if (frames <= 0 || numSpeakers <= 0 || global.size() < needed || window.size() < needed) return identity;

  const auto m = static_cast<std::size_t>(numSpeakers);
  std::vector<float> correlation(m * m, 0.0f);
  for (std::size_t f = 0; f < static_cast<std::size_t>(frames); ++f) {
    for (std::size_t i = 0; i < m; ++i) {
      const float a = global[f * m + i];
      if (a == 0.0f) continue;
      for (std::size_t j = 0; j < m; ++j) correlation[i * m + j] += a * window[f * m + j];
    }
  }
  Search search{correlation, numSpeakers, identity, identity};
  search.permute(0);
  std::vector<int> inverse(m);
  // best maps global to window: {2, 0, 1} pairs global 0 with window 2, and its inverse is {1, 2,
  // 0}.
  for (std::size_t i = 0; i < m; ++i) inverse[static_cast<std::size_t>(search.best[i])] = static_cast<int>(i);
  return inverse;
}

}  // namespace rivulet::SortformerSpeakerStitcher
