// The loaded NeuTTS model set: the prefill, decode and codec models, the tokenizer and the
// local model folder ("rerive-2z" below the cache root). `load` finds the folder complete in
// the cache or downloads it, fetches speaker reference files that are missing or malformed,
// and loads everything. Immutable once loaded; shared read-only by every synthesis.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>

#include "Rivulet/hub/DownloadProgress.hpp"
#include "Rivulet/tts/neutts/NeuTtsBackbone.hpp"
#include "Rivulet/tts/neutts/NeuTtsBpeTokenizer.hpp"
#include "Rivulet/tts/neutts/NeuTtsConstants.hpp"
#include "platform/ml/Model.hpp"

namespace rivulet {

// The key-value layout the prefill hands to the decode state: `layerCount` blocks of
// `layerCacheValues` in each of "kv_k" and "kv_v", one state tensor per block.
struct NeuTtsCacheLayout {
  std::int64_t layerCount = NeuTtsConstants::layerCount;
  std::int64_t layerCacheValues = NeuTtsConstants::layerCacheValues;

  // The layout a decode model declares: one "kv_k_<i>" and "kv_v_<i>" state per layer from 0
  // on, all of one size; the constants' layout for a model that declares no states.
  static NeuTtsCacheLayout of(const platform::ModelDescription& decode);
  // The layout of our decode step's backbone.
  static NeuTtsCacheLayout of(const NeuTtsBackboneGeometry& geometry);
};

struct NeuTtsModels {
  std::shared_ptr<platform::Model> prefill;
  // The decode model, or our decode step on its weights (int8 layers) where it is the
  // converter's backbone: one of the two is set.
  std::shared_ptr<platform::Model> decode;
  std::shared_ptr<const NeuTtsBackbone> backbone;
  std::shared_ptr<platform::Model> codec;
  std::shared_ptr<const NeuTtsBpeTokenizer> tokenizer;
  std::filesystem::path repoDir;
  // Sized from the decode model, so that a backbone of any depth and width fits.
  NeuTtsCacheLayout cacheLayout;
  // Whether the backbone reads its publisher's chat form around phonemes (the prefill's
  // metadata says so) rather than the plain form around text.
  bool chatPrompt = false;

  // The folder below `directory` (else the synthesis cache's "Models", created when
  // missing). A compiled model counts only when its files are all there and no partial file
  // lies inside it; when anything is missing the set is converted from the publisher's
  // checkpoints, or, where the hub does not give them, the repository is downloaded first. Throws the
  // download's, the speaker fetch's (AssetDownloader::Error for a failed status,
  // NeuTtsError(invalidSpeakerReference) for a body that is no speaker reference; nothing is
  // written then), the model loader's and the tokenizer's errors (a stop as the hub names it);
  // nothing is kept after a failure.
  static NeuTtsModels load(const std::optional<std::filesystem::path>& directory,
                           const ProgressHandler& progressHandler = {}, std::stop_token stop = {});

  // The synthesis cache's "Models" folder, created when missing.
  static std::filesystem::path defaultCacheRoot();
  // Fetches "samples/<speaker>.json" for every speaker whose file is missing or is not a
  // valid speaker reference, writing each atomically after checking it.
  static void ensureSpeakerReferences(const std::filesystem::path& repoDir);
};

}  // namespace rivulet
