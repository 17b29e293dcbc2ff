/*
 * Hands out the streaming and the offline recognizer behind the shared StreamingAsrManager
 * interface, both with the int8 encoder and the default model loader; the models still have to be
 * loaded before audio is decoded.
 */
#include "Rivulet/asr/streaming/UnifiedEngines.hpp"

#include "Rivulet/asr/unified/StreamingUnifiedAsrManager.hpp"
#include "Rivulet/asr/unified/UnifiedAsrManager.hpp"

namespace rivulet {

std::shared_ptr<StreamingAsrManager> makeStreamingUnifiedEngine(
    const platform::ModelConfiguration& configuration, const UnifiedConfig& config) {
  return std::make_shared<StreamingUnifiedAsrManager>(configuration, config, UnifiedEncoderPrecision::int8);
}

std::shared_ptr<StreamingAsrManager> makeOfflineUnifiedEngine(
    const platform::ModelConfiguration& configuration, const UnifiedConfig& config) {
  return std::make_shared<UnifiedAsrManager>(configuration, config, UnifiedEncoderPrecision::int8);
}

}  // namespace rivulet
