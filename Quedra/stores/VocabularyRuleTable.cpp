/*
 * Adapts the text library's shared normalizer to the rule table interface, so callers do not
 * depend on the library itself.
 */
#include "Quedra/stores/VocabularyRuleTable.hpp"

#include "Rivulet/text/TextNormalizer.hpp"

namespace quedra {
namespace {

// Has no state of its own: two instances would act on the same rules.
class NormalizerRuleTable final : public VocabularyRuleTable {
 public:
  void clearRules() override { rivulet::TextNormalizer::shared().clearRules(); }
  void addRule(const std::string& spoken, const std::string& written) override {
    rivulet::TextNormalizer::shared().addRule(spoken, written);
  }
  std::int64_t ruleCount() const override { return rivulet::TextNormalizer::shared().ruleCount(); }
};

}  // namespace

std::shared_ptr<VocabularyRuleTable> VocabularyRuleTable::shared() {
  // Initialized once, even when threads make the first call together.
  static const auto table = std::make_shared<NormalizerRuleTable>();
  return table;
}

}  // namespace quedra
