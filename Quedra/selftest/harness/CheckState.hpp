// What one check may change of the process and the next check must not see: the settings
// (the run's scratch copy) and the shared table of vocabulary rules. The run takes it once
// before the first check and puts it back after every check, so each check starts from the
// state a user would have and its result does not depend on the checks before it. What a
// check changes of the user's own files is the user-state guard's business. Main thread
// only.
#pragma once

#include "platform/core/DefaultsValue.hpp"

namespace quedra::selftest {

class CheckState {
 public:
  // The settings as they are now.
  static CheckState take();

  // Sets, changes back or removes every setting that differs from the state taken, and
  // installs the rules of the saved vocabulary in the rule table (and only those).
  void restore() const;

 private:
  platform::DefaultsDictionary settings_;
};

}  // namespace quedra::selftest
