// A pre-tokenizer cuts one normalized section of text into the pieces the tokenizing model
// tokenizes one by one. The factory builds one from the "pre_tokenizer" object of a
// tokenizer.json. Pre-tokenizers are immutable after construction; thread-safe.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Tallow/config/Config.hpp"

namespace tallow {

enum class PreTokenizerOption { firstSection };
using PreTokenizerOptions = std::set<PreTokenizerOption>;

class PreTokenizer {
 public:
  virtual ~PreTokenizer() = default;
  virtual std::vector<std::string> preTokenize(const std::string& text,
                                               const PreTokenizerOptions& options) const = 0;
  // Each text in order, the pieces concatenated.
  std::vector<std::string> preTokenize(const std::vector<std::string>& texts,
                                       const PreTokenizerOptions& options) const;
  std::vector<std::string> operator()(const std::string& text,
                                      const PreTokenizerOptions& options = {}) const {
    return preTokenize(text, options);
  }
};

namespace pre_tokenizer_factory {
// Nothing without a string "type". Throws TallowError "Unsupported PreTokenizer type: " +
// type for an unknown type, and the configuration errors of the classes.
std::shared_ptr<const PreTokenizer> fromConfig(const Config& config);
}  // namespace pre_tokenizer_factory

}  // namespace tallow
