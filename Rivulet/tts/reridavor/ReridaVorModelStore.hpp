// Everything loaded from one ReridaVOR language pack at one precision and placement: the
// conditioning, flow-LM step, flow decoder and Mimi decoder models with their discovered
// output names (the stateful model's two functions and the Mimi decoder for `aneState`), the constants, and
// the voices resolved so far. Loads once, all or nothing: a load that fails part-way leaves the store empty
// so the next call starts over. Thread-safe.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/models/ReridaVorOptions.hpp"
#include "Rivulet/tts/reridavor/ReridaVorLanguage.hpp"
#include "Rivulet/tts/reridavor/ReridaVorPackSource.hpp"
#include "Rivulet/tts/reridavor/ReridaVorPipeline.hpp"
#include "Rivulet/tts/reridavor/ReridaVorVoiceCloner.hpp"
#include "Rivulet/tts/reridavor/ReridaVorVoiceData.hpp"
#include "platform/core/Mutex.hpp"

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

  // The loaded models and names for one synthesis. Throws ReridaVORError::modelNotFound
  // ("ReridaVOR constants not loaded", ...) before a load.
  ReridaVorPipeline pipeline() const;
  std::shared_ptr<const ReridaVorConstantsBundle> constants() const;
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
  ReridaVorVoiceData cloneVoice(std::span<const float> samples);
  ReridaVorVoiceData cloneVoice(const std::filesystem::path& audio);

 private:
  struct Loaded {
    ReridaVorPipeline pipeline;
    std::filesystem::path languageRoot;
  };

  Loaded load() const;
  // The stateful model's two functions and the Mimi decoder.
  Loaded loadStateful(const std::filesystem::path& languageRoot) const;
  std::shared_ptr<platform::Model> encoder(
      std::optional<ReridaVorVoiceCloner::SpeakerProjection>& projection);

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
};

}  // namespace rivulet
