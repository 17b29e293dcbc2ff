// The joint model's two steps apart, for sets whose joint has them as named functions:
// `projection` takes a window's encoder frames through the encoder half of the joint's first
// layer in one call ("encoder" [1, H, T] to "encoder_projection" [T, J]) and a
// prediction-network output through the other half ("decoder" to "decoder_projection"
// [1, J]); `decision` finishes the joint from one row of each. A decoder then projects each
// frame once per window and each network output once per token, instead of both on every
// joint call. Both absent for older sets, whose joint runs whole on each call.
// Copies share the models; thread-safe as the models are.
#pragma once

#include <filesystem>
#include <memory>

#include "platform/ml/Model.hpp"

namespace rivulet {

struct TdtJointSteps {
  std::shared_ptr<platform::Model> projection;
  std::shared_ptr<platform::Model> decision;

  explicit operator bool() const { return projection && decision; }

  // The steps of the joint loaded from `folder` (`joint` is that model) when its
  // description names both functions; empty otherwise. Each step is loaded as its own
  // model with `configuration`. Throws the loader's ModelError.
  static TdtJointSteps loadBeside(const platform::Model& joint, const std::filesystem::path& folder,
                                  const platform::ModelConfiguration& configuration);
};

}  // namespace rivulet
