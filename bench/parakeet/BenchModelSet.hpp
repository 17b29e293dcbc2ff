// The v3 set the Parakeet benchmarks time, loaded from its folder with the float encoder and
// the given calls' thread count.
#pragma once

#include <filesystem>

#include "Rivulet/asr/parakeet/AsrModels.hpp"
#include "Rivulet/asr/parakeet/tdt/TdtJointSteps.hpp"
#include "platform/ml/Model.hpp"

namespace quedra::bench {

// Builds the set piece by piece from fixed file names under the folder, passing one configuration
// to each model load and keeping it in the result.
inline rivulet::AsrModels loadBenchModelSet(const std::filesystem::path& folder, int threadCount) {
  platform::ModelConfiguration configuration = rivulet::AsrModels::defaultConfiguration();
  // Must come before the first load: the live preview benchmark's 4 then reaches all four models
  // and the joint steps.
  configuration.threadCount = threadCount;
  rivulet::AsrModels models;
  models.preprocessor = platform::Model::load(folder / "Preprocessor.mlmodelc", configuration);
  models.encoder = platform::Model::load(folder / "Encoder.mlmodelc", configuration);
  models.decoder = platform::Model::load(folder / "Decoder.mlmodelc", configuration);
  models.joint = platform::Model::load(folder / "JointDecisionv3.mlmodelc", configuration);
  // Needs the joint loaded already, since it dereferences that pointer.
  models.jointSteps =
      rivulet::TdtJointSteps::loadBeside(*models.joint, folder / "JointDecisionv3.mlmodelc", configuration);
  models.configuration = configuration;
  // The vocabulary's version and the one recorded below must stay the same.
  models.vocabulary = rivulet::AsrModels::loadVocabulary(folder, rivulet::AsrModelVersion::v3);
  models.version = rivulet::AsrModelVersion::v3;
  return models;
}

}  // namespace quedra::bench
