/*
 * Builds a falling noise schedule by spacing the rho-th roots of the two sigmas evenly and raising
 * them back.
 */
#include "Rivulet/tts/styletts2/StyleTTS2DiffusionSchedule.hpp"

#include <cmath>
#include <stdexcept>

namespace rivulet::StyleTTS2DiffusionSchedule {

std::vector<double> karrasSigmas(int numSteps, double sigmaMin, double sigmaMax, double rho) {
  // The loop divides by numSteps - 1, so one step would divide by zero.
  if (numSteps < 2) throw std::invalid_argument("karrasSigmas needs at least 2 steps");
  const double maxRoot = std::pow(sigmaMax, 1.0 / rho);
  const double minRoot = std::pow(sigmaMin, 1.0 / rho);
  std::vector<double> sigmas;
  sigmas.reserve(numSteps + 1);
  for (int i = 0; i < numSteps; ++i)
    sigmas.push_back(std::pow(maxRoot + static_cast<double>(i) / (numSteps - 1) * (minRoot - maxRoot), rho));
  // Five steps thus return six values.
  sigmas.push_back(0.0);
  return sigmas;
}

}  // namespace rivulet::StyleTTS2DiffusionSchedule
