// One group of self-test checks and the fixed order the run takes them in. To add a
// group, write its function beside the others in checks/ and add a row to the table in
// CheckGroup.cpp at the place it belongs.
#pragma once

#include <string_view>
#include <vector>

namespace quedra::selftest {

struct SelfTestRun;

struct CheckGroup {
  // A short name, for picking one group in a test.
  std::string_view name;
  // Prints the group's "PASS: " lines, or throws SelfTestFailure (or the error of the
  // operation under test) at the first expectation that does not hold.
  void (*run)(SelfTestRun& run);
};

// Every group, in the order a run takes them.
const std::vector<CheckGroup>& checkGroups();
// The group called `name`; nullptr when there is none.
const CheckGroup* findCheckGroup(std::string_view name);

}  // namespace quedra::selftest
