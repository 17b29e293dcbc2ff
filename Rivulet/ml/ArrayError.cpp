/*
 * Turns an error kind into the fixed message that the base class is constructed with.
 */
#include "Rivulet/ml/ArrayError.hpp"

namespace rivulet {
namespace {

const char* describe(ArrayError::Kind kind) {
  switch (kind) {
    case ArrayError::Kind::memoryAllocationFailed:
      return "Failed to allocate aligned memory.";
    case ArrayError::Kind::invalidArrayBounds:
      return "Array bounds exceeded for zero-copy view.";
  }
  // Reached only by a value outside the enumerators.
  return "";
}

}  // namespace

ArrayError::ArrayError(Kind kind) : Error(describe(kind)), kind_(kind) {}

}  // namespace rivulet
