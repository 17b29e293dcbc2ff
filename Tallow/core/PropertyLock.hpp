// A lock-guarded value holder that reads and writes as JSON exactly as its bare value.
// Copying copies the value and shares the lock. Reads copy the value out under the lock;
// `modify` copies out, lets the caller change the copy unlocked, and writes it back (two
// locked steps, not one atomic step). Thread-safe.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <utility>

#include "Tallow/core/UnfairLock.hpp"

namespace tallow {

template <typename Value>
class PropertyLock {
 public:
  PropertyLock() : PropertyLock(Value{}) {}
  explicit PropertyLock(Value value) : lock_(std::make_shared<UnfairLock>()), value_(std::move(value)) {}
  PropertyLock(const PropertyLock& other) : lock_(other.lock_), value_(other.wrappedValue()) {}
  PropertyLock& operator=(const PropertyLock& other) {
    if (this != &other) setWrappedValue(other.wrappedValue());
    return *this;
  }

  Value wrappedValue() const {
    return lock_->withLock([&] { return value_; });
  }
  void setWrappedValue(Value value) {
    lock_->withLock([&] { value_ = std::move(value); });
  }
  // Copies the value out, hands it to `change` without the lock, writes it back even when
  // `change` throws.
  template <typename Change>
  void modify(Change&& change) {
    Value copy = wrappedValue();
    struct WriteBack {
      PropertyLock& holder;
      Value& copy;
      ~WriteBack() { holder.setWrappedValue(std::move(copy)); }
    } writeBack{*this, copy};
    change(copy);
  }

  // Encodes the bare value while holding the lock.
  nlohmann::json encode() const {
    return lock_->withLock([&] { return nlohmann::json(value_); });
  }
  // Decodes a bare value; the decoder's error passes on and nothing is built.
  static PropertyLock decode(const nlohmann::json& json) { return PropertyLock(json.get<Value>()); }

 private:
  std::shared_ptr<UnfairLock> lock_;
  Value value_;
};

template <typename Value>
void to_json(nlohmann::json& json, const PropertyLock<Value>& holder) {
  json = holder.encode();
}
template <typename Value>
void from_json(const nlohmann::json& json, PropertyLock<Value>& holder) {
  holder = PropertyLock<Value>::decode(json);
}

}  // namespace tallow
