/*
 * Turns a configuration entry into a literal or regular-expression replacement rule and applies
 * it, with the variant's active alternative choosing the path.
 */
#include "Tallow/tokenizers/StringReplacePattern.hpp"

#include "Tallow/core/TallowError.hpp"
#include "platform/core/TextReplace.hpp"

namespace tallow {

std::optional<StringReplacePattern> StringReplacePattern::from(const Config& config) {
  // Without a string "content" the pattern is never read, so a "Regex" that does not compile
  // throws only when a replacement exists.
  const auto content = config.member("content").string();
  if (!content) return std::nullopt;
  const Config pattern = config.member("pattern");
  // When both keys hold strings, "String" wins and "Regex" is not compiled.
  if (const auto text = pattern.member("String").string())
    return StringReplacePattern(Literal{*text, *content});
  if (const auto source = pattern.member("Regex").string()) {
    auto regexp = Regex::compile(*source);
    if (!regexp) throw TallowError::invalidConfiguration("Cannot build regexp from " + *source);
    return StringReplacePattern(Expression{std::move(*regexp), *content});
  }
  return std::nullopt;
}

std::string StringReplacePattern::apply(const std::string& text) const {
  if (const auto* expression = std::get_if<Expression>(&rule_))
    return expression->regexp.replacingMatches(text, expression->replacement);
  const auto& literal = std::get<Literal>(rule_);
  return platform::replaceAll(text, literal.pattern, literal.replacement);
}

}  // namespace tallow
