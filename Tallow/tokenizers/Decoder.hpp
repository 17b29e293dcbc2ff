// A decoder turns the token texts that ids map back to into the fragments whose
// concatenation is the decoded text. The factory builds one from the "decoder" object of a
// tokenizer.json. Decoders are immutable after construction; thread-safe.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Tallow/config/Config.hpp"

namespace tallow {

class Decoder {
 public:
  virtual ~Decoder() = default;
  virtual std::vector<std::string> decode(const std::vector<std::string>& tokens) const = 0;
  std::vector<std::string> operator()(const std::vector<std::string>& tokens) const { return decode(tokens); }
};

namespace decoder_factory {
// Nothing without a string "type". `addedTokens` goes to a byte-level decoder (the empty
// set when absent). Throws TallowError "Unsupported Decoder type: " + type for an unknown
// type, and the configuration errors of the classes.
std::shared_ptr<const Decoder> fromConfig(const Config& config,
                                          const std::set<std::string>* addedTokens = nullptr);
}  // namespace decoder_factory

}  // namespace tallow
