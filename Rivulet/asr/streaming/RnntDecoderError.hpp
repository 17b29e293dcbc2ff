// A model output the RNN-transducer decoder needs and did not get.
#pragma once

#include <string>

#include "Rivulet/core/Error.hpp"

namespace rivulet {

class RnntDecoderError : public Error {
 public:
  enum class Kind { missingOutput };

  // "RNNT decoder missing expected output: <name>"
  static RnntDecoderError missingOutput(const std::string& name) {
    return RnntDecoderError(Kind::missingOutput, name);
  }
  Kind kind() const noexcept { return kind_; }
  const std::string& outputName() const noexcept { return name_; }

 private:
  RnntDecoderError(Kind kind, const std::string& name)
      : Error("RNNT decoder missing expected output: " + name), kind_(kind), name_(name) {}
  Kind kind_;
  std::string name_;
};

}  // namespace rivulet
