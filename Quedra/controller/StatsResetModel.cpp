/*
 * Moves two flags through the reset, writing them before `changed` is emitted so that listeners
 * read the finished step.
 */
#include "Quedra/controller/StatsResetModel.hpp"

#include "Quedra/stores/StatsStore.hpp"

namespace quedra {

void StatsResetModel::requestReset() {
  failed_ = false;
  confirmingReset_ = true;
  changed.emit();
}

void StatsResetModel::setConfirmingReset(bool confirming) {
  if (confirming == confirmingReset_) return;
  confirmingReset_ = confirming;
  changed.emit();
}

void StatsResetModel::confirmReset(StatsStore& store) {
  if (!confirmingReset_) return;
  // Cleared before the store is called, so a repeated confirmation returns above.
  confirmingReset_ = false;
  failed_ = !store.reset();
  changed.emit();
}

}  // namespace quedra
