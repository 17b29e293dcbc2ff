// What one synthesis takes from a loaded language pack: constants, the four models with
// their output names (or, for the stateful placement, the stateful model's two functions
// and the Mimi decoder alone), the batched-prefill choice and the pack folder. Models are shared,
// not copied, so a pipeline stays valid after the store that handed it out. Plain value.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "Rivulet/tts/reridavor/ReridaVorConstantsBundle.hpp"
#include "Rivulet/tts/reridavor/ReridaVorLayerKeys.hpp"
#include "Rivulet/tts/reridavor/ReridaVorMimiKeys.hpp"
#include "Rivulet/tts/reridavor/ReridaVorStateModels.hpp"
#include "platform/ml/Model.hpp"

namespace rivulet {

struct ReridaVorPipeline {
  std::shared_ptr<const ReridaVorConstantsBundle> constants;
  std::shared_ptr<platform::Model> condStep;
  // The cond_prefill model when batched prefill is used, else the cond_step model again.
  std::shared_ptr<platform::Model> condPrefill;
  bool useCondPrefill = false;
  std::shared_ptr<platform::Model> flowlmStep;
  std::shared_ptr<platform::Model> flowDecoder;
  std::shared_ptr<platform::Model> mimiDecoder;
  // Present exactly for the stateful placement, which then has no cond, step or flow model.
  std::optional<ReridaVorStateModels> stateModels;
  ReridaVorLayerKeys condKeys;
  std::optional<ReridaVorLayerKeys> condPrefillKeys;
  ReridaVorLayerKeys flowlmKeys;
  ReridaVorMimiKeys mimiKeys;
  std::filesystem::path languageRoot;
};

}  // namespace rivulet
