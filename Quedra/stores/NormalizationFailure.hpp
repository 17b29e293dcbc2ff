// Why the built-in normalizer could not normalize a transcript.
#pragma once

#include <string>

#include "Quedra/core/Error.hpp"

namespace quedra {

class NormalizationFailure : public Error {
 public:
  enum class Kind {
    nativeUnavailable,  // the library's entry points are missing, or it refused a line
  };

  static NormalizationFailure nativeUnavailable() { return NormalizationFailure(Kind::nativeUnavailable); }

  Kind kind() const { return kind_; }
  // The name a NormalizationDiagnostic records: "nativeUnavailable".
  static const char* name(Kind kind) {
    return kind == Kind::nativeUnavailable ? "nativeUnavailable" : "unknown";
  }
  const char* name() const { return name(kind_); }

  friend bool operator==(const NormalizationFailure& a, const NormalizationFailure& b) {
    return a.kind_ == b.kind_;
  }

 private:
  explicit NormalizationFailure(Kind kind) : Error(name(kind)), kind_(kind) {}
  Kind kind_;
};

}  // namespace quedra
