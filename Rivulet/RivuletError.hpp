// The exception base of the Rivulet speech package.
#pragma once

#include <stdexcept>

namespace rivulet {

class RivuletError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace rivulet
