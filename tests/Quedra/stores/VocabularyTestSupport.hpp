// A rule table in memory that behaves like the library's: rules keyed by lower-cased
// source, so sources differing only in case collapse into one.
#pragma once

#include <map>

#include "Quedra/stores/VocabularyRuleTable.hpp"
#include "platform/core/Unicode.hpp"

namespace quedra::testing {

class FakeRuleTable final : public VocabularyRuleTable {
 public:
  std::map<std::string, std::string> rules;  // lower-cased source -> written form
  int clears = 0;
  int additions = 0;

  void clearRules() override {
    ++clears;
    rules.clear();
  }
  void addRule(const std::string& spoken, const std::string& written) override {
    ++additions;
    rules[platform::unicode::toLower(spoken)] = written;
  }
  std::int64_t ruleCount() const override { return static_cast<std::int64_t>(rules.size()); }
};

}  // namespace quedra::testing
