// One typed value of the user defaults.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>

namespace platform {

class DefaultsValue;

// Raw bytes, kept apart from text so that the two types never mix.
struct DefaultsData {
  std::string bytes;
  friend bool operator==(const DefaultsData&, const DefaultsData&) = default;
};

using DefaultsDictionary = std::map<std::string, DefaultsValue>;

class DefaultsValue {
 public:
  using Storage = std::variant<bool, std::int64_t, double, std::string, DefaultsData, DefaultsDictionary>;

  DefaultsValue(bool value) : storage_(value) {}
  DefaultsValue(std::int64_t value) : storage_(value) {}
  DefaultsValue(int value) : storage_(std::int64_t{value}) {}
  DefaultsValue(double value) : storage_(value) {}
  DefaultsValue(std::string value) : storage_(std::move(value)) {}
  DefaultsValue(const char* value) : storage_(std::string(value)) {}
  DefaultsValue(DefaultsData value) : storage_(std::move(value)) {}
  DefaultsValue(DefaultsDictionary value) : storage_(std::move(value)) {}

  const Storage& storage() const { return storage_; }

  // The value when it holds a T; nullptr for any other type.
  template <typename T>
  const T* get() const {
    return std::get_if<T>(&storage_);
  }

  friend bool operator==(const DefaultsValue&, const DefaultsValue&) = default;

 private:
  Storage storage_;
};

}  // namespace platform
