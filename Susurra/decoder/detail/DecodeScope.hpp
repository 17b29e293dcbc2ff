// The early-stop flag and progress-report queue of one decode. Ends the decode on every
// path: reports still queued are delivered first, so that none runs after the decode is
// gone and none sets a flag that was already removed. Belongs to one decode; not shared.
#pragma once

#include <memory>

#include "Tallow/core/EarlyStopActor.hpp"
#include "platform/core/SerialQueue.hpp"
#include "platform/core/Uuid.hpp"

namespace susurra::detail {

class DecodeScope {
 public:
  // Clears a fresh flag in `actor`, which must outlive the scope; makes a report queue when
  // the decode reports progress.
  DecodeScope(tallow::EarlyStopActor& actor, bool withReports);
  ~DecodeScope();
  DecodeScope(const DecodeScope&) = delete;
  DecodeScope& operator=(const DecodeScope&) = delete;

  const platform::Uuid& key() const { return key_; }
  // Null without reports.
  platform::SerialQueue* reports() const { return reports_.get(); }

  // Delivers the queued reports, then removes the flag.
  void finish();

 private:
  tallow::EarlyStopActor& actor_;
  platform::Uuid key_;
  std::unique_ptr<platform::SerialQueue> reports_;
  bool finished_ = false;
};

}  // namespace susurra::detail
