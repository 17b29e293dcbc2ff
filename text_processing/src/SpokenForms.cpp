/*
 * Answers from the process-wide rule table, so the forms follow its current rules.
 */
#include "text_processing/SpokenForms.hpp"

#include "text_processing/src/RuleTable.hpp"

namespace text_processing {

std::vector<std::string> spokenFormsContaining(std::string_view word) {
  return RuleTable::shared().spokenFormsContaining(word);
}

}  // namespace text_processing
