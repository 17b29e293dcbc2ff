// The process-wide table of replacement rules, as the normalization and vocabulary checks
// need it: empty while they run, so that a user's own rules never decide a result, and the
// user's rules back in place at the end of the run.
#pragma once

#include <cstdint>
#include <string>

namespace quedra::selftest {

struct SelfTestRun;

// Empties the table now; the teardown installs the user's saved rules again.
void clearRulesUntilTeardown(SelfTestRun& run);
// Empties the table.
void clearRules();
std::int64_t ruleCount();
// Removes the rule for `spoken`; false when the table has none.
bool removeRule(const std::string& spoken);

}  // namespace quedra::selftest
