// The failures of the aligned-array helpers under the models' calls: a closed set of kinds,
// each with its fixed English message (`what()`). Immutable; safe to copy across threads.
#pragma once

#include "Rivulet/core/Error.hpp"

namespace rivulet {

class ArrayError : public Error {
 public:
  enum class Kind {
    memoryAllocationFailed,  // "Failed to allocate aligned memory."
    invalidArrayBounds,      // "Array bounds exceeded for zero-copy view."
  };

  static ArrayError memoryAllocationFailed() { return ArrayError(Kind::memoryAllocationFailed); }
  static ArrayError invalidArrayBounds() { return ArrayError(Kind::invalidArrayBounds); }

  Kind kind() const noexcept { return kind_; }

 private:
  explicit ArrayError(Kind kind);

  Kind kind_;
};

}  // namespace rivulet
