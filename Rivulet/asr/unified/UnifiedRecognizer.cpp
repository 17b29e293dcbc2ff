/*
 * Runs loading and callback registration for a recognizer under one mutex. Each public loadModels
 * path takes the lock and ends in the private loadFolder, which passes the stored mode, precision
 * and configuration to UnifiedModels::load. The hub path may first replace the stored
 * configuration.
 */
#include "Rivulet/asr/unified/UnifiedRecognizer.hpp"

#include <utility>

#include "Rivulet/ml/MLModelConfigurationUtils.hpp"

namespace rivulet {

// An empty modelLoader selects the platform's loader, and a missing configuration selects CPU plus
// Neural Engine.
UnifiedRecognizer::UnifiedRecognizer(const std::string& loggerName,
                                     std::optional<platform::ModelConfiguration> configuration,
                                     UnifiedConfig config, UnifiedEncoderPrecision encoderPrecision,
                                     Mode mode, FolderModelLoader modelLoader)
    : logger_(loggerName),
      config_(config),
      encoderPrecision_(encoderPrecision),
      mode_(std::move(mode)),
      modelLoader_(modelLoader ? std::move(modelLoader) : platformModelLoader()),
      mlConfiguration_(configuration.value_or(
          MLModelConfigurationUtils::defaultConfiguration(platform::ComputeUnits::cpuAndNeuralEngine))) {}

platform::ModelConfiguration UnifiedRecognizer::mlConfiguration() const {
  platform::MutexLock lock(mutex_);
  return mlConfiguration_;
}

void UnifiedRecognizer::loadModels(const std::filesystem::path& folder) {
  platform::MutexLock lock(mutex_);
  loadFolder(folder);
}

// Kept apart from the public overloads because both call it with mutex_ already held; it must not
// lock again itself.
void UnifiedRecognizer::loadFolder(const std::filesystem::path& folder) {
  logger_.info("Loading " + mode_.name + " CoreML models from " + folder.string() + "...");
  models_.load(modelLoader_, folder, mode_.encoderFile, encoderPrecision_, mlConfiguration_, config_,
               mode_.frontEndSamples, logger_);
  logger_.info(mode_.name + " models loaded (" + mode_.loadedNote + ").");
}

void UnifiedRecognizer::loadModels(const std::optional<std::filesystem::path>& modelsDirectory,
                                   const std::optional<platform::ModelConfiguration>& configuration,
                                   const ProgressHandler& progressHandler) {
  platform::MutexLock lock(mutex_);
  // Stored before the fetch, so it stays in force for later loads even when this one throws.
  // Without a value the earlier configuration is kept.
  if (configuration) mlConfiguration_ = *configuration;
  // The lock is held through the whole download, so other locked operations wait for it.
  UnifiedModels::fetchAndLoad(modelsDirectory, mode_.encoderFile, mode_.hubVariant, progressHandler,
                              [&](const std::filesystem::path& folder)
                                  QUEDRA_NO_THREAD_SAFETY_ANALYSIS { loadFolder(folder); });
}

void UnifiedRecognizer::setPartialTranscriptCallback(TranscriptCallback callback) {
  platform::MutexLock lock(mutex_);
  partialCallback_ = std::move(callback);
}

}  // namespace rivulet
