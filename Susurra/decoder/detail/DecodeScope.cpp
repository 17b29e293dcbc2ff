/*
 * Registers a random key in the actor with its flag unset, and takes it out again through finish
 * or, failing that, the destructor.
 */
#include "Susurra/decoder/detail/DecodeScope.hpp"

#include "Tallow/core/Logging.hpp"

namespace susurra::detail {

DecodeScope::DecodeScope(tallow::EarlyStopActor& actor, bool withReports)
    : actor_(actor), key_(platform::Uuid::random()) {
  actor_.set(false, key_);
  if (withReports) reports_ = std::make_unique<platform::SerialQueue>("susurra.decoding.progress");
}

DecodeScope::~DecodeScope() {
  if (!finished_) finish();
}

void DecodeScope::finish() {
  // Keeps the destructor from removing the key again after an explicit finish.
  finished_ = true;
  reports_.reset();
  if (!actor_.remove(key_)) tallow::Logging::error("Early stop flag not found for window: " + key_.string());
}

}  // namespace susurra::detail
