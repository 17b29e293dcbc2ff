// Model configuration, encoder loading and the encoder call that the streaming and the
// offline Unified recognizers share.
#pragma once

#include <cstdint>
#include <filesystem>

#include "Rivulet/asr/unified/UnifiedMelExtractor.hpp"
#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/ml/FolderModelLoader.hpp"
#include "Rivulet/models/UnifiedEncoderPrecision.hpp"
#include "platform/ml/Model.hpp"
#include "platform/ml/ModelConfiguration.hpp"

namespace rivulet::detail {

// The decoder's and joint's configuration: CPU only, with the encoder's thread count.
platform::ModelConfiguration cpuOnly(const platform::ModelConfiguration& encoderConfiguration);

// Loads the encoder; an int8 encoder asked to run on every unit runs on CPU and
// accelerator instead. A failed int8 load is logged with the advice to use fp16, then
// rethrown; nothing is retried.
std::shared_ptr<platform::Model> loadUnifiedEncoder(const FolderModelLoader& loader,
                                                    const std::filesystem::path& file,
                                                    UnifiedEncoderPrecision precision,
                                                    const platform::ModelConfiguration& configuration,
                                                    const AppLogger& logger);

struct EncodedWindow {
  platform::MultiArray encoder;  // [1, D, T]
  std::int64_t frames = 0;       // min(T, "encoder_length")
};

// One encoder prediction. Throws ASRError(processingFailed) when "encoder" or
// "encoder_length" is missing.
EncodedWindow encodeWindow(platform::Model& encoder, const UnifiedMelExtractor::Features& features);

}  // namespace rivulet::detail
