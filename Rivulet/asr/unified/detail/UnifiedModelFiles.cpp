/*
 * Chooses where each model runs and wraps the encoder at both ends: loading its file and running
 * it on one window of mel features. The frame count that encodeWindow returns is bounded so that
 * it can serve directly as the end of a decode range.
 */
#include "Rivulet/asr/unified/detail/UnifiedModelFiles.hpp"

#include <algorithm>
#include <exception>

#include "Rivulet/asr/ASRError.hpp"

namespace rivulet::detail {

// Copies nothing but the thread count; any other setting of the encoder's configuration is left at
// its default.
platform::ModelConfiguration cpuOnly(const platform::ModelConfiguration& encoderConfiguration) {
  return platform::ModelConfiguration{.computeUnits = platform::ComputeUnits::cpuOnly,
                                      .threadCount = encoderConfiguration.threadCount};
}

std::shared_ptr<platform::Model> loadUnifiedEncoder(const FolderModelLoader& loader,
                                                    const std::filesystem::path& file,
                                                    UnifiedEncoderPrecision precision,
                                                    const platform::ModelConfiguration& configuration,
                                                    const AppLogger& logger) {
  platform::ModelConfiguration chosen = configuration;
  // Only a request for all units is changed; an int8 encoder set to CPU only, for instance, keeps
  // that choice.
  if (precision == UnifiedEncoderPrecision::int8 && configuration.computeUnits == platform::ComputeUnits::all)
    chosen = platform::ModelConfiguration{.computeUnits = platform::ComputeUnits::cpuAndNeuralEngine,
                                          .threadCount = configuration.threadCount};
  try {
    return loader(file, chosen);
  } catch (...) {
    if (precision == UnifiedEncoderPrecision::int8)
      logger.error(
          "int8 unified encoder failed to load. On some processors it cannot build an execution plan even "
          "from an intact download — retry with encoderPrecision: .fp16. Underlying error: " +
          describeError(std::current_exception()));
    // Rethrows the original exception with its own type, so the caller can still tell the errors
    // apart.
    throw;
  }
}

EncodedWindow encodeWindow(platform::Model& encoder, const UnifiedMelExtractor::Features& features) {
  const platform::DictionaryFeatureProvider output = encoder.prediction(
      platform::DictionaryFeatureProvider({{"mel", features.mel}, {"mel_length", features.length}}));
  auto encoded = output.featureValue("encoder");
  const auto length = output.featureValue("encoder_length");
  // The rank is checked here because the next step reads the third dimension.
  if (!encoded || !length || encoded->rank() < 3)
    throw ASRError::processingFailed("Unified encoder failed to produce output");
  // With T = 10, a reported length of 12 gives 10 and one of -1 gives 0.
  const auto frames = std::min(encoded->shape()[2], static_cast<std::int64_t>(length->value(0)));
  return {std::move(*encoded), std::max<std::int64_t>(frames, 0)};
}

}  // namespace rivulet::detail
