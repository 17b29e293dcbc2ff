// Everything loaded from one ReridaVOR language pack at one precision and placement: the
// conditioning, flow-LM step, flow decoder and Mimi decoder models with their discovered
// output names (the stateful model's two functions and the Mimi decoder for `aneState`), the
// constants, the voices resolved so far, and for voice cloning a Mimi encoder with the speaker
// projection the shared one needs. Loads once, all or nothing: a load that fails part-way
// leaves the store empty so the next call starts over. Thread-safe.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/models/ReridaVorOptions.hpp"
#include "Rivulet/tts/reridavor/ReridaVorConstantsBundle.hpp"
#include "Rivulet/tts/reridavor/ReridaVorLanguage.hpp"
#include "Rivulet/tts/reridavor/ReridaVorLayerKeys.hpp"
#include "Rivulet/tts/reridavor/ReridaVorMimiKeys.hpp"
#include "Rivulet/tts/reridavor/ReridaVorPackSource.hpp"
#include "Rivulet/tts/reridavor/ReridaVorStateModels.hpp"
#include "Rivulet/tts/reridavor/ReridaVorVoiceCloner.hpp"
#include "Rivulet/tts/reridavor/ReridaVorVoiceData.hpp"
#include "platform/core/Mutex.hpp"
#include "platform/ml/Model.hpp"

namespace rivulet {

class ReridaVorModelStore {
 public:
  ReridaVorModelStore(ReridaVorLanguage language, std::optional<std::filesystem::path> directory,
                      ReridaVorPrecision precision, ReridaVorModelPlacement placement,
                      std::shared_ptr<ReridaVorPackSource> source);

  ReridaVorLanguage language() const { return language_; }
  ReridaVorPrecision precision() const { return precision_; }
  ReridaVorModelPlacement placement() const { return placement_; }

  // Fetches and loads the pack unless loaded. Throws the source's, the platform's, key
  // discovery's or the constants loader's error; the store is then unchanged.
  void loadIfNeeded();
  bool isLoaded() const;

  // What a synthesis takes from a loaded pack, each on its own. Each throws
  // ReridaVORError::modelNotFound when the load did not give it ("ReridaVOR cond_step model
  // not loaded", "ReridaVOR flowlm_step layer keys not discovered", ...): before a load, or
  // for the models of the other placement.
  ReridaVorStateModels stateModels() const;
  std::shared_ptr<platform::Model> condStep() const;
  // The batched-prefill model: the conditioning model again after a step-model load.
  std::shared_ptr<platform::Model> condPrefill() const;
  bool hasCondPrefill() const;
  std::optional<ReridaVorLayerKeys> condPrefillStepLayerKeys() const;
  std::shared_ptr<platform::Model> flowlmStep() const;
  std::shared_ptr<platform::Model> flowDecoder() const;
  std::shared_ptr<platform::Model> mimiDecoder() const;
  std::shared_ptr<const ReridaVorConstantsBundle> constants() const;
  ReridaVorLayerKeys condStepLayerKeys() const;
  ReridaVorLayerKeys flowLMStepLayerKeys() const;
  ReridaVorMimiKeys mimiDecoderKeys() const;
  // The language root. Throws modelNotFound "ReridaVOR repository not loaded".
  std::filesystem::path repoDir() const;

  // The named voice, from the cache or the source (then cached). Throws modelNotFound
  // "ReridaVOR repository not loaded" before a load, or the source's error.
  ReridaVorVoiceData voiceData(const std::string& name);

  // Loads a Mimi encoder once: the pack's own for packs other than English when it has one,
  // else the shared one. Throws the source's or the platform's error.
  void loadMimiEncoderIfNeeded();
  // Whether an encoder is on disk for the loaded pack; false before a load.
  bool isMimiEncoderAvailable() const;
  // A voice cloned from 24 kHz mono samples or an audio file. Throws
  // ReridaVORError::modelNotFound before loadMimiEncoderIfNeeded, or the cloner's errors.
  // The shared encoder clones through the pack's speaker projection; without one a warning
  // says how the voice will suffer, and cloning goes on.
  ReridaVorVoiceData cloneVoice(std::span<const float> samples);
  ReridaVorVoiceData cloneVoice(const std::filesystem::path& audio);

 private:
  // What one load assigns; the models of the other placement stay absent.
  struct Loaded {
    std::filesystem::path languageRoot;
    std::shared_ptr<const ReridaVorConstantsBundle> constants;
    // Serves both the per-token and the batched prefill.
    std::shared_ptr<platform::Model> conditioning;
    std::shared_ptr<platform::Model> flowlmStep;
    std::shared_ptr<platform::Model> flowDecoder;
    std::shared_ptr<platform::Model> mimiDecoder;
    std::optional<ReridaVorStateModels> stateModels;
    std::optional<ReridaVorLayerKeys> condKeys;
    std::optional<ReridaVorLayerKeys> flowlmKeys;
    std::optional<ReridaVorMimiKeys> mimiKeys;
  };

  Loaded load() const;
  // The stateful model's two functions and the Mimi decoder.
  void loadStateful(Loaded& loaded) const;
  // The loaded field, or modelNotFound with `missing`.
  template <typename Field>
  auto loadedPart(Field Loaded::*field, const char* missing) const;
  std::shared_ptr<platform::Model> encoder(
      std::optional<ReridaVorVoiceCloner::SpeakerProjection>& projection);
  std::optional<ReridaVorVoiceCloner::SpeakerProjection> speakerProjection(
      const std::filesystem::path& languageRoot);

  const ReridaVorLanguage language_;
  const std::optional<std::filesystem::path> directory_;
  const ReridaVorPrecision precision_;
  const ReridaVorModelPlacement placement_;
  const std::shared_ptr<ReridaVorPackSource> source_;
  const AppLogger logger_{"com.rivulet.tts", "ReridaVorModelStore"};

  mutable platform::Mutex mutex_;
  std::optional<Loaded> loaded_ QUEDRA_GUARDED_BY(mutex_);
  std::map<std::string, ReridaVorVoiceData> voices_ QUEDRA_GUARDED_BY(mutex_);
  std::shared_ptr<platform::Model> mimiEncoder_ QUEDRA_GUARDED_BY(mutex_);
  bool mimiEncoderIsPackLocal_ QUEDRA_GUARDED_BY(mutex_) = false;
  // Kept once read whole; a missing or short file is tried again on the next clone.
  std::optional<ReridaVorVoiceCloner::SpeakerProjection> speakerProjection_ QUEDRA_GUARDED_BY(mutex_);
};

}  // namespace rivulet
