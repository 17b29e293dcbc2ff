// The transducer behind Grammar. Compiled as C++17 only: Debian's OpenFst headers do not
// build under C++20 (they rebind std::allocator).
#pragma once

#include <fst/vector-fst.h>

#include "text_processing/src/fst/Grammar.hpp"
#include "text_processing/src/fst/detail/ArcTable.hpp"

namespace text_processing::fst {

class Grammar {
 public:
  // Filled while the grammar is built or read; emptied by seal().
  ::fst::StdVectorFst fst;
  // What the engine runs, once sealed.
  detail::ArcTable table;
};

// Copies `grammar.fst` (arcs sorted by input label) into its table and frees the
// transducer. False, with the grammar left as it was, when it is too large to index.
bool seal(Grammar& grammar);

}  // namespace text_processing::fst
