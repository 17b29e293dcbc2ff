/*
 * Derives frame and sample counts from the fixed audio figures.
 */
#include "Rivulet/asr/ASRConstants.hpp"

#include <cmath>

namespace rivulet::ASRConstants {

std::int64_t calculateEncoderFrames(std::int64_t samples) {
  // Dividing as double keeps the partial frame for ceil: 1281 / 1280 is about 1.0008 and gives 2,
  // where integer division would give 1.
  return static_cast<std::int64_t>(std::ceil(static_cast<double>(samples) / samplesPerEncoderFrame));
}

std::int64_t minimumRequiredSamples(double rate) {
  return static_cast<std::int64_t>(rate * minimumAudioDurationSeconds);
}

}  // namespace rivulet::ASRConstants
