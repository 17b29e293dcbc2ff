// The exception base of the application package.
#pragma once

#include <stdexcept>

namespace quedra {

// Base of every exception the application's own code throws.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace quedra
