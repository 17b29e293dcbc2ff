// A loaded Parakeet model as the application uses it: the recognizer together with the
// model set it was loaded with. Copies share the recognizer and the models. Thread-safe:
// every transcription starts from a fresh decoder state of its own.
#pragma once

#include <memory>

#include "Quedra/speech/TranscriptionEngine.hpp"

namespace rivulet {
class AsrManager;
struct AsrModels;
}  // namespace rivulet

namespace quedra {

class ParakeetEngine final : public TranscriptionEngine {
 public:
  // `manager` holds `models` already (AsrManager::loadModels has run).
  ParakeetEngine(std::shared_ptr<rivulet::AsrManager> manager,
                 std::shared_ptr<const rivulet::AsrModels> models);

  // ParakeetConfiguration::kMinimumRecordingDuration.
  double minimumRecordingDuration() const override;
  // The file's transcript trimmed at both ends. The language setting is not passed on:
  // the recognizer finds the language itself. Throws the recognizer's errors unchanged.
  std::string transcribe(const std::filesystem::path& audio, const std::string& language,
                         std::stop_token stop) override;
  // The long-audio windows of the recording decoded while it is recorded, on a worker
  // of this engine's recognizer; nullptr without models.
  std::shared_ptr<EarlyTranscription> startEarly(const platform::RaisedPriority::Raise& raiseThread) override;
  // As `transcribe`, taking the windows `early` decoded instead of decoding them again
  // (only when this engine started it).
  std::string transcribeRecorded(const std::filesystem::path& audio, const std::string& language,
                                 std::stop_token stop,
                                 const std::shared_ptr<EarlyTranscription>& early) override;
  // A new, not started live preview over this engine's models.
  std::shared_ptr<PreviewStreamer> makePreview() override;
  // AsrModels::needsConversionAgain of the loaded set.
  bool needsConversionAgain() const override;
  // Runs the models on a whole window and on shorter ones, so that the first dictation
  // after loading finds them and their buffers as warm as later ones do. Throws the
  // recognizer's errors.
  void warmUp();

  const rivulet::AsrModels& models() const { return *models_; }
  const std::shared_ptr<const rivulet::AsrModels>& sharedModels() const { return models_; }

 private:
  std::shared_ptr<rivulet::AsrManager> manager_;
  std::shared_ptr<const rivulet::AsrModels> models_;
};

}  // namespace quedra
