// The failure of a global hot-key registration, in the domain "Quedra.HotKey" with the
// registration status as its code.
#pragma once

#include <string>

#include "Quedra/core/Error.hpp"

namespace quedra {

class HotKeyError : public Error {
 public:
  static constexpr const char* kDomain = "Quedra.HotKey";
  // Another registration already holds the combination.
  static constexpr int kExists = -9878;
  // The combination cannot be registered: no X server, or no key for the key code.
  static constexpr int kInvalid = -9879;

  explicit HotKeyError(int code)
      : Error("That shortcut is unavailable. Try another combination."), code_(code) {}

  const char* domain() const noexcept { return kDomain; }
  int code() const noexcept { return code_; }

 private:
  int code_;
};

}  // namespace quedra
