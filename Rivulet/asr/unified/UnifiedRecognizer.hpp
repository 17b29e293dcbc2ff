// What both Parakeet Unified recognizers share: their geometry and encoder precision, the
// models under the one lock, the configuration they load on, the three ways of loading
// them and the partial callback. Each recognizer names its encoder file, the hub variant
// that holds it and the samples its mel front end covers.
//
// Thread-safe: operations run one at a time under mutex_.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "Rivulet/asr/StreamingAsrManager.hpp"
#include "Rivulet/asr/streaming/UnifiedConfig.hpp"
#include "Rivulet/asr/unified/UnifiedModels.hpp"
#include "Rivulet/audio/AudioConverter.hpp"
#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/hub/DownloadProgress.hpp"
#include "Rivulet/ml/FolderModelLoader.hpp"
#include "Rivulet/models/UnifiedEncoderPrecision.hpp"
#include "platform/core/Mutex.hpp"
#include "platform/core/ThreadAnnotations.hpp"
#include "platform/ml/ModelConfiguration.hpp"

namespace rivulet {

class UnifiedRecognizer : public StreamingAsrManager {
 public:
  // How one recognizer loads: the encoder file in the folder, the hub variant holding it,
  // the samples the front end covers, and its name and note in the log lines.
  struct Mode {
    std::string encoderFile;
    std::optional<std::string> hubVariant;
    std::int64_t frontEndSamples = 0;
    std::string name;
    std::string loadedNote;
  };

  UnifiedRecognizer(const UnifiedRecognizer&) = delete;
  UnifiedRecognizer& operator=(const UnifiedRecognizer&) = delete;

  // Loads the mode's encoder for the precision, the decoder and joint (CPU only),
  // "vocab.json", then builds the decoder state and mel front end. Throws the loader's and
  // tokenizer's errors; what loaded before the failure stays.
  void loadModels(const std::filesystem::path& folder);
  // Through the model hub into `modelsDirectory` (default: the package's models folder)
  // and its "parakeet-unified-en-0.6b" folder.
  void loadModels(const std::optional<std::filesystem::path>& modelsDirectory,
                  const std::optional<platform::ModelConfiguration>& configuration,
                  const ProgressHandler& progressHandler);
  void loadModels() override { loadModels(std::nullopt, std::nullopt, {}); }

  void setPartialTranscriptCallback(TranscriptCallback callback) override;

  const UnifiedConfig& config() const { return config_; }
  UnifiedEncoderPrecision encoderPrecision() const { return encoderPrecision_; }

 protected:
  UnifiedRecognizer(const std::string& loggerName, std::optional<platform::ModelConfiguration> configuration,
                    UnifiedConfig config, UnifiedEncoderPrecision encoderPrecision, Mode mode,
                    FolderModelLoader modelLoader);

  platform::ModelConfiguration mlConfiguration() const;

  AppLogger logger_;
  const UnifiedConfig config_;
  const UnifiedEncoderPrecision encoderPrecision_;
  const AudioConverter audioConverter_;

  mutable platform::Mutex mutex_;
  UnifiedModels models_ QUEDRA_GUARDED_BY(mutex_);
  TranscriptCallback partialCallback_ QUEDRA_GUARDED_BY(mutex_);

 private:
  void loadFolder(const std::filesystem::path& folder) QUEDRA_REQUIRES(mutex_);

  const Mode mode_;
  const FolderModelLoader modelLoader_;
  platform::ModelConfiguration mlConfiguration_ QUEDRA_GUARDED_BY(mutex_);
};

}  // namespace rivulet
