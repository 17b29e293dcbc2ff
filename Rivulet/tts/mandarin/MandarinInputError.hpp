// Text or a user lexicon the Mandarin front end cannot use: empty input, input that yields
// no phonemes, or a lexicon entry that does not parse or encode. The engine that runs the
// front end reports it as its own input-processing failure with the same detail.
#pragma once

#include <string>

#include "Rivulet/core/Error.hpp"

namespace rivulet {

class MandarinInputError : public Error {
 public:
  explicit MandarinInputError(const std::string& detail)
      : Error("Mandarin input processing failed: " + detail), detail_(detail) {}
  const std::string& detail() const noexcept { return detail_; }

 private:
  std::string detail_;
};

}  // namespace rivulet
