/*
 * Picks the post-processor class from the "type" string and constructs it. Types with settings
 * receive the whole object and may throw from their constructors; SequenceProcessing calls back
 * into this function for each child, so nested sequences are built recursively.
 */
#include "Tallow/core/TallowError.hpp"
#include "Tallow/tokenizers/PostProcessor.hpp"
#include "Tallow/tokenizers/PostProcessors.hpp"

namespace tallow::post_processor_factory {

std::shared_ptr<const PostProcessor> fromConfig(const Config& config) {
  const auto type = config.member("type").string();
  if (!type) return nullptr;
  if (*type == "TemplateProcessing") return std::make_shared<TemplateProcessing>(config);
  if (*type == "ByteLevel") return std::make_shared<ByteLevelPostProcessor>();
  if (*type == "RobertaProcessing") return std::make_shared<RobertaProcessing>(config);
  if (*type == "BertProcessing") return std::make_shared<BertProcessing>(config);
  if (*type == "Sequence") return std::make_shared<SequenceProcessing>(config);
  throw TallowError::invalidConfiguration("Unsupported PostProcessor type: " + *type);
}

}  // namespace tallow::post_processor_factory
