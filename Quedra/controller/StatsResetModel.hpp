// The Stats page's reset flow: the confirmation flag and whether the last confirmed reset
// was refused by storage. A reset happens only while the confirmation shows. No widgets;
// main thread only.
#pragma once

#include "platform/core/Signal.hpp"

namespace quedra {

class StatsStore;

class StatsResetModel {
 public:
  bool confirmingReset() const { return confirmingReset_; }
  bool failed() const { return failed_; }

  // "Reset Stats…": hides an earlier failure and shows the confirmation.
  void requestReset();
  // "Cancel" or any other dismissal.
  void setConfirmingReset(bool confirming);
  // Only while confirming: closes the confirmation, resets `store`; `failed` when refused.
  void confirmReset(StatsStore& store);

  // Emitted after every change of the two flags.
  platform::Signal<> changed;

 private:
  bool confirmingReset_ = false;
  bool failed_ = false;
};

}  // namespace quedra
