// The models both Unified recognizers run, the streaming and the offline one: the encoder of
// their mode, the decoder and joint on the CPU, the vocabulary, the transducer decode over
// them and a mel front end; where they are loaded from and how the hub's folder is made to
// hold them. A value owned by one recognizer, under its lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Rivulet/asr/streaming/Tokenizer.hpp"
#include "Rivulet/asr/streaming/UnifiedConfig.hpp"
#include "Rivulet/asr/unified/UnifiedMelExtractor.hpp"
#include "Rivulet/asr/unified/UnifiedRnntDecoder.hpp"
#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/hub/DownloadProgress.hpp"
#include "Rivulet/ml/FolderModelLoader.hpp"
#include "Rivulet/models/UnifiedEncoderPrecision.hpp"
#include "platform/ml/Model.hpp"
#include "platform/ml/ModelConfiguration.hpp"

namespace rivulet {

struct UnifiedModels {
  std::shared_ptr<platform::Model> encoder, decoder, jointDecision;
  std::shared_ptr<const Tokenizer> tokenizer;
  std::unique_ptr<UnifiedRnntDecoder> rnntDecoder;
  std::unique_ptr<UnifiedMelExtractor> melExtractor;  // over windows of `windowSamples`

  // Replaces each in turn: folder/encoderFile on `configuration` (an int8 one as
  // detail::loadUnifiedEncoder says), the decoder and joint on the CPU with its thread count,
  // "vocab.json", then the decode and the front end. The loader's and tokenizer's errors pass
  // through; what was replaced before the failure stays.
  void load(const FolderModelLoader& loader, const std::filesystem::path& folder,
            const std::string& encoderFile, UnifiedEncoderPrecision precision,
            const platform::ModelConfiguration& configuration, const UnifiedConfig& config,
            std::int64_t windowSamples, const AppLogger& logger);

  // Makes the repository's folder under `modelsDirectory` (default: the package's models
  // folder) hold `encoderFile`, the decoder, the joint and the vocabulary, fetching the hub's
  // `variant` where they are missing, then calls `loadFolder` with it, with one
  // purge-and-retry round after a failed load.
  static void fetchAndLoad(const std::optional<std::filesystem::path>& modelsDirectory,
                           const std::string& encoderFile, const std::optional<std::string>& variant,
                           const ProgressHandler& progressHandler,
                           const std::function<void(const std::filesystem::path&)>& loadFolder);
};

}  // namespace rivulet
