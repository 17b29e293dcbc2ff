// Turns a recognized transcript into written form ("twenty five" becomes "25").
// The dictation pipeline and the evaluation mode hold one; the self-test substitutes
// scripted doubles. Called on the main thread.
#pragma once

#include <string>

namespace quedra {

class TextNormalizing {
 public:
  virtual ~TextNormalizing() = default;

  // The written form of `text`, never a partial result. Throws a quedra::Error
  // (NormalizationFailure for the built-in normalizer); the caller then keeps the raw text.
  virtual std::string normalize(const std::string& text) = 0;
};

}  // namespace quedra
