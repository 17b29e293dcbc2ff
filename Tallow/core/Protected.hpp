// A lock-guarded value holder whose lock and value live in one shared block: copies share
// the block and so see and guard the same value. Reads copy out under the lock; writes
// replace the value under the lock; `modify` is two locked steps. Thread-safe.
#pragma once

#include <memory>
#include <utility>

#include "platform/core/Mutex.hpp"

namespace tallow {

template <typename Value>
class Protected {
 public:
  Protected() : block_(std::make_shared<Block>()) {}
  explicit Protected(Value value) : block_(std::make_shared<Block>()) { block_->value = std::move(value); }

  Value wrappedValue() const {
    platform::MutexLock lock(block_->mutex);
    return block_->value;
  }
  void setWrappedValue(Value value) {
    platform::MutexLock lock(block_->mutex);
    block_->value = std::move(value);
  }
  template <typename Change>
  void modify(Change&& change) {
    Value copy = wrappedValue();
    struct WriteBack {
      Protected& holder;
      Value& copy;
      ~WriteBack() { holder.setWrappedValue(std::move(copy)); }
    } writeBack{*this, copy};
    change(copy);
  }

 private:
  struct Block {
    platform::Mutex mutex;
    Value value{};
  };
  std::shared_ptr<Block> block_;
};

}  // namespace tallow
