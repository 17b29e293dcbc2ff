// The Karras noise schedule of the style diffusion: numSteps levels from sigmaMax down to
// sigmaMin, spaced evenly in sigma^(1/rho), then a final 0. The fused sampler model carries
// the schedule inside it; this is the host's copy of the same numbers. Stateless.
#pragma once

#include <vector>

namespace rivulet::StyleTTS2DiffusionSchedule {

// Throws std::invalid_argument for fewer than 2 steps.
std::vector<double> karrasSigmas(int numSteps, double sigmaMin, double sigmaMax, double rho);

}  // namespace rivulet::StyleTTS2DiffusionSchedule
