// A replacement rule of the Replace normalizer and decoder: a literal text or a compiled
// regular expression, with its replacement (literal for a text, a "$n" template for an
// expression). Immutable; thread-safe.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "Tallow/config/Config.hpp"
#include "Tallow/tokenizers/Regex.hpp"

namespace tallow {

class StringReplacePattern {
 public:
  struct Literal {
    std::string pattern;
    std::string replacement;
  };
  struct Expression {
    Regex regexp;
    std::string replacement;
  };

  // From "content" (the replacement, a string) and "pattern" → "String" or "Regex".
  // Nothing without a string "content" or a usable pattern. Throws TallowError "Cannot
  // build regexp from " + pattern when the "Regex" does not compile.
  static std::optional<StringReplacePattern> from(const Config& config);

  explicit StringReplacePattern(std::variant<Literal, Expression> rule) : rule_(std::move(rule)) {}

  // Every occurrence (left to right, no overlap) replaced.
  std::string apply(const std::string& text) const;

 private:
  std::variant<Literal, Expression> rule_;
};

}  // namespace tallow
