// A post-processor lays out the final token list of an encoding, inserting special tokens
// around one sequence or a pair. The factory builds one from the "post_processor" object of
// a tokenizer.json. Post-processors are immutable after construction; thread-safe.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Tallow/config/Config.hpp"

namespace tallow {

class PostProcessor {
 public:
  virtual ~PostProcessor() = default;
  virtual std::vector<std::string> postProcess(const std::vector<std::string>& tokens,
                                               const std::optional<std::vector<std::string>>& tokensPair,
                                               bool addSpecialTokens) const = 0;
};

namespace post_processor_factory {
// Nothing without a string "type". Throws TallowError "Unsupported PostProcessor type: " +
// type for an unknown type, and the configuration errors of the classes.
std::shared_ptr<const PostProcessor> fromConfig(const Config& config);
}  // namespace post_processor_factory

}  // namespace tallow
