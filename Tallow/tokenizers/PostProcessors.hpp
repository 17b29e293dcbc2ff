// The post-processor classes: template, byte-level, RoBERTa, BERT and sequence. Each is
// immutable after construction; thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Tallow/tokenizers/PostProcessor.hpp"

namespace tallow {

class TemplateProcessing : public PostProcessor {
 public:
  // Throws TallowError "Missing `single` processor configuration" / "Missing `pair`
  // processor configuration".
  explicit TemplateProcessing(const Config& config);
  std::vector<std::string> postProcess(const std::vector<std::string>& tokens,
                                       const std::optional<std::vector<std::string>>& tokensPair,
                                       bool addSpecialTokens) const override;

 private:
  std::vector<Config> single_;
  std::vector<Config> pair_;
};

class ByteLevelPostProcessor : public PostProcessor {
 public:
  std::vector<std::string> postProcess(const std::vector<std::string>& tokens,
                                       const std::optional<std::vector<std::string>>& tokensPair,
                                       bool addSpecialTokens) const override;
};

// cls, A, sep (and sep, B, sep for a non-empty pair) when special tokens are asked for;
// tokens trimmed first when "trim_offsets" (or the older "trim_offset") is true.
class RobertaProcessing : public PostProcessor {
 public:
  // Throws TallowError "Missing `sep` processor configuration" / "Missing `cls` processor
  // configuration".
  explicit RobertaProcessing(const Config& config);
  std::vector<std::string> postProcess(const std::vector<std::string>& tokens,
                                       const std::optional<std::vector<std::string>>& tokensPair,
                                       bool addSpecialTokens) const override;

 private:
  std::string trimmed(const std::string& token) const;
  std::pair<std::uint64_t, std::string> sep_;
  std::pair<std::uint64_t, std::string> cls_;
  bool trimOffset_;
  bool addPrefixSpace_;
};

class BertProcessing : public PostProcessor {
 public:
  explicit BertProcessing(const Config& config);
  std::vector<std::string> postProcess(const std::vector<std::string>& tokens,
                                       const std::optional<std::vector<std::string>>& tokensPair,
                                       bool addSpecialTokens) const override;

 private:
  std::pair<std::uint64_t, std::string> sep_;
  std::pair<std::uint64_t, std::string> cls_;
};

class SequenceProcessing : public PostProcessor {
 public:
  // Throws TallowError "Missing `processors` configuration".
  explicit SequenceProcessing(const Config& config);
  std::vector<std::string> postProcess(const std::vector<std::string>& tokens,
                                       const std::optional<std::vector<std::string>>& tokensPair,
                                       bool addSpecialTokens) const override;

 private:
  std::vector<std::shared_ptr<const PostProcessor>> processors_;
};

}  // namespace tallow
