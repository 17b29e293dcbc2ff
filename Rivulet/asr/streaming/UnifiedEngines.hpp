// The Parakeet Unified engines behind the streaming variants. The family lives in
// asr/unified, which builds on this folder; it defines these functions, so the variant
// factory reaches it without including it.
#pragma once

#include <memory>

#include "Rivulet/asr/StreamingAsrManager.hpp"
#include "Rivulet/asr/streaming/UnifiedConfig.hpp"
#include "platform/ml/ModelConfiguration.hpp"

namespace rivulet {

// A new, unloaded streaming engine of the window geometry, int8 encoder.
std::shared_ptr<StreamingAsrManager> makeStreamingUnifiedEngine(
    const platform::ModelConfiguration& configuration, const UnifiedConfig& config);
// A new, unloaded offline engine (15 s windows), int8 encoder.
std::shared_ptr<StreamingAsrManager> makeOfflineUnifiedEngine(
    const platform::ModelConfiguration& configuration, const UnifiedConfig& config);

}  // namespace rivulet
