// Owns the loaded LuxTTS models of one variant: the text encoder and flow-matching decoder
// (loaded together with the phoneme table) and the two vocoders, each loaded on its first
// request. All operations are serialized on one mutex; thread-safe.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "Rivulet/hub/DownloadProgress.hpp"
#include "Rivulet/ml/FolderModelLoader.hpp"
#include "Rivulet/tts/luxtts/LuxTtsTokenizer.hpp"
#include "platform/core/Mutex.hpp"
#include "platform/ml/ModelConfiguration.hpp"

namespace platform {
class Model;
}

namespace rivulet {

class LuxTtsModelStore {
 public:
  // Loads a compiled model folder; platform::Model::load unless a test supplies its own.
  using ModelLoader = FolderModelLoader;

  // `directory` is the cache base ("luxtts" below it); none means the default root. The
  // variant ("gpu", "ane") names the encoder's and decoder's folder and, without an
  // override, their compute units.
  LuxTtsModelStore(std::optional<std::filesystem::path> directory, std::string variant,
                   std::optional<platform::ComputeUnits> computeUnitsOverride = std::nullopt,
                   ModelLoader loader = {});

  // Ensures the files and loads the encoder, the decoder and the tokenizer; returns at once
  // once the encoder is loaded. Throws LuxTtsError: downloadFailed, modelFileNotFound,
  // corruptedModel, tokenizerFailed.
  void loadIfNeeded(const ProgressHandler& progressHandler = {}, std::stop_token stop = {});

  // LuxTtsError(notInitialized) before loading.
  std::shared_ptr<platform::Model> textEncoder() const;
  std::shared_ptr<platform::Model> fmDecoder() const;
  LuxTtsTokenizer tokenizer() const;
  // "vocoder/Vocoder282.mlmodelc" for 282, "vocoder/Vocoder555.mlmodelc" for any other
  // bucket; kept once loaded. notInitialized before the folder is known.
  std::shared_ptr<platform::Model> vocoder(int bucket);

  // Drops the models and the tokenizer; the folder stays known.
  void unload();

 private:
  std::shared_ptr<platform::Model> loadModel(const std::filesystem::path& folder, const std::string& fileName,
                                             platform::ComputeUnits units) const;

  const std::optional<std::filesystem::path> directory_;
  const std::string variant_;
  const std::optional<platform::ComputeUnits> computeUnitsOverride_;
  const ModelLoader loader_;

  mutable platform::Mutex mutex_;
  std::optional<std::filesystem::path> repoDirectory_ QUEDRA_GUARDED_BY(mutex_);
  std::shared_ptr<platform::Model> textEncoder_ QUEDRA_GUARDED_BY(mutex_);
  std::shared_ptr<platform::Model> fmDecoder_ QUEDRA_GUARDED_BY(mutex_);
  std::map<int, std::shared_ptr<platform::Model>> vocoders_ QUEDRA_GUARDED_BY(mutex_);
  std::optional<LuxTtsTokenizer> tokenizer_ QUEDRA_GUARDED_BY(mutex_);
};

}  // namespace rivulet
