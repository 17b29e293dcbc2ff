// Everything the Kokoro engine loads from disk for one variant: the seven stage models, the
// phoneme vocabulary, the voice packs asked for and, for Mandarin, the text front end. The
// files are made present by the resource downloader (or what a test hands in); the store
// never fetches by itself. Loaded once and kept until cleanup. Thread-safe: loading runs
// one caller at a time, and readers take the loaded state under the same lock.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Rivulet/tts/kokoro/KokoroAneComputeUnits.hpp"
#include "Rivulet/tts/kokoro/KokoroAneStage.hpp"
#include "Rivulet/tts/kokoro/KokoroAneVariant.hpp"
#include "Rivulet/tts/kokoro/KokoroAneVocab.hpp"
#include "Rivulet/tts/kokoro/KokoroAneVoicePack.hpp"
#include "Rivulet/tts/mandarin/MandarinCustomLexicon.hpp"
#include "Rivulet/tts/mandarin/MandarinG2P.hpp"
#include "platform/core/Mutex.hpp"
#include "platform/core/ThreadAnnotations.hpp"
#include "platform/ml/Model.hpp"

namespace rivulet {

class KokoroAneModelStore {
 public:
  // Where the store's files come from; by default the resource downloader and the model
  // runtime's loader.
  struct Resources {
    std::function<std::filesystem::path(KokoroAneVariant, const std::optional<std::filesystem::path>&)>
        ensureModels;
    std::function<std::filesystem::path(const std::string& voice, const std::filesystem::path& repoDirectory,
                                        KokoroAneVariant)>
        ensureVoicePack;
    std::function<std::filesystem::path(const std::filesystem::path& repoDirectory)> ensureMandarinG2P;
    std::function<std::optional<std::filesystem::path>(const std::filesystem::path& repoDirectory)>
        ensureMandarinJiebaHmm;
    std::function<std::optional<std::filesystem::path>(const std::filesystem::path& repoDirectory)>
        ensureMandarinG2pw;
    std::function<std::shared_ptr<platform::Model>(const std::filesystem::path&,
                                                   const platform::ModelConfiguration&)>
        loadModel;
  };
  static Resources downloaderResources();

  KokoroAneModelStore(std::optional<std::filesystem::path> directory, KokoroAneComputeUnits computeUnits,
                      KokoroAneVariant variant, Resources resources = downloaderResources());

  // Loads the seven stages, the vocabulary and the variant's default voice unless the stages
  // are loaded. Throws the downloader's and loader's errors, KokoroAneError(modelNotLoaded)
  // naming a missing bundle, the vocabulary's errors (nothing is kept then), and the default
  // voice's errors (the models stay loaded then).
  void loadIfNeeded();

  // Throws KokoroAneError(modelNotLoaded) with the stage's bundle name.
  std::shared_ptr<platform::Model> model(KokoroAneStage stage) const;
  // Throws KokoroAneError(modelNotLoaded("vocab.json")).
  std::shared_ptr<const KokoroAneVocab> vocabulary() const;
  // The named pack, cached by name. Throws KokoroAneError(modelNotLoaded) before a load,
  // else the downloader's and the pack's errors.
  std::shared_ptr<const KokoroAneVoicePack> voicePack(const std::string& name);
  bool isLoaded() const;

  // The Mandarin front end, built on first call. Throws KokoroAneError(inputProcessingFailed)
  // on another variant, KokoroAneError(modelNotLoaded) before a load, and the pinyin
  // dictionary's errors; the optional segmenter and polyphone model only log.
  MandarinG2P mandarinG2PPipeline();
  // Kept across cleanup; replaces the lexicon of a built pipeline too.
  void setMandarinCustomLexicon(MandarinCustomLexicon lexicon);

  // Drops models, vocabulary, voices, the folder and the Mandarin front end.
  void cleanup();

  KokoroAneVariant variant() const { return variant_; }

 private:
  std::shared_ptr<MandarinG2pwModel> loadG2pwIfAvailable(const std::filesystem::path& repoDirectory);

  const std::optional<std::filesystem::path> directory_;
  const KokoroAneComputeUnits computeUnits_;
  const KokoroAneVariant variant_;
  const Resources resources_;

  platform::Mutex loadMutex_;  // held by a whole load, so concurrent first loads do the work once
  mutable platform::Mutex mutex_;
  std::map<KokoroAneStage, std::shared_ptr<platform::Model>> models_ QUEDRA_GUARDED_BY(mutex_);
  std::shared_ptr<const KokoroAneVocab> vocab_ QUEDRA_GUARDED_BY(mutex_);
  std::map<std::string, std::shared_ptr<const KokoroAneVoicePack>, std::less<>> voicePacks_
      QUEDRA_GUARDED_BY(mutex_);
  std::optional<std::filesystem::path> repoDirectory_ QUEDRA_GUARDED_BY(mutex_);
  std::optional<MandarinG2P> mandarinG2P_ QUEDRA_GUARDED_BY(mutex_);
  MandarinCustomLexicon mandarinCustomLexicon_ QUEDRA_GUARDED_BY(mutex_);
};

}  // namespace rivulet
