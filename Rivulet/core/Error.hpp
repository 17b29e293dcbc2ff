// The exception base of the speech package: every error type of Rivulet derives from it,
// so a caller can catch the package's failures in one place.
#pragma once

#include <stdexcept>
#include <string>

namespace rivulet {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace rivulet
