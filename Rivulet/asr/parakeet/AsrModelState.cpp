/*
 * Swaps and hands out two shared pointers under one mutex; the objects behind them are const, so
 * readers use them without the lock. vocabulary_ is never null, while installed_ is null before an
 * install and after an uninstall.
 */
#include "Rivulet/asr/parakeet/AsrModelState.hpp"

#include <utility>

#include "Rivulet/asr/parakeet/detail/InstalledAsrModels.hpp"

namespace rivulet {

AsrModelState::AsrModelState(const std::optional<AsrModels>& models)
    : vocabulary_(std::make_shared<const Vocabulary>()) {
  if (models) {
    installed_ = std::make_shared<const InstalledAsrModels>(*models);
    vocabulary_ = std::make_shared<const Vocabulary>(models->vocabulary);
  }
}

void AsrModelState::install(const AsrModels& models) {
  // Built outside the lock: readers keep their snapshots meanwhile.
  auto installed = std::make_shared<const InstalledAsrModels>(models);
  auto vocabulary = std::make_shared<const Vocabulary>(models.vocabulary);
  platform::MutexLock lock(mutex_);
  installed_ = std::move(installed);
  vocabulary_ = std::move(vocabulary);
}

bool AsrModelState::shareFrom(const AsrModelState& other) {
  std::shared_ptr<const InstalledAsrModels> installed;
  std::shared_ptr<const Vocabulary> vocabulary;
  {
    // This lock is released before the object's own is taken. Holding both could deadlock two
    // states that share from each other, and would lock the same mutex twice if `other` were this
    // object.
    platform::MutexLock lock(other.mutex_);
    installed = other.installed_;
    vocabulary = other.vocabulary_;
  }
  platform::MutexLock lock(mutex_);
  installed_ = std::move(installed);
  vocabulary_ = std::move(vocabulary);
  return installed_ != nullptr;
}

void AsrModelState::uninstall() {
  platform::MutexLock lock(mutex_);
  // A decode that already holds the set keeps it alive until it lets go.
  installed_.reset();
}

std::shared_ptr<const InstalledAsrModels> AsrModelState::installed() const {
  platform::MutexLock lock(mutex_);
  return installed_;
}

std::shared_ptr<const Vocabulary> AsrModelState::vocabulary() const {
  platform::MutexLock lock(mutex_);
  return vocabulary_;
}

}  // namespace rivulet
