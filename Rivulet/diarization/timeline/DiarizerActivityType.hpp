// How a per-frame speaker probability becomes the activity a segment averages.
#pragma once

namespace rivulet {

enum class DiarizerActivityType {
  sigmoids,  // the probability as it is
  logits,    // the log-odds of the probability, clamped to [1e-6, 0.999999] first
};

// The value summed into a segment's activity for one probability. Thread-safe.
float evaluateActivity(DiarizerActivityType type, float probability);

}  // namespace rivulet
