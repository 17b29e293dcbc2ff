// Who spoke when in one whole recording. Preparation runs segmentation and embedding
// extraction on two threads joined by one unbounded chunk stream, so embeddings start on the
// first finished window; clustering then turns the embeddings into timed segments with
// speaker ids "S1", "S2", ... Models are loaded on first use (from the hub; after a failed
// load the repository folder is purged and the load tried once more) and warmed up.
// One caller at a time per manager.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Rivulet/audio/AudioSampleSource.hpp"
#include "Rivulet/diarization/DiarizationResult.hpp"
#include "Rivulet/diarization/offline/OfflineDiarizerConfig.hpp"
#include "Rivulet/diarization/offline/OfflineDiarizerModels.hpp"
#include "Rivulet/diarization/offline/PreparedDiarization.hpp"

namespace rivulet {

class OfflineDiarizerManager {
 public:
  // (chunks delivered so far, estimated chunks); called on the segmentation thread.
  using ProgressCallback = std::function<void(std::int64_t, std::int64_t)>;
  // Obtains the model set from a models directory; the hub loader by default.
  using ModelLoader = std::function<OfflineDiarizerModels(
      const std::filesystem::path& directory, const std::optional<platform::ModelConfiguration>&)>;

  explicit OfflineDiarizerManager(OfflineDiarizerConfig config = {}, ModelLoader loader = {});

  // Installs models without warming them up.
  void initialize(OfflineDiarizerModels models);
  bool hasModels() const { return models_.has_value(); }

  // Loads (and warms up) the models unless they are present and no reload is forced. A
  // forced reload first removes "speaker-diarization" below the directory. Throws the second
  // load's error when both attempts fail; earlier models then stay installed.
  void prepareModels(const std::optional<std::filesystem::path>& directory = std::nullopt,
                     const std::optional<platform::ModelConfiguration>& configuration = std::nullopt,
                     bool forceRedownload = false);

  // Mono samples at the configured rate. Throws OfflineDiarizationError (invalid
  // configuration before any model work, modelNotLoaded, noSpeechDetected, processingFailed),
  // the stages' model errors, and for files AudioSourceError.
  DiarizationResult process(const std::filesystem::path& file, const ProgressCallback& progress = {});
  DiarizationResult process(std::vector<float> audio, const ProgressCallback& progress = {});
  DiarizationResult process(std::shared_ptr<const AudioSampleSource> audioSource, double audioLoadingSeconds,
                            const ProgressCallback& progress = {});

  PreparedDiarization prepare(std::vector<float> audio, const ProgressCallback& progress = {});
  PreparedDiarization prepare(std::shared_ptr<const AudioSampleSource> audioSource,
                              double audioLoadingSeconds, const ProgressCallback& progress = {});

  // Throws OfflineDiarizationError(modelNotLoaded) without models.
  DiarizationResult cluster(const PreparedDiarization& prepared) const;

 private:
  void prewarm(const OfflineDiarizerModels& models) const;

  OfflineDiarizerConfig config_;
  ModelLoader loader_;
  std::optional<OfflineDiarizerModels> models_;
};

}  // namespace rivulet
