// The transducer behind Grammar. Compiled as C++17 only: Debian's OpenFst headers do not
// build under C++20 (they rebind std::allocator).
#pragma once

#include <fst/vector-fst.h>

#include "text_processing/src/fst/Grammar.hpp"

namespace text_processing::fst {

class Grammar {
 public:
  ::fst::StdVectorFst fst;
};

}  // namespace text_processing::fst
