// The process-wide table of replacement rules the sentence normalizer applies, as the
// vocabulary store sees it. The table keys rules by lower-cased source, so sources that
// differ only in case collapse into one rule. Implementations are thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace quedra {

class VocabularyRuleTable {
 public:
  virtual ~VocabularyRuleTable() = default;

  virtual void clearRules() = 0;
  virtual void addRule(const std::string& spoken, const std::string& written) = 0;
  virtual std::int64_t ruleCount() const = 0;

  // The text-normalization library's own table (rivulet::TextNormalizer::shared()).
  static std::shared_ptr<VocabularyRuleTable> shared();
};

}  // namespace quedra
