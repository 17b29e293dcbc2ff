#include "Quedra/selftest/harness/RuleTable.hpp"

#include "Quedra/selftest/harness/SelfTestRun.hpp"
#include "Quedra/stores/VocabularyRuleTable.hpp"
#include "Quedra/stores/VocabularyStore.hpp"
#include "Rivulet/text/TextNormalizer.hpp"

namespace quedra::selftest {

void clearRulesUntilTeardown(SelfTestRun& run) {
  clearRules();
  // A store over the saved vocabulary installs its rules when made; it only reads.
  run.teardown.add([] { VocabularyStore restored; });
}

void clearRules() { VocabularyRuleTable::shared()->clearRules(); }

std::int64_t ruleCount() { return VocabularyRuleTable::shared()->ruleCount(); }

bool removeRule(const std::string& spoken) { return rivulet::TextNormalizer::shared().removeRule(spoken); }

}  // namespace quedra::selftest
