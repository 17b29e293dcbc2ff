// A loaded Canary model set (preprocessor, encoder, decoder, projection, the id-to-piece
// vocabulary and the prompt the decoder's metadata notes) and where it lives: the package's models folder,
// then "canary-1b-v2", filled by the model hub per precision. Immutable; the models are shared by every
// recognizer built from the set.
#pragma once

#include <filesystem>
#include <memory>
#include <stop_token>

#include "Rivulet/asr/canary/CanaryPrompt.hpp"
#include "Rivulet/asr/streaming/Tokenizer.hpp"
#include "Rivulet/hub/DownloadProgress.hpp"
#include "Rivulet/ml/FolderModelLoader.hpp"
#include "Rivulet/models/CanaryPrecision.hpp"
#include "platform/ml/Model.hpp"

namespace rivulet {

struct CanaryModels {
  std::shared_ptr<platform::Model> preprocessor;
  std::shared_ptr<platform::Model> encoder;
  std::shared_ptr<platform::Model> decoder;
  std::shared_ptr<platform::Model> projection;
  std::shared_ptr<const Tokenizer> tokenizer;
  CanaryPrompt prompt = CanaryPrompt::standard();

  // Brings the precision's files into the model folder and returns it; with `force` the
  // folder is deleted first. The fp16 and int8 sets are converted from the public checkpoint,
  // others (or when the hub has no checkpoint) downloaded as they are. Throws the checkpoint
  // install's and the hub's errors (a stop as the hub names it).
  static std::filesystem::path download(CanaryPrecision precision, bool force,
                                        const ProgressHandler& progressHandler, std::stop_token stop = {});
  // Loads the four models (each from its compiled folder, or compiled from its package
  // when only that exists), "vocab.json" and the decoder's prompt. Throws
  // ASRError(processingFailed) naming a missing model or a malformed prompt, and the
  // compiler's, loader's and tokenizer's errors.
  static CanaryModels load(const std::filesystem::path& folder, CanaryPrecision precision,
                           const FolderModelLoader& loader = platformModelLoader());
  static CanaryModels downloadAndLoad(CanaryPrecision precision, const ProgressHandler& progressHandler,
                                      std::stop_token stop = {});
  // Whether every required file of the precision is there (contents unchecked).
  static bool modelsExist(const std::filesystem::path& folder, CanaryPrecision precision);

  static std::filesystem::path modelsRootDirectory();
  static std::filesystem::path modelFolder();
  // The encoder and decoder file base names and compute units of a precision.
  static std::string encoderBaseName(CanaryPrecision precision);
  static std::string decoderBaseName(CanaryPrecision precision);
  static platform::ComputeUnits encoderDecoderComputeUnits(CanaryPrecision precision);
};

}  // namespace rivulet
