// A normalizer rewrites one section of input text before pre-tokenization. The factory
// builds one from the "normalizer" object of a tokenizer.json. Normalizers are immutable
// after construction; thread-safe.
#pragma once

#include <memory>
#include <string>

#include "Tallow/config/Config.hpp"

namespace tallow {

class Normalizer {
 public:
  virtual ~Normalizer() = default;
  virtual std::string normalize(const std::string& text) const = 0;
  std::string operator()(const std::string& text) const { return normalize(text); }
};

namespace normalizer_factory {
// Nothing without a string "type". Throws TallowError "Unsupported Normalizer type: " +
// type for an unknown type, and the configuration errors of the classes.
std::shared_ptr<const Normalizer> fromConfig(const Config& config);
}  // namespace normalizer_factory

}  // namespace tallow
