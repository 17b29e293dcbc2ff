// A loaded Parakeet model set: the models of one version, the configuration they were
// loaded with and the vocabulary. Immutable once built; copies share the model objects,
// which may be used by several recognizers at once. Where a set lives on disk is
// AsrModelsStorage's concern, whose members are reached through AsrModels as well.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>

#include "Rivulet/asr/Vocabulary.hpp"
#include "Rivulet/asr/parakeet/AsrModelVersion.hpp"
#include "Rivulet/asr/parakeet/AsrModelsHub.hpp"
#include "Rivulet/asr/parakeet/AsrModelsStorage.hpp"
#include "Rivulet/asr/parakeet/tdt/TdtJointSteps.hpp"
#include "platform/ml/Model.hpp"

namespace rivulet {

struct AsrModels : AsrModelsStorage {
  std::shared_ptr<platform::Model> encoder;  // null when the preprocessor contains it
  std::shared_ptr<platform::Model> preprocessor;
  std::shared_ptr<platform::Model> decoder;
  std::shared_ptr<platform::Model> joint;
  // The joint's steps apart, for sets whose joint has them; decoding then calls these
  // instead of `joint`.
  TdtJointSteps jointSteps{};
  std::shared_ptr<platform::Model> ctcHead;  // only ever present for tdtCtc110m
  platform::ModelConfiguration configuration{};
  Vocabulary vocabulary{};
  AsrModelVersion version = AsrModelVersion::v3;
  // The encoder's precision as its description states it (a float32 set converted before
  // float32 had a folder of its own lies in the int8 set's folder), else the one asked for.
  ParakeetEncoderPrecision precision = ParakeetEncoderPrecision::int8;

  bool usesSplitFrontend() const { return version != AsrModelVersion::tdtCtc110m; }
  // A set written before the converter declared its front end (the preprocessor's
  // description has no front-end key): its front end and encoder read past the end of the
  // audio, so the padding after a recording changes its last frames. It loads and runs as
  // before; converting the checkpoint again replaces it.
  bool needsConversionAgain() const;
  // The v2 required set: Preprocessor, Encoder, Decoder and JointDecision.
  static const ModelNameSet& requiredModelNames();

  // The vocabulary file of `version` in `setFolder`: a JSON array of pieces (index = id) or
  // an object from decimal id to piece (other keys skipped). Throws
  // AsrModelsError::modelNotFound when the file is missing, loadingFailed("Vocabulary file
  // has unexpected format") for another shape and loadingFailed("Vocabulary parsing
  // failed") when it cannot be read or parsed.
  static Vocabulary loadVocabulary(const std::filesystem::path& setFolder, AsrModelVersion version);

  // A configuration with the neural-engine compute units and low-precision accumulation.
  static platform::ModelConfiguration defaultConfiguration();
  // cpuOnly when the environment has CI (any value), else cpuAndNeuralEngine; low-precision
  // accumulation as `enableFP16`.
  static platform::ModelConfiguration optimizedConfiguration(bool enableFP16 = true);

  // ---- Download and load (each model step through the hub's load with recovery) ----
  //
  // Every step passes the version's repository, the parent of the set folder, the hub
  // variant (the precision for v3), the standard download settings, `progress` unchanged
  // (one run from 0 to 1 per step) and `stop`. A requested stop ends the operation with
  // CancellationError before the next step, or through the hub inside one; the cache is
  // kept. `hub` is the hub the steps go to; only tests pass another.

  using ProgressHandler = rivulet::ProgressHandler;

  // Makes the set present in `directory` (default: the version's default location) and
  // returns that URL. Without `force` a present set returns at once; with it the set
  // folder alone is deleted first. Throws the hub's errors, the file system's error when
  // the folder cannot be deleted, and the vocabulary fetch's errors; for a float32 set that
  // is not there, AsrModelsError::downloadFailed (no hub publishes one: the converter makes
  // it with --encoder float32).
  static std::filesystem::path download(const std::optional<std::filesystem::path>& directory, bool force,
                                        AsrModelVersion version, ParakeetEncoderPrecision precision,
                                        const ProgressHandler& progress = {}, std::stop_token stop = {},
                                        AsrModelsHub& hub = AsrModelsHub::modelHub());
  // Converts the set in `directory` again from its public checkpoint (after a converter
  // change the present set does not have). The converter swaps the new set in only once it
  // is whole, so a failed run leaves the present one loadable. Throws the hub's and the
  // converter's errors, and DownloadError::conversionFailed when the version has no public
  // checkpoint or the hub is offline.
  static void convertAgain(const std::filesystem::path& directory, AsrModelVersion version,
                           const ProgressHandler& progress = {}, std::stop_token stop = {},
                           AsrModelsHub& hub = AsrModelsHub::modelHub());
  // Loads the set of `directory`: preprocessor (CPU only for split front ends), encoder
  // (`encoderComputeUnits` or the configuration's), decoder, joint, the CTC head of
  // tdtCtc110m when one can be had, then the vocabulary. The joint's steps are loaded when
  // its description names them, and left out (with a warning) when they fail to. A float32
  // set is read from its folder alone, without the hub. Throws the hub's errors,
  // AsrModelsError::loadingFailed for a model the hub did not return, modelNotFound for a
  // float32 set's missing model, and the vocabulary's errors.
  static AsrModels load(const std::filesystem::path& directory,
                        const std::optional<platform::ModelConfiguration>& configuration,
                        AsrModelVersion version, ParakeetEncoderPrecision precision,
                        const std::optional<platform::ComputeUnits>& encoderComputeUnits = std::nullopt,
                        const ProgressHandler& progress = {}, std::stop_token stop = {},
                        AsrModelsHub& hub = AsrModelsHub::modelHub());
  // load() from the version's default location with the int8 encoder.
  static AsrModels loadFromCache(
      const std::optional<platform::ModelConfiguration>& configuration, AsrModelVersion version,
      const std::optional<platform::ComputeUnits>& encoderComputeUnits = std::nullopt,
      const ProgressHandler& progress = {}, std::stop_token stop = {},
      AsrModelsHub& hub = AsrModelsHub::modelHub());
  // load() of v3 with the int8 encoder from `directory` or the v3 default location.
  static AsrModels loadWithAutoRecovery(
      const std::optional<std::filesystem::path>& directory,
      const std::optional<platform::ModelConfiguration>& configuration,
      const std::optional<platform::ComputeUnits>& encoderComputeUnits = std::nullopt,
      const ProgressHandler& progress = {}, std::stop_token stop = {},
      AsrModelsHub& hub = AsrModelsHub::modelHub());
  // download() without force, then load() of the folder it returned.
  static AsrModels downloadAndLoad(
      const std::optional<std::filesystem::path>& directory,
      const std::optional<platform::ModelConfiguration>& configuration, AsrModelVersion version,
      ParakeetEncoderPrecision precision,
      const std::optional<platform::ComputeUnits>& encoderComputeUnits = std::nullopt,
      const ProgressHandler& progress = {}, std::stop_token stop = {},
      AsrModelsHub& hub = AsrModelsHub::modelHub());
  // Fetches the vocabulary file alone (the hub's file URL for the version's repository)
  // when the set folder lacks it, and writes it atomically. Throws the registry's, the
  // hub's and the file system's errors.
  static void ensureVocabularyDownloaded(AsrModelVersion version, ParakeetEncoderPrecision precision,
                                         const std::filesystem::path& targetDirectory,
                                         std::stop_token stop = {},
                                         AsrModelsHub& hub = AsrModelsHub::modelHub());
};

}  // namespace rivulet
